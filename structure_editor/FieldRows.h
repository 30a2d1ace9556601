#pragma once

#include "FieldDefinition.h"
#include "FieldOrderEntry.h"
#include "FieldType.h"

#include <QHash>
#include <QList>
#include <QString>
#include <QVariant>

#include <optional>

// One structure editor of Define Fields, without its widgets. The key names the editor for the
// whole session, also while its field is deleted, so undo entries and drags can refer to it;
// the field ID changes when a deleted field is added again.
struct StructureField {
    int key = 0;
    qint64 id = -1;                   // -1 while the field is not in the store
    FieldType type = FieldType::Main; // the stored field type
    QString label;
    QVariant options; // the structure value stored for the field
    bool removable = true;
};

// Rows of editor keys, top to bottom, one or two per row, left first. Row 0 is the main field's.
using StructureRows = QList<QList<int>>;

// Where a field goes relative to a row: a row of its own inserted before it (an index equal to
// the row count appends), or beside the row's single field on its left or right.
enum class RowLocation { OwnRow = 0, Left = 1, Right = 2 };

// The rows of Define Fields as plain data: where an added or moved editor lands, and the stored
// field order a set of rows makes.
namespace FieldRows {

struct Position {
    int row = -1;
    int index = -1;
};
Position find(const StructureRows& rows, int key);

// `rows` with the new editor `key` at `row`; nothing goes above or beside the main field, and an
// index past the rows appends. None when the place cannot take a field.
std::optional<StructureRows> withAdded(const StructureRows& rows, int key, int row,
                                       RowLocation location);
// `rows` with the shown editor `key` moved to `row`. None when the move is not possible; the
// rows unchanged when it changes nothing.
std::optional<StructureRows> withMoved(const StructureRows& rows, int key, int row,
                                       RowLocation location);

// `target` reduced to the editors shown in `current` plus `key`; editors it misses keep rows of
// their own at the end, so no field is ever left out of an order.
StructureRows normalized(const StructureRows& target, const StructureRows& current, int key);

// The order of every field of `stored` for `rows`; `newKey` goes in with ID -1. Fields without
// an editor among `fields` keep their place behind the shown field stored before them.
FieldOrder orderFor(const FieldStructure& stored, const StructureRows& rows,
                    const QHash<int, StructureField>& fields, int newKey = 0);

} // namespace FieldRows
