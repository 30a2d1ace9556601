#include "RowSelection.h"

#include <QRandomGenerator>

#include <gtest/gtest.h>

#include <set>

namespace {

// What a selection must read as: the rows of a std::set.
void expectReadsAs(const RowSelection& selection, const std::set<int>& rows, int round)
{
    const QList<int> expected(rows.begin(), rows.end());
    EXPECT_EQ(selection.toList(), expected) << round;
    EXPECT_EQ(QList<int>(selection.begin(), selection.end()), expected) << round;
    EXPECT_EQ(selection.size(), qsizetype(rows.size())) << round;
    EXPECT_EQ(selection.isEmpty(), rows.empty()) << round;
    if (!rows.empty()) {
        EXPECT_EQ(selection.first(), *rows.begin()) << round;
        EXPECT_EQ(selection.last(), *rows.rbegin()) << round;
    }
    for (int row = -2; row < 70; ++row)
        EXPECT_EQ(selection.contains(row), rows.count(row) == 1) << round << " row " << row;
    // Neighbouring rows are one run, whatever way the selection was made.
    for (qsizetype i = 1; i < selection.runs().size(); ++i)
        EXPECT_GT(selection.runs().at(i).first, selection.runs().at(i - 1).last + 1) << round;
}

} // namespace

TEST(RowSelection, readsAsTheSetOfItsRowsHoweverMade)
{
    QRandomGenerator random(63);
    for (int round = 0; round < 300; ++round) {
        // From rows in any order, with repeats and rows below zero.
        QList<int> asked;
        std::set<int> fromRows;
        for (int i = int(random.bounded(40)); i > 0; --i) {
            const int row = int(random.bounded(-3, 64));
            asked.append(row);
            if (row >= 0)
                fromRows.insert(row);
        }
        const RowSelection byRows(asked);
        expectReadsAs(byRows, fromRows, round);

        // From runs in any order, overlapping, touching or empty.
        QList<RowSelection::Run> runs;
        std::set<int> fromRuns;
        for (int i = int(random.bounded(6)); i > 0; --i) {
            const int first = int(random.bounded(-3, 60));
            const int last = first + int(random.bounded(-2, 12));
            runs.append({first, last});
            for (int row = std::max(first, 0); row <= last; ++row)
                fromRuns.insert(row);
        }
        const RowSelection byRuns = RowSelection::fromRuns(runs);
        expectReadsAs(byRuns, fromRuns, round);

        // The same rows are equal however they were given.
        EXPECT_EQ(byRuns, RowSelection(QList<int>(fromRuns.begin(), fromRuns.end()))) << round;
        EXPECT_EQ(byRows == byRuns, fromRows == fromRuns) << round;

        // The rows of a shorter list.
        const int count = int(random.bounded(0, 70));
        std::set<int> below;
        for (int row : fromRows)
            if (row < count)
                below.insert(row);
        expectReadsAs(byRows.within(count), below, round);
    }
}

TEST(RowSelection, everyRowOfAMillionIsOneRun)
{
    const RowSelection all = RowSelection::all(1'000'000);
    ASSERT_EQ(all.runs().size(), 1);
    EXPECT_EQ(all.size(), 1'000'000);
    EXPECT_EQ(all.first(), 0);
    EXPECT_EQ(all.last(), 999'999);
    EXPECT_TRUE(all.contains(500'000));
    EXPECT_FALSE(all.contains(1'000'000));
    EXPECT_EQ(all.within(10), RowSelection::span(0, 9));
    EXPECT_TRUE(RowSelection::all(0).isEmpty());
    EXPECT_TRUE(RowSelection::span(5, 4).isEmpty());
}
