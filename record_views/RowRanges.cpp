/*
 * Converts between RowSelection runs and QItemSelection ranges, one range per run in each
 * direction, without ever expanding the rows one by one.
 */
#include "RowRanges.h"

#include <QAbstractItemModel>

#include <algorithm>

namespace RowRanges {

QItemSelection selection(const QAbstractItemModel& model, const RowSelection& rows, int firstColumn,
                         int lastColumn)
{
    QItemSelection ranges;
    const int count = model.rowCount();
    if (rows.isEmpty() || count == 0 || lastColumn < firstColumn)
        return ranges;
    for (const RowSelection::Run& run : rows.runs()) {
        // Stops at the first run that starts past the model's end; a run reaching past the end is
        // cut at the last row, so a run of rows 8 to 20 in a model of 10 rows becomes 8 to 9.
        if (run.first >= count)
            break;
        ranges.append(QItemSelectionRange(model.index(run.first, firstColumn),
                                          model.index(std::min(run.last, count - 1), lastColumn)));
    }
    return ranges;
}

RowSelection rows(const QItemSelection& selection)
{
    QList<RowSelection::Run> runs;
    runs.reserve(selection.size());
    for (const QItemSelectionRange& range : selection)
        if (range.isValid())
            runs.append({range.top(), range.bottom()});
    return RowSelection::fromRuns(std::move(runs));
}

} // namespace RowRanges
