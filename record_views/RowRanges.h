#pragma once

#include "RowSelection.h"

#include <QItemSelection>

class QAbstractItemModel;

// Selected rows as runs of neighbouring rows. A selection model compares, merges and paints a
// selection range by range: all of a million rows as one range answers at once, as a range a
// row it stalls the window for many seconds.
namespace RowRanges {

// The rows (rows past the model's end left out) of the model's top level as ranges over
// columns `firstColumn` to `lastColumn`.
QItemSelection selection(const QAbstractItemModel& model, const RowSelection& rows, int firstColumn,
                         int lastColumn);
// The rows a selection touches; read from its ranges, never row by row.
RowSelection rows(const QItemSelection& selection);

} // namespace RowRanges
