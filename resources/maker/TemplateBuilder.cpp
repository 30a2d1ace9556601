/*
 * Builds a template file from a TemplateDescription. A bundle folder with its images subfolder is
 * made in a temporary directory, and the base tables are created through SQLiteHelper. The bundle
 * is then reopened through DatabaseDocument to add fields, field order, icon, card look and
 * sorting. Finally TemplateFile packs the database file into destination. Fields are added in
 * description order, and their ids feed both the calculation formulas and the order rows. The
 * first failing step stops the build and reports its message through error.
 */
#include "TemplateBuilder.h"

#include "Artwork.h"
#include "CalculationToken.h"
#include "DatabaseDocument.h"
#include "FieldType.h"
#include "SQLiteHelper.h"
#include "TemplateFile.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

const QStringList& TemplateBuilder::baseSchema()
{
    // Statements run in this order on the new database; the list is built once.
    static const QStringList statements{
        QStringLiteral("CREATE TABLE fields_table (id INTEGER PRIMARY KEY AUTOINCREMENT, "
                       "field_name TEXT, field_type INTEGER, field_structure BLOB, length "
                       "INTEGER, order_index INTEGER, listViewColInfo DEFAULT 0, adjacent "
                       "DEFAULT -1)"),
        QStringLiteral("CREATE TABLE data_table (id INTEGER PRIMARY KEY, create_date, edit_date)"),
        QStringLiteral("CREATE TABLE general_info (creation, edit, sync)"),
    };
    return statements;
}

QVariant TemplateBuilder::structureValue(const FieldDescription& field,
                                         const QHash<QString, qint64>& fieldIds)
{
    switch (field.type) {
    case FieldType::LargeText:
        // The height is stored only when positive; otherwise an empty list is stored.
        return field.height > 0 ? QVariantList{qint64(field.height)} : QVariantList{};
    case FieldType::Date:
    case FieldType::Time:
    case FieldType::DateTime:
        return QVariantList{field.nowButton};
    case FieldType::Image:
        return QVariantList{field.optimiseImage};
    case FieldType::Choose: {
        QVariantList items;
        for (const QString& item : field.items)
            items.append(item);
        return items;
    }
    case FieldType::Calculation: {
        Formula tokens;
        // The formula alternates field labels and operators. Even entries are looked up among the
        // fields added so far (−1 if none has that label), and odd entries give their first
        // character. For example, ["Price", "*", "Qty"] becomes field(Price id), oper('*'),
        // field(Qty id).
        for (qsizetype i = 0; i < field.formula.size(); ++i) {
            if (i % 2 == 0)
                tokens.append(CalculationToken::field(fieldIds.value(field.formula[i], -1)));
            else
                tokens.append(CalculationToken::oper(field.formula[i].at(0)));
        }
        return CalculationToken::toStructure(tokens);
    }
    case FieldType::Checkbox:
        return QVariantMap{{QStringLiteral("Caption"), field.caption}};
    case FieldType::Password:
        return QVariantMap{{QStringLiteral("Ask"), field.askAccessCode}};
    default:
        return QVariantList{};
    }
}

bool TemplateBuilder::applyCardLook(const CardLook& look, DatabaseDocument& document)
{
    // Field edges and the date row are always written; every other setting is written only when
    // its optional value is present. Because && short-circuits, nothing more is written after the
    // first failure.
    bool ok = document.setFieldEdges(look.fieldEdges) &&
              document.setDateFieldsShown(look.createdModifiedRow);
    if (look.background)
        ok = ok && document.setBackgroundMode(1) && document.setBackgroundColor(*look.background);
    if (look.labels)
        ok = ok && document.setLabelColor(*look.labels);
    if (look.values)
        ok = ok && document.setTextColor(*look.values);
    if (look.labelShadow)
        ok = ok && document.setLabelShadow(true) && document.setLabelShadowColor(*look.labelShadow);
    if (look.valueShadow)
        ok = ok && document.setTextShadow(true) && document.setTextShadowColor(*look.valueShadow);
    return ok;
}

bool TemplateBuilder::build(const TemplateDescription& d, const QString& destination,
                            QString* error)
{
    // Returns false so every failure can end with return fail(…); error may be null.
    auto fail = [error](const QString& message) {
        if (error)
            *error = message;
        return false;
    };

    // The temporary directory and its bundle are removed when build returns, so only the file at
    // destination remains.
    QTemporaryDir work;
    if (!work.isValid())
        return fail(QStringLiteral("no temporary folder"));
    const QString bundle = QDir(work.path()).filePath(d.name + QStringLiteral(".cardexo"));
    // Making the images subfolder also creates the bundle folder itself.
    if (!QDir().mkpath(QDir(bundle).filePath(DBManager::kImagesFolderName)))
        return fail(QStringLiteral("cannot make the bundle folder"));
    {
        // The connection is closed after the schema is written, before DatabaseDocument opens the
        // same bundle.
        SqlConnection db = SQLiteHelper::createDbAtPath(bundle);
        for (const QString& sql : baseSchema()) {
            if (!SQLiteHelper::executeSql(sql, db))
                return fail(QStringLiteral("cannot create the tables"));
        }
        SQLiteHelper::closeDatabase(db);
    }

    DatabaseDocument document(bundle);
    if (!document.openStructure())
        return fail(QStringLiteral("the store cannot open the new bundle"));

    // Maps each label to its id. A formula can only name fields added earlier, and a repeated
    // label keeps the later id.
    QHash<QString, qint64> ids;
    for (const FieldDescription& f : d.fields()) {
        const qint64 id = document.addField(f.label, f.type, structureValue(f, ids));
        if (id < 0)
            return fail(
                QStringLiteral("line %1: the store refused \"%2\"").arg(f.line).arg(f.label));
        ids.insert(f.label, id);
    }

    // Every field's place, and the partner of each pair, as the structure editor writes them.
    FieldOrder order;
    qint64 index = 0;
    for (const QList<FieldDescription>& row : d.rows) {
        for (qsizetype i = 0; i < row.size(); ++i) {
            // In a two-field row, each field gets the other's id as partner; any other row gives
            // 0. The running index starts at 1, so row [A (id 3), B (id 4)] gives {3, 1, 4} and
            // {4, 2, 3}.
            const qint64 partner = row.size() == 2 ? ids.value(row[1 - i].label) : 0;
            order.append({ids.value(row[i].label), ++index, partner});
        }
    }
    if (!document.setFieldsOrder(order))
        return fail(QStringLiteral("cannot write the field order"));

    if (!d.icon.isEmpty()) {
        // Icons are stored at kStoredIconSize; an unknown name yields a null image, which fails
        // the build.
        const QImage icon = Artwork::named(d.icon, Artwork::kStoredIconSize);
        if (icon.isNull())
            return fail(QStringLiteral("no icon is named \"%1\"").arg(d.icon));
        if (!document.setIcon(icon))
            return fail(QStringLiteral("cannot store the icon"));
    }

    if (!applyCardLook(d.card, document))
        return fail(QStringLiteral("cannot write the card look"));
    if (!d.sortField.isEmpty()) {
        document.store().appearance().sortingParameters(); // makes the table with its row
        // Reading the sort field back after writing catches a write that reports success but
        // leaves a different field id stored.
        if (!document.setSortingParameters({ids.value(d.sortField), d.sortDescending ? 1 : 0}) ||
            document.store().appearance().sortingParameters().fieldId != ids.value(d.sortField))
            return fail(QStringLiteral("cannot write the sorting"));
    }

    // Any existing file at destination is removed first; the result of the removal is not checked.
    QFile::remove(destination);
    const QString database = QDir(bundle).filePath(DBManager::kDatabaseFileName);
    if (!TemplateFile::writeTemplate(database, destination))
        return fail(QStringLiteral("cannot write %1").arg(destination));
    return true;
}
