/*
 * Computes one stop flag per table column and walks those flags to find the Tab and Shift-Tab
 * targets. A column is a stop only when its field exists in the structure, the column is editable
 * and the field's type is cell-editable without a choice or check-box editor. next() and
 * previous() scan the flags within the row, then fall back to a row-only target.
 */
#include "RecordTableTabOrder.h"

#include "FieldType.h"

#include <algorithm>

namespace {

// Tab stops in the cells typed into or opened with a button, and passes over the pop-ups of
// choices and check boxes.
bool typeTakesTab(FieldType type)
{
    const FieldTypeTraits& traits = fieldTypeTraits(type);
    return traits.cellEditable && traits.editor != FieldEditorKind::Choice &&
           traits.editor != FieldEditorKind::Checkbox;
}

} // namespace

RecordTableTabOrder::RecordTableTabOrder(const QList<RecordListColumn>& columns,
                                         const FieldStructure& structure)
{
    stops_.reserve(columns.size());
    for (const RecordListColumn& column : columns) {
        const auto field =
            std::find_if(structure.begin(), structure.end(),
                         [&](const FieldDefinition& f) { return f.id == column.fieldId; });
        // A column whose field id is not in the structure is never a stop.
        stops_.append(field != structure.end() && column.editable && typeTakesTab(field->type));
    }
}

bool RecordTableTabOrder::isTabStop(int column) const
{
    return column >= 0 && column < stops_.size() && stops_[column];
}

RecordTableTabOrder::Target RecordTableTabOrder::next(int row, int column, int rowCount) const
{
    for (int c = std::max(0, column + 1); c < stops_.size(); ++c)
        if (stops_[c])
            return {row, c};
    // Past the last stop, the target is the next row with column -1, wrapping to row 0 after the
    // last row; row 4 of 5 goes to row 0.
    return {row + 1 < rowCount ? row + 1 : 0, -1};
}

RecordTableTabOrder::Target RecordTableTabOrder::previous(int row, int column) const
{
    // std::min keeps a column past the end from indexing beyond stops_, so the scan starts at the
    // last column.
    for (int c = std::min(column, int(stops_.size())) - 1; c >= 0; --c)
        if (stops_[c])
            return {row, c};
    return {std::max(0, row - 1), -1};
}
