#include "RecordListColumns.h"

#include "FieldType.h"

#include <QFontMetricsF>
#include <QObject>

#include <cmath>

namespace RecordListColumns {

bool hasColumn(int fieldType)
{
    switch (fieldType) {
    case FieldType::Separator:
    case FieldType::NumberPair:
    case FieldType::CreationTime:
    case FieldType::ModificationTime:
        return false;
    default:
        return fieldType >= FieldType::Main && fieldType <= FieldType::Phone;
    }
}

int columnWidth(int fieldType, qint64 listViewColumn, bool showsNowButton)
{
    switch (fieldType) {
    case FieldType::Date:
        return showsNowButton ? 210 : 150;
    case FieldType::Time:
        return showsNowButton ? 170 : 110;
    case FieldType::DateTime:
        return showsNowButton ? 250 : 190;
    default:
        return listViewColumn == 0 ? 100 : int(std::abs(listViewColumn));
    }
}

QString checkboxCaption(const QVariant& structure)
{
    QVariant options = structure;
    if (options.typeId() == QMetaType::QVariantList) {
        const QVariantList list = options.toList();
        options = list.isEmpty() ? QVariant() : list.first();
    }
    const QString caption = options.toMap().value(QStringLiteral("Caption")).toString();
    return caption.isEmpty() ? QObject::tr("Yes") : caption;
}

QList<RecordListColumn> columns(const FieldStructure& structure, bool showsCreatedModified,
                                const QFont& headerFont)
{
    QList<RecordListColumn> out;
    if (structure.isEmpty()) {
        RecordListColumn placeholder;
        placeholder.editable = false;
        placeholder.sortable = false;
        out.append(placeholder);
        return out;
    }
    const QFontMetricsF metrics(headerFont);
    for (const FieldDefinition& field : structure) {
        if (field.listViewColumn < 0 || !hasColumn(field.type))
            continue;
        RecordListColumn column;
        column.fieldId = field.id;
        column.fieldType = field.type;
        column.title = field.name;
        const QVariantList options = field.structure.toList();
        const bool dateKind = field.type == FieldType::Date || field.type == FieldType::Time ||
                              field.type == FieldType::DateTime;
        column.showsNowButton = dateKind && !options.isEmpty() && options.first().toBool();
        column.width = columnWidth(field.type, field.listViewColumn, column.showsNowButton);
        column.minimumWidth = int(std::ceil(metrics.horizontalAdvance(field.name))) + 10;
        column.resizable = !dateKind && field.type != FieldType::Image;
        column.sortable = field.type != FieldType::Image && field.type != FieldType::Password;
        column.editable = field.type != FieldType::Calculation;
        out.append(column);
    }
    if (showsCreatedModified) {
        for (qint64 id : {RecordListColumn::kCreated, RecordListColumn::kModified}) {
            RecordListColumn column;
            column.fieldId = id;
            column.title =
                id == RecordListColumn::kCreated ? QObject::tr("Created") : QObject::tr("Modified");
            column.width = 150;
            column.resizable = false;
            column.editable = false;
            out.append(column);
        }
    }
    return out;
}

QList<MenuEntry> columnsMenu(const FieldStructure& structure)
{
    QList<MenuEntry> entries;
    for (const FieldDefinition& field : structure)
        if (hasColumn(field.type))
            entries.append({field.id, field.name, field.listViewColumn >= 0});
    return entries;
}

int mainColumn(const QList<RecordListColumn>& columns)
{
    for (int i = 0; i < columns.size(); ++i)
        if (columns.at(i).fieldType == FieldType::Main)
            return i;
    return -1;
}

} // namespace RecordListColumns
