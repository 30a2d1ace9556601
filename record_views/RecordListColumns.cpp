/*
 * Works out the record table's columns and its Columns menu from the field structure, reading from
 * each field type's traits whether it has a column, a fixed width and its flags. A field's stored
 * LVCOL hides the column when negative, means the default width 100 when 0, and otherwise gives
 * the width by its magnitude.
 */
#include "RecordListColumns.h"

#include "FieldType.h"

#include <QFontMetricsF>
#include <QObject>

#include <cmath>

namespace RecordListColumns {

bool hasColumn(FieldType fieldType)
{
    return fieldTypeTraits(fieldType).hasListColumn;
}

int columnWidth(FieldType fieldType, qint64 listViewColumn, bool showsNowButton)
{
    // A type's fixed width wins, widened by the Now button when shown. Otherwise 0 gives 100 and
    // any other value its magnitude, so 180 and -180 both give 180.
    if (const int fixed = fieldTypeTraits(fieldType).columnWidth)
        return showsNowButton ? fixed + kNowButtonColumnWidth : fixed;
    return listViewColumn == 0 ? 100 : int(std::abs(listViewColumn));
}

QList<RecordListColumn> columns(const FieldStructure& structure, bool showsCreatedModified,
                                const QFont& headerFont)
{
    QList<RecordListColumn> out;
    // An empty structure gets one placeholder column with the default id and width, neither
    // editable nor sortable.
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
        const FieldTypeTraits& traits = fieldTypeTraits(field.type);
        column.showsNowButton = traits.isMoment && field.dateOptions().showsNow;
        column.width = columnWidth(field.type, field.listViewColumn, column.showsNowButton);
        // The whole label fits beside the header's margins and its sort arrow.
        column.minimumWidth = int(std::ceil(metrics.horizontalAdvance(field.name))) + kLabelRoom;
        column.resizable = traits.columnResizable;
        column.sortable = traits.columnSortable;
        column.editable = traits.cellEditable;
        out.append(column);
    }
    if (showsCreatedModified) {
        // These columns keep no field type, have a fixed width of 150, and stay sortable by
        // default.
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
    // Hidden fields are listed too, unchecked.
    for (const FieldDefinition& field : structure)
        if (hasColumn(field.type))
            entries.append({field.id, field.name, field.listViewColumn >= 0});
    return entries;
}

int mainColumn(const QList<RecordListColumn>& columns)
{
    // The first Main column counts; an empty list also gives -1.
    for (int i = 0; i < columns.size(); ++i)
        if (columns.at(i).fieldType == FieldType::Main)
            return i;
    return -1;
}

} // namespace RecordListColumns
