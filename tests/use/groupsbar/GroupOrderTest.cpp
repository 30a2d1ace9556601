/*
 * Checks the pieces behind reordering groups: the order list's moves and drag checks, how a bar
 * index is mapped after a reorder, the item model's drop handling, and the bar's rules for
 * record-row and group drags. Each test builds its own lists from letter names, so the tests share
 * no state.
 */
#include "GroupOrderList.h"
#include "GroupOrderModel.h"
#include "GroupsBarDrags.h"
#include "RowDragPayload.h"

#include <QAbstractItemModelTester>

#include <gtest/gtest.h>

namespace {

// Gives each name its index as the position, so {"A", "B"} becomes A at 0 and B at 1.
QList<GroupOrderEntry> entries(const QStringList& names)
{
    QList<GroupOrderEntry> list;
    for (qsizetype k = 0; k < names.size(); ++k)
        list.append({names.at(k), k});
    return list;
}

// Strips the positions so that an order can be compared as a plain list of names.
QStringList names(const QList<GroupOrderEntry>& list)
{
    QStringList result;
    for (const GroupOrderEntry& entry : list)
        result.append(entry.name);
    return result;
}

} // namespace

TEST(GroupOrderList, movesARowToWhereTheDropBetweenRowsMeans)
{
    struct Case {
        int from;
        int row; // drop above this row; the count means below the last
        QStringList order;
    };
    // With four rows, row 4 means below D, so moving 0 there puts A last; rows 1 and 2 both name a
    // gap next to B, so B stays where it is and the move still succeeds.
    const Case cases[] = {
        {0, 4, {"B", "C", "D", "A"}}, // first below the last
        {3, 0, {"D", "A", "B", "C"}}, // last above the first
        {1, 1, {"A", "B", "C", "D"}}, // just above itself
        {1, 2, {"A", "B", "C", "D"}}, // just below itself
        {0, 2, {"B", "A", "C", "D"}}, {2, 1, {"A", "C", "B", "D"}},
    };
    for (const Case& c : cases) {
        GroupOrderList list;
        list.setArray(entries({"A", "B", "C", "D"}));
        EXPECT_TRUE(list.move(c.from, c.row)) << c.from << "->" << c.row;
        EXPECT_EQ(names(list.array()), c.order) << c.from << "->" << c.row;
    }
    GroupOrderList list;
    list.setArray(entries({"A", "B"}));
    // With two rows the source must be 0 or 1 and the drop row 0 to 2, so each of these is
    // refused.
    EXPECT_FALSE(list.move(2, 0));
    EXPECT_FALSE(list.move(-1, 0));
    EXPECT_FALSE(list.move(0, 3));
    // A refused move leaves the order as it was.
    EXPECT_EQ(names(list.array()), QStringList({"A", "B"}));
}

TEST(GroupOrderList, takesOnlyItsOwnRowsThatExist)
{
    GroupOrderList list;
    list.setArray(entries({"A", "B", "C"}));
    GroupOrderList other;
    other.setArray(entries({"A", "B", "C", "D", "E"}));

    QMimeData own;
    list.writeDrag(own, 2);
    EXPECT_EQ(list.readDrag(own), 2);

    // The payload comes from another list and names a row that this list of three lacks; it is
    // refused.
    QMimeData foreign; // another sheet's list
    other.writeDrag(foreign, 4);
    EXPECT_FALSE(list.readDrag(foreign).has_value());

    QMimeData crafted; // the type alone, with no source
    crafted.setData(GroupOrderList::kMimeType, "1");
    EXPECT_FALSE(list.readDrag(crafted).has_value());

    // Each case keeps this list's own source from writeDrag but replaces the row: 3 is past the
    // last of three rows, then a negative value, a non-number and an empty value.
    for (const QByteArray& row :
         {QByteArray("3"), QByteArray("-1"), QByteArray("x"), QByteArray("")}) {
        QMimeData bad;
        list.writeDrag(bad, 0);
        bad.setData(GroupOrderList::kMimeType, row);
        EXPECT_FALSE(list.readDrag(bad).has_value()) << row.constData();
    }
}

// Bar index 0 is "All" and bar index k stands for store position k - 1; after the rotation the
// order is B, C, A, so A (position 0) now sits third and its bar index becomes 3, while B and C
// move to 1 and 2.
TEST(GroupOrderList, theSelectedGroupKeepsItsSelectionAfterAReorder)
{
    QList<GroupOrderEntry> order = entries({"A", "B", "C"});
    std::rotate(order.begin(), order.begin() + 1, order.end()); // B C A
    EXPECT_EQ(GroupOrderList::barIndexAfterReorder(order, 0), 0);
    EXPECT_EQ(GroupOrderList::barIndexAfterReorder(order, 1), 3); // A at store position 0
    EXPECT_EQ(GroupOrderList::barIndexAfterReorder(order, 2), 1);
    EXPECT_EQ(GroupOrderList::barIndexAfterReorder(order, 3), 2);
}

TEST(GroupOrderModel, dropsBetweenRowsMoveAndOthersAreRefused)
{
    GroupOrderModel model;
    // The tester checks the model's signals and indexes against Qt's model rules and stops the
    // test at the first breach.
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::Fatal);
    model.setArray(entries({"A", "B", "C", "D"}));
    ASSERT_EQ(model.rowCount(), 4);
    EXPECT_EQ(model.data(model.index(1, 0), Qt::DisplayRole).toString(), "B");

    std::unique_ptr<QMimeData> drag(model.mimeData({model.index(0, 0)}));
    ASSERT_TRUE(drag);
    // On a row (valid parent, no row) is refused; between rows is taken.
    EXPECT_FALSE(model.canDropMimeData(drag.get(), Qt::CopyAction, -1, -1, model.index(2, 0)));
    EXPECT_FALSE(model.dropMimeData(drag.get(), Qt::CopyAction, -1, -1, model.index(2, 0)));
    // Row 4 under the root parent means below the last row, so the dragged row 0 moves to the end.
    EXPECT_TRUE(model.dropMimeData(drag.get(), Qt::CopyAction, 4, 0, {}));
    EXPECT_EQ(names(model.array()), QStringList({"B", "C", "D", "A"}));

    GroupOrderModel other;
    other.setArray(entries({"A", "B", "C", "D", "E", "F"}));
    std::unique_ptr<QMimeData> foreign(other.mimeData({other.index(5, 0)}));
    // A drag of the other model's row 5 changes nothing here.
    EXPECT_FALSE(model.dropMimeData(foreign.get(), Qt::CopyAction, 0, 0, {}));
    EXPECT_EQ(names(model.array()), QStringList({"B", "C", "D", "A"}));
}

TEST(GroupsBarDrags, recordRowsAreTakenOnlyByPlainGroupsFromTheSameWindow)
{
    QMimeData rows;
    RowDragPayload::write(rows, {3});
    QMimeData other;
    other.setText("3");
    struct Case {
        const QMimeData* data;
        bool sameWindow;
        int index;
        bool smart;
        bool accepted;
    };
    // Only record rows dragged in the same window onto a plain group other than "All" at index 0
    // are taken; index 5 is taken as well as 1.
    const Case cases[] = {
        {&rows, true, 1, false, true},   {&rows, true, 5, false, true},
        {&rows, false, 1, false, false}, // another database window
        {&rows, true, 0, false, false},  // "All"
        {&rows, true, 2, true, false},   // smart group
        {&other, true, 1, false, false}, // not record rows
    };
    for (const Case& c : cases)
        EXPECT_EQ(GroupsBarDrags::acceptsRecordRows(*c.data, c.sameWindow, c.index, c.smart),
                  c.accepted)
            << c.index << c.sameWindow << c.smart;
}

TEST(GroupsBarDrags, groupDragsNeedControlAloneAndNeverMoveAll)
{
    // A group drag starts only from a button past "All", with Control as the only modifier;
    // Control with Shift is refused.
    EXPECT_TRUE(GroupsBarDrags::startsGroupDrag(1, Qt::ControlModifier));
    EXPECT_FALSE(GroupsBarDrags::startsGroupDrag(0, Qt::ControlModifier));
    EXPECT_FALSE(GroupsBarDrags::startsGroupDrag(1, Qt::NoModifier));
    EXPECT_FALSE(GroupsBarDrags::startsGroupDrag(1, Qt::ControlModifier | Qt::ShiftModifier));
    // Trashing needs Control with the second argument false.
    EXPECT_TRUE(GroupsBarDrags::trashesGroup(Qt::ControlModifier, false));
    EXPECT_FALSE(GroupsBarDrags::trashesGroup(Qt::ControlModifier, true));
    EXPECT_FALSE(GroupsBarDrags::trashesGroup(Qt::NoModifier, false));

    QMimeData data;
    GroupsBarDrags::writeButtonTitle(data, "Friends");
    EXPECT_EQ(GroupsBarDrags::readButtonTitle(data), QString("Friends"));
    // Data with no title written yields no value rather than an empty string.
    EXPECT_FALSE(GroupsBarDrags::readButtonTitle(QMimeData()).has_value());
}
