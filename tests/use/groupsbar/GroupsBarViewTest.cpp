/*
 * Drives the groups bar against a real store: the fixture writes a temporary bundle with records
 * and groups, loads it into a test section, places the bar in the section's window and lets a
 * controller fill the buttons. The tests then act through clicks, the bar's own calls and the
 * document, and check the buttons, the section's selection, the controller's signals and the bar's
 * child buttons. Selection goes through the section, so the bar and the section are checked
 * together. The last test runs the order sheet on its own over a plain window.
 */
#include "GroupsBarView.h"
#include "GroupOrderModel.h"
#include "GroupsBarButton.h"
#include "GroupsBarController.h"
#include "GroupsOrderSheet.h"
#include "StoreFixture.h"
#include "TestSupport.h"
#include "UseTestSection.h"

#include "DatabaseDocument.h"
#include "RowDragPayload.h"

#include <QListView>
#include <QPointer>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>

#include <gtest/gtest.h>

#include <cmath>
#include <memory>

namespace {

// A bundle with three records, two plain groups and a smart one, and the bar over a stand-in
// section in a shown window.
class GroupsBarTest : public ::testing::Test {
protected:
    // The store is filled inside a scope so that the DBManager is gone before the section loads
    // the same bundle.
    void SetUp() override
    {
        dir = std::make_unique<QTemporaryDir>();
        bundle = storetest::makeBundle(dir->path(), "Groups.cardexo");
        {
            DBManager db;
            ASSERT_TRUE(db.openDB(bundle));
            // The label's id keys the name value of each record.
            const qint64 name =
                db.structure().addDbFieldLabel("Name", FieldType::Main, QVariantList{});
            for (const char* who : {"Ada", "Bob", "Cy"})
                ASSERT_GT(db.records().addRecordToDb(storetest::recordFor(db, {{name, who}})), 0);
            ASSERT_TRUE(db.records().loadDbData());
            // The bar lists these groups in this order after "All".
            ASSERT_TRUE(db.plainGroups().createGroup("Friends", {}, 0));
            ASSERT_TRUE(db.plainGroups().createGroup("Work", {}, 1));
            ASSERT_TRUE(
                db.smartGroups().createSmartGroup("Smart", {SmartRule::defaultRule()}, 2, 0));
        }
        section = std::make_unique<usetest::TestUseSection>(bundle);
        ASSERT_TRUE(section->load());
        // The bar is parented to the host window, which deletes it; the fixture keeps only a raw
        // pointer.
        bar = new GroupsBarView(section->hostWindow());
        bar->resize(700, 24);
        controller = std::make_unique<GroupsBarController>(*section, bar);
        controller->reload();
        // The window is shown so that isVisible on the bar's buttons reflects the layout.
        section->hostWindow()->show();
    }

    QStringList titles() const
    {
        QStringList result;
        for (GroupsBarButton* button : bar->items())
            result.append(button->title());
        return result;
    }
    // Lists every button drawn as on; more than one appears while a drop hovers over another
    // button.
    QList<int> onButtons() const
    {
        QList<int> on;
        for (int k = 0; k < bar->items().size(); ++k)
            if (bar->items().at(k)->isSelected())
                on.append(k);
        return on;
    }
    GroupsBarButton* button(int index) const { return bar->items().at(index); }

    // Members are destroyed in reverse order, so the controller goes before the section and its
    // window, and the temporary folder goes last.
    std::unique_ptr<QTemporaryDir> dir;
    QString bundle;
    std::unique_ptr<usetest::TestUseSection> section;
    GroupsBarView* bar = nullptr;
    std::unique_ptr<GroupsBarController> controller;
};

TEST_F(GroupsBarTest, showsAllAndTheStoresGroupsWithTheSectionsSelection)
{
    EXPECT_EQ(titles(), QStringList({"All", "Friends", "Work", "Smart"}));
    EXPECT_EQ(bar->selectedItem(), 0);
    EXPECT_EQ(onButtons(), QList<int>({0}));
    EXPECT_FALSE(bar->minusButton()->isEnabled());
    EXPECT_FALSE(bar->voidButton()->isVisible());
    EXPECT_TRUE(button(3)->smart());
    // A smart button is its title width rounded up plus 8.
    EXPECT_EQ(button(3)->width(), std::ceil(GroupsBarButton::widthForTitle("Smart", false)) + 8);

    section->selectGroupPosition(2);
    // Inserting a group at the front keeps bar index 2 selected and enables the minus button,
    // which is disabled while "All" is selected.
    ASSERT_TRUE(section->document().createGroup("New", {}, 0));
    EXPECT_EQ(titles(), QStringList({"All", "New", "Friends", "Work", "Smart"}));
    EXPECT_EQ(bar->selectedItem(), 2);
    EXPECT_TRUE(bar->minusButton()->isEnabled());

    // Without groups only the void button shows.
    ASSERT_TRUE(section->document().deleteAllGroups());
    EXPECT_TRUE(bar->items().isEmpty());
    EXPECT_TRUE(bar->voidButton()->isVisible());
    EXPECT_FALSE(bar->plusButton()->isVisible());
    // The section falls back to position 0 once no groups are left.
    EXPECT_EQ(section->selectedGroupPosition(), 0);
}

TEST_F(GroupsBarTest, aClickSelectsThroughTheSectionAndADoubleClickAsksForARename)
{
    QSignalSpy renames(controller.get(), &GroupsBarController::renameRequested);
    // A click on an unselected button selects through the section and counts one pending edit
    // commit.
    QTest::mouseClick(button(2), Qt::LeftButton);
    EXPECT_EQ(section->selectedGroupPosition(), 2);
    EXPECT_EQ(section->pendingEditCommits, 1);
    EXPECT_EQ(onButtons(), QList<int>({2}));

    // The selected button reports nothing on a click; a double click still asks.
    QTest::mouseClick(button(2), Qt::LeftButton);
    EXPECT_EQ(section->pendingEditCommits, 1);
    QTest::mouseDClick(button(2), Qt::LeftButton);
    // Asked once the button's own event is over, so that the prompt never outlives it.
    ASSERT_TRUE(testsupport::waitUntil([&] { return renames.count() == 1; }, 5000));
    // The signal carries the bar index of the double-clicked button.
    EXPECT_EQ(renames.first().first().toInt(), 2);

    QTest::mouseDClick(button(0), Qt::LeftButton); // "All" has no rename
    // Events are processed so that a queued request for "All" would have arrived before the count
    // is checked.
    QCoreApplication::processEvents();
    EXPECT_EQ(renames.count(), 1);
    EXPECT_EQ(section->selectedGroupPosition(), 0);
    EXPECT_FALSE(bar->minusButton()->isEnabled());
}

TEST_F(GroupsBarTest, deletingAndRenamingKeepOneButtonOn)
{
    bar->setSelectedItem(3);
    bar->deleteItemAtIndex(3); // the last: the one before takes the selection
    EXPECT_EQ(bar->selectedItem(), 2);
    EXPECT_EQ(onButtons(), QList<int>({2}));

    bar->deleteItemAtIndex(1); // the selection moves back onto the last button
    EXPECT_EQ(bar->selectedItem(), 1);
    EXPECT_EQ(onButtons(), QList<int>({1}));
    EXPECT_EQ(titles(), QStringList({"All", "Work"}));

    // Renaming recomputes the width from the new title, with nothing added for a plain group, and
    // keeps the selection.
    bar->renameItemAtIndex(1, "A much longer name for work");
    EXPECT_EQ(bar->selectedItem(), 1);
    EXPECT_EQ(onButtons(), QList<int>({1}));
    EXPECT_EQ(button(1)->width(),
              std::ceil(GroupsBarButton::widthForTitle("A much longer name for work", false)));

    bar->deleteItemAtIndex(1);
    bar->deleteItemAtIndex(0);
    // With no buttons left the selection is -1 and the overflow button hides.
    EXPECT_EQ(bar->selectedItem(), -1);
    EXPECT_TRUE(bar->voidButton()->isVisible());
    EXPECT_FALSE(bar->otherItemsButton()->isVisible());

    bar->addItem(new GroupsBarButton("All", false), 0);
    bar->addItem(new GroupsBarButton("Back", false), 1);
    // Adding buttons back selects index 1 and brings the plus button back in place of the void
    // one.
    EXPECT_EQ(bar->selectedItem(), 1);
    EXPECT_FALSE(bar->voidButton()->isVisible());
    EXPECT_TRUE(bar->plusButton()->isVisible());
}

TEST_F(GroupsBarTest, aNarrowBarOffersTheRestInTheOverflowMenu)
{
    // The width leaves room for exactly the first two buttons after the fixed part, so buttons 2
    // and 3 go to the overflow menu.
    bar->resize(
        bar->layoutState().start() + 5 + 143 + button(0)->width() + 5 + button(1)->width() + 5, 24);
    EXPECT_EQ(bar->layoutState().lastItemIndex(), 1);
    EXPECT_TRUE(bar->otherItemsButton()->isVisible());
    const QList<QPair<int, QString>> others = bar->otherItems();
    ASSERT_EQ(others.size(), 2);
    // Each overflow entry pairs the bar index with the title, in bar order.
    EXPECT_EQ(others.at(0), qMakePair(2, QString("Work")));

    // Choosing an overflow entry selects through the section and brings that button into the bar,
    // so it leaves the menu.
    bar->chooseOtherItem(3);
    EXPECT_EQ(section->selectedGroupPosition(), 3);
    EXPECT_TRUE(button(3)->isVisible());
    EXPECT_EQ(onButtons(), QList<int>({3}));
    for (const auto& [index, title] : bar->otherItems())
        EXPECT_NE(index, 3) << title.toStdString();

    bar->resize(900, 24);
    EXPECT_EQ(bar->layoutState().lastItemIndex(), 3);
    EXPECT_FALSE(bar->otherItemsButton()->isVisible());
}

// The window closes (from a queued call) while the overflow menu is up: the menu goes with the
// bar, once, and nothing is chosen.
TEST_F(GroupsBarTest, aWindowClosedWhileTheOverflowMenuIsUpTakesTheMenuAlong)
{
    // Only "All" fits, so the overflow button shows.
    bar->resize(bar->layoutState().start() + 5 + 143 + button(0)->width() + 5, 24);
    ASSERT_TRUE(bar->otherItemsButton()->isVisible());
    // These guarded pointers turn null once the bar and the menu are deleted.
    const QPointer<GroupsBarView> watched(bar);
    bool shown = false;
    QPointer<QWidget> menu;
    // The callback runs when the menu opens and tears down the controller, then the section with
    // its window, while the menu is still up.
    const auto close = testsupport::onceModal("QMenu", [&](QWidget* open) {
        shown = true;
        menu = open;
        controller.reset();
        section.reset();
    });
    // The click returns only after the menu has gone.
    bar->otherItemsButton()->click();
    EXPECT_TRUE(shown);
    EXPECT_TRUE(menu.isNull());
    EXPECT_TRUE(watched.isNull());
}

TEST_F(GroupsBarTest, recordRowsFromThisWindowAreTakenByPlainGroups)
{
    QSignalSpy drops(controller.get(), &GroupsBarController::recordsDropped);
    // A child of the host window counts as a source in the same window; the parentless widget
    // stands for another window.
    QWidget sameWindowSource(section->hostWindow());
    QWidget otherWindow;
    QMimeData rows;
    RowDragPayload::write(rows, {2, 0});
    QMimeData outOfRange;
    // Row 3 is out of range, since the store holds three records.
    RowDragPayload::write(outOfRange, {0, 3});

    EXPECT_TRUE(bar->buttonDragPerform(button(1), rows, &sameWindowSource));
    ASSERT_EQ(drops.count(), 1);
    // Every dragged row.
    EXPECT_EQ(drops.first().at(0).value<QList<int>>(), QList<int>({0, 2}));
    // The second argument is the bar index of the target button.
    EXPECT_EQ(drops.first().at(1).toInt(), 1);

    // Refused: another window, "All", the smart group, a payload with an out-of-range row, and no
    // source at all; none of them emits a signal.
    EXPECT_FALSE(bar->buttonDragPerform(button(1), rows, &otherWindow));
    EXPECT_FALSE(bar->buttonDragPerform(button(0), rows, &sameWindowSource));
    EXPECT_FALSE(bar->buttonDragPerform(button(3), rows, &sameWindowSource));
    EXPECT_FALSE(bar->buttonDragPerform(button(2), outOfRange, &sameWindowSource));
    EXPECT_FALSE(bar->buttonDragPerform(button(2), rows, nullptr));
    EXPECT_EQ(drops.count(), 1);
}

TEST_F(GroupsBarTest, aHoveringDropSwitchesOnlyAnotherButtonOnForTheWhile)
{
    QWidget sameWindowSource(section->hostWindow());
    QMimeData rows;
    RowDragPayload::write(rows, {0});
    bar->setSelectedItem(1);

    // Entering the selected button and leaving it does not switch that button off.
    EXPECT_TRUE(button(1)->dropEntered(rows, &sameWindowSource));
    button(1)->dropLeft();
    EXPECT_EQ(onButtons(), QList<int>({1})); // the selected one stays on

    EXPECT_TRUE(button(2)->dropEntered(rows, &sameWindowSource));
    EXPECT_EQ(onButtons(), QList<int>({1, 2}));
    button(2)->dropLeft();
    EXPECT_EQ(onButtons(), QList<int>({1}));

    // Buttons that refuse the drop are not switched on.
    EXPECT_FALSE(button(3)->dropEntered(rows, &sameWindowSource)); // smart
    EXPECT_FALSE(button(0)->dropEntered(rows, &sameWindowSource)); // "All"
    EXPECT_EQ(onButtons(), QList<int>({1}));
}

TEST_F(GroupsBarTest, aControlDragEndingOutsideTheBarAsksForTheDeletion)
{
    QSignalSpy deletions(controller.get(), &GroupsBarController::deleteRequested);
    // A point well below the 24-pixel-high bar counts as outside.
    const QPoint outside = bar->mapToGlobal(QPoint(10, 200));
    const QPoint inside = bar->mapToGlobal(QPoint(10, 10));
    // None of these three asks: the drag ends inside the bar, carries Alt besides Control, or
    // starts from "All".
    bar->buttonDragEnded(button(2), inside, Qt::ControlModifier);
    bar->buttonDragEnded(button(2), outside, Qt::ControlModifier | Qt::AltModifier);
    bar->buttonDragEnded(button(0), outside, Qt::ControlModifier);
    QCoreApplication::processEvents();
    EXPECT_EQ(deletions.count(), 0);
    bar->buttonDragEnded(button(2), outside, Qt::ControlModifier);
    // The request arrives later, so the test waits for it.
    ASSERT_TRUE(testsupport::waitUntil([&] { return deletions.count() == 1; }, 5000));
    EXPECT_EQ(deletions.first().first().toInt(), 2);
    // Dragging a group needs Control and a button past "All".
    EXPECT_FALSE(bar->buttonShouldStartDrag(button(0), Qt::ControlModifier));
    EXPECT_TRUE(bar->buttonShouldStartDrag(button(1), Qt::ControlModifier));
}

TEST(GroupsOrderSheet, aDragBetweenRowsReordersTheSheetsList)
{
    QWidget window;
    GroupsOrderSheet sheet(&window);
    sheet.setArray({{"A", 0}, {"B", 1}, {"C", 2}});
    EXPECT_EQ(sheet.table()->model()->rowCount(), 3);
    std::unique_ptr<QMimeData> drag(sheet.model()->mimeData({sheet.model()->index(2, 0)}));
    // Dropping row 2 at row 0 moves C to the front.
    ASSERT_TRUE(sheet.model()->dropMimeData(drag.get(), Qt::CopyAction, 0, 0, {}));
    EXPECT_EQ(sheet.array().first().name, "C");
    // The entry keeps its old store position; only its place in the list changes.
    EXPECT_EQ(sheet.array().first().position, 2);
    sheet.reject();
    // Rejecting the sheet sets the dialog's result to Rejected.
    EXPECT_EQ(sheet.result(), QDialog::Rejected);
}

} // namespace
