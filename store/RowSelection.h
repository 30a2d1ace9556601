#pragma once

#include <QList>

#include <cstddef>
#include <initializer_list>
#include <iterator>

// The selected rows of a list, kept as ascending runs of neighbouring rows: every row of a
// million selected is one run, made, compared and counted at once. It reads as the sorted list
// of its rows (size, first, contains, a loop over the rows), so that only the code that needs
// each row pays for each row.
class RowSelection {
public:
    // Rows `first` to `last`, both included.
    struct Run {
        int first = 0;
        int last = -1;
        bool operator==(const Run&) const = default;
    };

    class const_iterator {
    public:
        using iterator_category = std::forward_iterator_tag;
        using value_type = int;
        using difference_type = std::ptrdiff_t;
        using pointer = const int*;
        using reference = int;

        const_iterator() = default;
        int operator*() const { return row_; }
        const_iterator& operator++();
        const_iterator operator++(int)
        {
            const_iterator before = *this;
            ++*this;
            return before;
        }
        bool operator==(const const_iterator& other) const
        {
            return run_ == other.run_ && row_ == other.row_;
        }

    private:
        friend class RowSelection;
        const_iterator(const QList<Run>* runs, qsizetype run);
        const QList<Run>* runs_ = nullptr;
        qsizetype run_ = 0;
        int row_ = 0;
    };
    using iterator = const_iterator;
    using value_type = int;

    RowSelection() = default;
    // The rows in any order; repeats count once, rows below 0 are left out.
    RowSelection(std::initializer_list<int> rows);
    RowSelection(const QList<int>& rows); // NOLINT(google-explicit-constructor): a list of rows
    // Rows `first` to `last`; none when `last` < `first`.
    static RowSelection span(int first, int last);
    // Every row of a list of `count`.
    static RowSelection all(int count) { return span(0, count - 1); }
    // The rows of runs in any order, overlapping or not.
    static RowSelection fromRuns(QList<Run> runs);

    qsizetype size() const { return count_; }
    qsizetype count() const { return count_; }
    bool isEmpty() const { return count_ == 0; }
    // The lowest and the highest row; only when not empty.
    int first() const { return runs_.first().first; }
    int last() const { return runs_.last().last; }
    bool contains(int row) const;
    const QList<Run>& runs() const { return runs_; }
    // The rows below `rowCount`.
    RowSelection within(int rowCount) const;
    // Each row, ascending: for the few places that need every row by itself.
    QList<int> toList() const;

    const_iterator begin() const { return const_iterator(&runs_, 0); }
    const_iterator end() const { return const_iterator(&runs_, runs_.size()); }

    bool operator==(const RowSelection& other) const { return runs_ == other.runs_; }

private:
    QList<Run> runs_; // ascending, apart: each starts two or more rows after the one before ends
    qsizetype count_ = 0;
};
