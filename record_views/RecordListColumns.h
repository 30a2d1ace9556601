#pragma once

#include "FieldDefinition.h"

#include <QFont>
#include <QList>
#include <QString>

// The record table's columns, worked out from the structure: one per field that has a column
// type and is not hidden, then Created ("-1") and Modified ("-2") when they are shown; an empty
// structure has only the placeholder column ("-3").
struct RecordListColumn {
    static constexpr qint64 kCreated = -1;
    static constexpr qint64 kModified = -2;
    static constexpr qint64 kPlaceholder = -3;

    qint64 fieldId = kPlaceholder;       // the column's identifier
    FieldType fieldType = FieldType(-1); // none for the created, modified and placeholder columns
    QString title;
    int width = 100;
    int minimumWidth = 0;
    bool resizable = true;
    bool sortable = true;
    bool editable = true;
    bool showsNowButton = false; // dates, times, dates and times

    bool isField() const { return fieldId >= 0; }
    bool operator==(const RecordListColumn&) const = default;
};

namespace RecordListColumns {

// Whether a field type gets a column at all (hidden or not).
bool hasColumn(FieldType fieldType);
// The width of a column of this type and stored LVCOL: 100 for 0, the fixed widths of dates.
int columnWidth(FieldType fieldType, qint64 listViewColumn, bool showsNowButton);

// What a header section needs beside its label: its margins and the sort arrow.
constexpr int kLabelRoom = 36;
// `headerFont` measures the labels for the minimum widths (label + kLabelRoom).
QList<RecordListColumn> columns(const FieldStructure& structure, bool showsCreatedModified,
                                const QFont& headerFont);

// The Columns menu: one entry per field with a column type, checked when shown.
struct MenuEntry {
    qint64 fieldId;
    QString title;
    bool checked;
    bool operator==(const MenuEntry&) const = default;
};
QList<MenuEntry> columnsMenu(const FieldStructure& structure);

// The position of the main field's column, or -1 when it is hidden.
int mainColumn(const QList<RecordListColumn>& columns);

} // namespace RecordListColumns
