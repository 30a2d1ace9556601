#pragma once

#include <QItemSelection>
#include <QList>

class QAbstractItemModel;

// Selected rows as runs of neighbouring rows. A selection model compares, merges and paints a
// selection range by range: all of a million rows as one range answers at once, as a range a
// row it stalls the window for many seconds.
namespace RowRanges {

// The rows (in any order, repeats and rows past the model's end left out) of the model's top
// level as ranges over columns `firstColumn` to `lastColumn`.
QItemSelection selection(const QAbstractItemModel& model, const QList<int>& rows, int firstColumn,
                         int lastColumn);
// The rows a selection touches, ascending, each once; read from its ranges, never row by row
// through the selection model.
QList<int> rows(const QItemSelection& selection);

} // namespace RowRanges
