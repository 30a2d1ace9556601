/*
 * Tests the table view subclass that routes Delete, Backspace and Tab keys, reports right-clicks
 * with their row, and copies the selection. The static helpers routeKey, rightClickRow,
 * isExistingRow and isRightClick are checked against tables of cases. The fixture then drives a
 * real shown table. The table's parent is a KeyRecorder, so the tests can see which keys the table
 * lets through to its parent. Routing depends on the row count and on whether a signal has a
 * listener, and the tests use a QSignalSpy to be that listener.
 */
#include "TableViewDeleteKey.h"
#include "TestSupport.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QHeaderView>
#include <QKeyEvent>
#include <QSignalSpy>
#include <QStandardItemModel>
#include <QTest>
#include <QVBoxLayout>

#include <gtest/gtest.h>

#include <memory>

using Route = TableViewDeleteKey::KeyRoute;

TEST(TableKeyRouting, keysGoWhereTheRowsAndListenersSay)
{
    struct Case {
        int key;
        Qt::KeyboardModifiers modifiers;
        int rows;
        bool deleteHandled, tabHandled;
        Route route;
    };
    // Worked through the cases: with 0 rows every key goes to the platform. With rows, Delete or
    // Backspace is reported when deleteHandled is true, and otherwise swallowed even when Tab has
    // a listener. Plain Tab is reported only when tabHandled is true. Shift+Tab, Backtab and
    // ordinary keys always go to the platform.
    const Case cases[] = {
        {Qt::Key_Delete, {}, 0, true, true, Route::Platform},
        {Qt::Key_Tab, {}, 0, true, true, Route::Platform},
        {Qt::Key_Delete, {}, 3, true, false, Route::ReportDelete},
        {Qt::Key_Backspace, {}, 3, true, false, Route::ReportDelete},
        {Qt::Key_Delete, {}, 3, false, true, Route::Swallow},
        {Qt::Key_Tab, {}, 3, false, true, Route::ReportTab},
        {Qt::Key_Tab, {}, 3, true, false, Route::Platform},
        {Qt::Key_Tab, Qt::ShiftModifier, 3, true, true, Route::Platform},
        {Qt::Key_Backtab, Qt::ShiftModifier, 3, true, true, Route::Platform},
        {Qt::Key_A, {}, 3, true, true, Route::Platform},
    };
    // The streamed key code and row count identify the failing case.
    for (const Case& c : cases)
        EXPECT_EQ(
            TableViewDeleteKey::routeKey(c.key, c.modifiers, c.rows, c.deleteHandled, c.tabHandled),
            c.route)
            << "key " << c.key << " rows " << c.rows;
}

TEST(TableRightClickRows, belowTheLastRowIsTheRowCount)
{
    // A valid row passes through. A -1 (no row under the point) becomes the row count: 3 in a
    // three-row table, 0 in an empty one.
    EXPECT_EQ(TableViewDeleteKey::rightClickRow(1, 3), 1);
    EXPECT_EQ(TableViewDeleteKey::rightClickRow(-1, 3), 3);
    EXPECT_EQ(TableViewDeleteKey::rightClickRow(-1, 0), 0);
    // That "one past the last" row fails isExistingRow: 3 of 3 and 0 of 0 are false, while 2 of 3
    // is true.
    EXPECT_FALSE(TableViewDeleteKey::isExistingRow(3, 3));
    EXPECT_FALSE(TableViewDeleteKey::isExistingRow(0, 0));
    EXPECT_TRUE(TableViewDeleteKey::isExistingRow(2, 3));
    // A right button counts with any modifiers, and a left button only with Meta. Control with
    // left, or a bare left click, is not a right click.
    EXPECT_TRUE(TableViewDeleteKey::isRightClick(Qt::RightButton, {}));
    EXPECT_TRUE(TableViewDeleteKey::isRightClick(Qt::LeftButton, Qt::MetaModifier));
    EXPECT_FALSE(TableViewDeleteKey::isRightClick(Qt::LeftButton, Qt::ControlModifier));
    EXPECT_FALSE(TableViewDeleteKey::isRightClick(Qt::LeftButton, {}));
}

namespace {

// The table's parent: records the keys that the table lets through.
class KeyRecorder : public QWidget {
public:
    // The key codes that reached this parent, in arrival order. keyPressEvent does not call the
    // base class, so keys stop here.
    QList<int> keys;

protected:
    void keyPressEvent(QKeyEvent* event) override { keys << event->key(); }
};

} // namespace

class TableViewDeleteKeyTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        model = std::make_unique<QStandardItemModel>(3, 2);
        // The window is the table's parent, so the window deletes the table.
        table = new TableViewDeleteKey(&window);
        table->setModel(model.get());
        table->setSelectionBehavior(QAbstractItemView::SelectRows);
        // Row selection and no edit triggers keep Delete, Tab and clicks from being used by item
        // editing.
        table->setEditTriggers(QAbstractItemView::NoEditTriggers);
        auto* layout = new QVBoxLayout(&window);
        layout->addWidget(table);
        window.resize(300, 400);
        window.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&window, testsupport::scaled(5000)));
        // Focus lets QTest::keyClick events reach the table's key handling.
        table->setFocus();
    }

    QPoint centreOfRow(int row) const { return table->visualRect(model->index(row, 0)).center(); }
    QPoint belowLastRow() const
    {
        // A point 30 pixels under the last row's cell, where no row lies.
        return table->visualRect(model->index(model->rowCount() - 1, 0)).bottomLeft() +
               QPoint(5, 30);
    }

    KeyRecorder window;
    TableViewDeleteKey* table = nullptr;
    std::unique_ptr<QStandardItemModel> model;
};

TEST_F(TableViewDeleteKeyTest, deleteWithRowsIsReported)
{
    // The spy is a listener for the delete signal, so both Delete and Backspace are reported and
    // neither reaches the parent.
    QSignalSpy deleted(table, &TableViewDeleteKey::tableDeleteKey);
    QTest::keyClick(table, Qt::Key_Delete);
    QTest::keyClick(table, Qt::Key_Backspace);
    EXPECT_EQ(deleted.count(), 2);
    EXPECT_TRUE(window.keys.isEmpty());
}

TEST_F(TableViewDeleteKeyTest, deleteWithoutListenerDoesNothing)
{
    // With no listener, Delete is swallowed: it does not reach the parent, removes no row and
    // leaves the one selected row selected.
    table->selectRow(1);
    QTest::keyClick(table, Qt::Key_Delete);
    EXPECT_TRUE(window.keys.isEmpty());
    EXPECT_EQ(model->rowCount(), 3);
    EXPECT_EQ(table->selectionModel()->selectedRows().size(), 1);
}

TEST_F(TableViewDeleteKeyTest, keysOfAnEmptyTableGoToThePlatform)
{
    // In an empty table, Delete and Tab raise no signal, and Delete is passed up to the parent.
    model->setRowCount(0);
    QSignalSpy deleted(table, &TableViewDeleteKey::tableDeleteKey);
    QSignalSpy tabbed(table, &TableViewDeleteKey::tableTabKey);
    QTest::keyClick(table, Qt::Key_Delete);
    QTest::keyClick(table, Qt::Key_Tab);
    EXPECT_EQ(deleted.count(), 0);
    EXPECT_EQ(tabbed.count(), 0);
    EXPECT_TRUE(window.keys.contains(Qt::Key_Delete)); // the view let it through
}

TEST_F(TableViewDeleteKeyTest, tabIsReportedOnlyToAListener)
{
    // Without a listener, Tab moves the current cell from column 0 to 1. Once the spy listens, the
    // next Tab is reported instead, and the cell and focus stay put.
    table->setCurrentIndex(model->index(0, 0));
    QTest::keyClick(table, Qt::Key_Tab);
    EXPECT_EQ(table->currentIndex(), model->index(0, 1)); // the view's own Tab

    QSignalSpy tabbed(table, &TableViewDeleteKey::tableTabKey);
    QTest::keyClick(table, Qt::Key_Tab);
    EXPECT_EQ(tabbed.count(), 1);
    EXPECT_EQ(table->currentIndex(), model->index(0, 1));
    EXPECT_TRUE(table->hasFocus());
}

TEST_F(TableViewDeleteKeyTest, rightClickReportsTheRowWithoutSelectingIt)
{
    // Row 0 is selected first, so the test can check that a right click on row 1 leaves the
    // selection alone and emits no clicked.
    table->selectRow(0);
    QSignalSpy right(table, &TableViewDeleteKey::rightMouseWithEvent);
    QSignalSpy clicked(table, &QAbstractItemView::clicked);
    QTest::mouseClick(table->viewport(), Qt::RightButton, {}, centreOfRow(1));
    ASSERT_EQ(right.count(), 1);
    EXPECT_EQ(right.at(0).at(0).value<TableViewDeleteKey*>(), table);
    // The signal's point is in global coordinates, mapped from the viewport position clicked.
    EXPECT_EQ(right.at(0).at(1).toPoint(), table->viewport()->mapToGlobal(centreOfRow(1)));
    EXPECT_EQ(right.at(0).at(2).toInt(), 1);
    EXPECT_EQ(table->selectionModel()->selectedRows(), QModelIndexList{model->index(0, 0)});
    EXPECT_EQ(clicked.count(), 0);
}

TEST_F(TableViewDeleteKeyTest, metaClickIsARightClick)
{
    QSignalSpy right(table, &TableViewDeleteKey::rightMouseWithEvent);
    // A Meta-left click on row 2 is reported as a right click and selects nothing.
    QTest::mouseClick(table->viewport(), Qt::LeftButton, Qt::MetaModifier, centreOfRow(2));
    ASSERT_EQ(right.count(), 1);
    EXPECT_EQ(right.at(0).at(2).toInt(), 2);
    EXPECT_TRUE(table->selectionModel()->selectedRows().isEmpty());
}

TEST_F(TableViewDeleteKeyTest, plainLeftClickSelectsAndIsNotReported)
{
    QSignalSpy right(table, &TableViewDeleteKey::rightMouseWithEvent);
    QTest::mouseClick(table->viewport(), Qt::LeftButton, {}, centreOfRow(2));
    EXPECT_EQ(right.count(), 0);
    EXPECT_EQ(table->selectionModel()->selectedRows(), QModelIndexList{model->index(2, 0)});
}

TEST_F(TableViewDeleteKeyTest, rightClickBelowTheLastRowNamesNoRow)
{
    table->selectRow(1);
    QSignalSpy right(table, &TableViewDeleteKey::rightMouseWithEvent);
    // The row reported below the last row is the row count, 3, which hasRow rejects, and the row 1
    // selection stays.
    QTest::mouseClick(table->viewport(), Qt::RightButton, {}, belowLastRow());
    ASSERT_EQ(right.count(), 1);
    const int row = right.at(0).at(2).toInt();
    EXPECT_EQ(row, 3);
    EXPECT_FALSE(table->hasRow(row));
    EXPECT_EQ(table->selectionModel()->selectedRows(), QModelIndexList{model->index(1, 0)});
}

TEST_F(TableViewDeleteKeyTest, rightClickInAnEmptyTableReportsZero)
{
    model->setRowCount(0);
    QSignalSpy right(table, &TableViewDeleteKey::rightMouseWithEvent);
    // With no rows, any point reports row 0, which hasRow rejects.
    QTest::mouseClick(table->viewport(), Qt::RightButton, {}, QPoint(20, 20));
    ASSERT_EQ(right.count(), 1);
    EXPECT_EQ(right.at(0).at(2).toInt(), 0);
    EXPECT_FALSE(table->hasRow(0));
}

TEST_F(TableViewDeleteKeyTest, copyKeyTakesEverySelectedRowInTheColumnsShownOrder)
{
    // Each cell's text is its row and column digits, so "21" is row 2, column 1.
    for (int row = 0; row < 3; ++row)
        for (int column = 0; column < 2; ++column)
            model->setItem(row, column,
                           new QStandardItem(QStringLiteral("%1%2").arg(row).arg(column)));
    // Column 1 is moved to show first, so the copy must follow the shown column order, not the
    // model's.
    table->horizontalHeader()->moveSection(1, 0);
    table->setCurrentIndex(model->index(1, 0));
    table->selectAll();
    QTest::keyClick(table, Qt::Key_C, Qt::ControlModifier);
    // Rows are joined by newlines and cells by tabs, with no trailing newline. Every row appears
    // even though the current index is on row 1.
    EXPECT_EQ(QGuiApplication::clipboard()->text(), QStringLiteral("01\t00\n11\t10\n21\t20"));

    table->selectionModel()->clearSelection();
    table->selectionModel()->select(model->index(2, 0),
                                    QItemSelectionModel::Select | QItemSelectionModel::Rows);
    // With only row 2 selected, only that row is copied.
    QTest::keyClick(table, Qt::Key_C, Qt::ControlModifier);
    EXPECT_EQ(QGuiApplication::clipboard()->text(), QStringLiteral("21\t20"));
}
