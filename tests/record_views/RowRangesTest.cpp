/*
 * Checks that RowRanges::selection turns a list of row numbers into a QItemSelection of contiguous
 * ranges over the given columns, and that RowRanges::rows turns a selection back into row numbers.
 * A fixed table covers the edge cases. A seeded random round trip is compared against a std::set
 * of the in-range rows. A model that reports a million rows checks that one long run stays a
 * single range.
 */
#include "RowRanges.h"

#include <QRandomGenerator>
#include <QStandardItemModel>

#include <gtest/gtest.h>

#include <set>

namespace {

// One table case: the rows handed to selection and the (top, bottom) ranges expected back, in the
// order they are stored.
struct RangeCase {
    const char* name;
    QList<int> rows;
    QList<QPair<int, int>> ranges; // top, bottom
};

// Flattens a selection to (top, bottom) pairs in stored order, so comparing lists checks both the
// ranges and their order.
QList<QPair<int, int>> spans(const QItemSelection& selection)
{
    QList<QPair<int, int>> out;
    for (const QItemSelectionRange& range : selection)
        out.append({range.top(), range.bottom()});
    return out;
}

} // namespace

TEST(RowRanges, neighbouringRowsMakeOneRange)
{
    QStandardItemModel model(10, 3);
    // The model has rows 0 to 9. For "unordered with repeats", {5,3,4,4,9,0} sorted without
    // repeats is 0,3,4,5,9, which gives the runs [0,0], [3,5] and [9,9]. For "past either end",
    // -2, -1, 10 and 12 are dropped.
    const RangeCase cases[] = {
        {"none", {}, {}},
        {"one", {4}, {{4, 4}}},
        {"all", {0, 1, 2, 3, 4, 5, 6, 7, 8, 9}, {{0, 9}}},
        {"unordered with repeats", {5, 3, 4, 4, 9, 0}, {{0, 0}, {3, 5}, {9, 9}}},
        {"past either end", {-2, -1, 0, 1, 10, 12}, {{0, 1}}},
    };
    for (const RangeCase& c : cases) {
        // Columns 0 to 2 are passed as left and right, and every range must span exactly them.
        const QItemSelection selection = RowRanges::selection(model, c.rows, 0, 2);
        EXPECT_EQ(spans(selection), c.ranges) << c.name;
        for (const QItemSelectionRange& range : selection) {
            EXPECT_EQ(range.left(), 0) << c.name;
            EXPECT_EQ(range.right(), 2) << c.name;
        }
    }
}

TEST(RowRanges, rowsComeBackAsASetOfTheRowsInTheModel)
{
    // The expected rows come from a std::set of what was asked, within the model.
    QStandardItemModel model(200, 1);
    // The fixed seed makes every run draw the same rows, so a failing round can be repeated.
    QRandomGenerator random(63);
    for (int round = 0; round < 200; ++round) {
        QList<int> asked;
        std::set<int> expected;
        // Each round asks for 0 to 59 rows, each drawn from -5 to 209, so some fall outside the
        // 200-row model and must be dropped.
        const int count = int(random.bounded(60));
        for (int i = 0; i < count; ++i) {
            const int row = int(random.bounded(-5, 210));
            asked.append(row);
            if (row >= 0 && row < 200)
                expected.insert(row);
        }
        // The round trip must equal the sorted, repeat-free rows that lie inside the model.
        const QList<int> back = RowRanges::rows(RowRanges::selection(model, asked, 0, 0)).toList();
        EXPECT_EQ(back, QList<int>(expected.begin(), expected.end())) << round;
    }
    // Overlapping ranges as a selection model may hold them give each row once.
    QItemSelection overlapping;
    // Ranges 5–9 and 2–6 share rows 5 and 6, and the second starts lower, so rows must both merge
    // and sort.
    overlapping.append(QItemSelectionRange(model.index(5, 0), model.index(9, 0)));
    overlapping.append(QItemSelectionRange(model.index(2, 0), model.index(6, 0)));
    overlapping.append(QItemSelectionRange(model.index(20, 0), model.index(20, 0)));
    EXPECT_EQ(RowRanges::rows(overlapping), (QList<int>{2, 3, 4, 5, 6, 7, 8, 9, 20}));
}

TEST(RowRanges, aMillionRowsAreOneRange)
{
    // A model of a million rows without a million items: only its row count is read.
    class Tall : public QAbstractTableModel {
    public:
        int rowCount(const QModelIndex& = {}) const override { return 1'000'000; }
        // Four columns make the selection of columns 0 to 3 below lie inside the model.
        int columnCount(const QModelIndex& = {}) const override { return 4; }
        QVariant data(const QModelIndex&, int) const override { return {}; }
    } tall;
    // Rows 0 to 999999 in order form a single run.
    QList<int> all(1'000'000);
    for (int i = 0; i < all.size(); ++i)
        all[i] = i;
    const QItemSelection selection = RowRanges::selection(tall, all, 0, 3);
    // ASSERT stops here if the run was split, before the row list is compared.
    ASSERT_EQ(selection.size(), 1);
    EXPECT_EQ(RowRanges::rows(selection), all);
}
