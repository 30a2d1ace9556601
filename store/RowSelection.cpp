/*
 * Builds a RowSelection's runs from loose rows or from runs. It sorts them, drops negatives, and
 * merges overlapping or touching neighbours, keeping count_ equal to the number of rows covered.
 * Lookups and the iterator then walk the runs.
 */
#include "RowSelection.h"

#include <algorithm>

// An iterator past the last run holds row 0, the same as end(), so comparing run and row finds the
// end.
RowSelection::const_iterator::const_iterator(const QList<Run>* runs, qsizetype run)
    : runs_(runs), run_(run), row_(run < runs->size() ? runs->at(run).first : 0)
{
}

RowSelection::const_iterator& RowSelection::const_iterator::operator++()
{
    // Inside a run the row steps up; at the run's last row the iterator moves to the next run's
    // first row.
    if (row_ < runs_->at(run_).last) {
        ++row_;
    } else {
        ++run_;
        row_ = run_ < runs_->size() ? runs_->at(run_).first : 0;
    }
    return *this;
}

RowSelection::RowSelection(std::initializer_list<int> rows) : RowSelection(QList<int>(rows)) {}

RowSelection::RowSelection(const QList<int>& rows)
{
    QList<int> sorted = rows;
    if (!std::is_sorted(sorted.begin(), sorted.end()))
        std::sort(sorted.begin(), sorted.end());
    for (const int row : std::as_const(sorted)) {
        if (row < 0)
            continue;
        // A row inside or right after the last run extends it, and a repeat changes nothing:
        // 1,2,2,3,7 gives runs 1 to 3 and 7 to 7, count 4.
        if (!runs_.isEmpty() && row <= runs_.last().last + 1) {
            if (row > runs_.last().last) {
                runs_.last().last = row;
                ++count_;
            }
            continue;
        }
        runs_.append({row, row});
        ++count_;
    }
}

RowSelection RowSelection::span(int first, int last)
{
    return fromRuns({{first, last}});
}

RowSelection RowSelection::fromRuns(QList<Run> runs)
{
    RowSelection selection;
    std::sort(runs.begin(), runs.end(),
              [](const Run& a, const Run& b) { return a.first < b.first; });
    for (Run run : std::as_const(runs)) {
        run.first = std::max(run.first, 0);
        if (run.last < run.first)
            continue;
        if (!selection.runs_.isEmpty() && run.first <= selection.runs_.last().last + 1) {
            Run& joined = selection.runs_.last();
            if (run.last > joined.last) {
                selection.count_ += run.last - joined.last;
                joined.last = run.last;
            }
            continue;
        }
        selection.runs_.append(run);
        // Widened before subtracting, so a run from 0 to INT_MAX counts without int overflow.
        selection.count_ += qsizetype(run.last) - run.first + 1;
    }
    return selection;
}

bool RowSelection::contains(int row) const
{
    // The first run that ends at or after the row.
    const auto run = std::lower_bound(runs_.cbegin(), runs_.cend(), row,
                                      [](const Run& r, int wanted) { return r.last < wanted; });
    // The run found must also start at or before the row; a row in a gap between runs fails here.
    return run != runs_.cend() && run->first <= row;
}

RowSelection RowSelection::within(int rowCount) const
{
    // No row reaches rowCount, so the selection comes back unchanged.
    if (isEmpty() || last() < rowCount)
        return *this;
    QList<Run> kept;
    for (const Run& run : runs_) {
        if (run.first >= rowCount)
            break;
        kept.append({run.first, std::min(run.last, rowCount - 1)});
    }
    return fromRuns(std::move(kept));
}

QList<int> RowSelection::toList() const
{
    QList<int> rows;
    rows.reserve(count_);
    for (const Run& run : runs_)
        for (int row = run.first; row <= run.last; ++row)
            rows.append(row);
    return rows;
}
