#include "RowRanges.h"

#include <QAbstractItemModel>

#include <algorithm>
#include <utility>
#include <vector>

namespace RowRanges {

QItemSelection selection(const QAbstractItemModel& model, const QList<int>& rows, int firstColumn,
                         int lastColumn)
{
    QItemSelection ranges;
    const int count = model.rowCount();
    if (rows.isEmpty() || count == 0 || lastColumn < firstColumn)
        return ranges;
    QList<int> sorted = rows;
    if (!std::is_sorted(sorted.begin(), sorted.end()))
        std::sort(sorted.begin(), sorted.end());
    qsizetype i = 0;
    while (i < sorted.size()) {
        const int first = sorted.at(i);
        int last = first;
        while (++i < sorted.size() && sorted.at(i) <= last + 1)
            last = std::max(last, sorted.at(i));
        const int top = std::max(first, 0);
        const int bottom = std::min(last, count - 1);
        if (top <= bottom)
            ranges.append(QItemSelectionRange(model.index(top, firstColumn),
                                              model.index(bottom, lastColumn)));
    }
    return ranges;
}

QList<int> rows(const QItemSelection& selection)
{
    std::vector<std::pair<int, int>> spans;
    spans.reserve(size_t(selection.size()));
    for (const QItemSelectionRange& range : selection)
        if (range.isValid())
            spans.emplace_back(range.top(), range.bottom());
    std::sort(spans.begin(), spans.end());
    QList<int> out;
    qsizetype total = 0;
    for (const auto& [top, bottom] : spans)
        total += bottom - top + 1;
    out.reserve(total);
    int next = 0; // the first row not yet given
    bool any = false;
    for (const auto& [top, bottom] : spans) {
        for (int row = any ? std::max(top, next) : top; row <= bottom; ++row)
            out.append(row);
        if (!any || bottom + 1 > next)
            next = bottom + 1;
        any = true;
    }
    return out;
}

} // namespace RowRanges
