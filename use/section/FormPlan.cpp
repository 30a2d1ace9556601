/*
 * Pure helpers for the Use section's card form: they normalise a check box's stored structure,
 * title the sort button, and build the texts shown when nothing is listed or when records are
 * counted. None keeps state, so they may be called in any order.
 */
#include "FormPlan.h"

#include <QObject>

namespace FormPlan {

std::optional<QVariantMap> checkboxStructureToStore(const QVariant& structure)
{
    if (structure.typeId() == QMetaType::QVariantMap)
        return std::nullopt;
    QVariantMap options;
    if (structure.typeId() == QMetaType::QVariantList) {
        const QVariantList list = structure.toList();
        if (!list.isEmpty())
            options = list.first().toMap();
    }
    // A list's first map without a caption is replaced whole, and its other keys are dropped. The
    // same goes for the empty map left by an empty list or by any other type.
    if (!options.contains(QStringLiteral("Caption")))
        options = {{QStringLiteral("Caption"), QStringLiteral("Yes")}};
    return options;
}

std::optional<QString> sortTitle(qint64 fieldId, const FieldStructure& structure)
{
    if (fieldId == -1)
        return QObject::tr("Date Created");
    if (fieldId == -2)
        return QObject::tr("Date Modified");
    for (const FieldDefinition& field : structure)
        if (field.id == fieldId) {
            QString title = field.name;
            // The two-character break goes first: replacing single characters first would turn
            // "a\r\nb" into "a  b", with two blanks instead of one.
            title.replace(QLatin1String("\r\n"), QLatin1String(" "));
            title.replace(QLatin1Char('\n'), QLatin1Char(' '));
            title.replace(QLatin1Char('\r'), QLatin1Char(' '));
            return title;
        }
    return std::nullopt;
}

QString welcomeText(const QString& databaseName)
{
    if (databaseName.isEmpty())
        return QObject::tr("There is no database opened.\n\nPlease go to Open section to open or "
                           "create a database.");
    return QObject::tr("Welcome to database “%1”.\n\nUse the “+” button to add records.\nThen, if "
                       "you want to modify database fields use the “Define Fields” button.")
        .arg(databaseName);
}

QString recordCountText(qsizetype count)
{
    // %2 takes a blank for one record, so 1 gives "1 Record " and 3 gives "3 Records".
    return QObject::tr("%1 Record%2")
        .arg(count)
        .arg(count == 1 ? QLatin1Char(' ') : QLatin1Char('s'));
}

} // namespace FormPlan
