/*
 * Exercises the database tile grid as a shown, focused widget. The fixture makes seven database
 * folders, rebuilds a LibraryList from them by name, wraps it in a DBListModel and shows a DBList
 * whose delegate and tiles are 100 x 90, with a width that fits exactly three tiles per row. Keys
 * and mouse events go through QTest or sendEvent to the grid or its viewport. Arrow keys move the
 * single selection, other keys reach a recording key delegate, and the in-place editor's outcome
 * depends on a rename handler set on the item delegate. The last test checks the pictures the
 * model composes for tiles.
 */
#include "DBList.h"
#include "DBListItemDelegate.h"
#include "DBListModel.h"
#include "LibraryList.h"
#include "LibraryTestSupport.h"
#include "TestSupport.h"

#include <QApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

using namespace librarytest;

namespace {

// Key delegate that keeps the text of every key the grid hands on, so a test can see which keys
// the grid left unhandled.
struct RecordingKeys : TileGridKeyDelegate {
    QStringList keys;
    void collectionViewKeyDown(TileGridView*, QKeyEvent* event) override
    {
        // The test for other keys expects Return to arrive here as "\r".
        keys.append(event->text());
    }
};

// Seven tiles of 100 x 90 in a grid three tiles wide.
class TileGrid : public ::testing::Test {
protected:
    void SetUp() override
    {
        const QString folder = freshDatabasesFolder();
        // The names db0 to db6 sort by name into rows 0 to 6, so row i is always dbi in every
        // test.
        for (int i = 0; i < 7; ++i)
            makeFolder(folder, QStringLiteral("db%1.cardexo").arg(i));
        // The factory ignores its first argument and fills in only the entry's name; ByName gives
        // the row order the tests rely on, such as "db2" for row 2.
        list.rebuild(
            [](const QString&, const QString& name) {
                DBEntry e;
                e.name = name;
                return e;
            },
            LibraryList::ByName);
        model = std::make_unique<DBListModel>(list);
        grid = std::make_unique<DBList>();
        // Kept as a raw pointer so the rename tests can set a handler on it.
        delegate = new DBListItemDelegate(grid.get());
        delegate->setItemSize({100, 90});
        grid->setTileDelegate(delegate);
        grid->setModel(model.get());
        grid->setKeyDelegate(&keys);
        grid->setTileSize({100, 90});
        // With no vertical scroll bar, nothing takes width away from the three columns.
        grid->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        // A viewport 310 wide holds three 100-wide tiles (300) but not four (400), so the rows are
        // 0-2, 3-5 and 6.
        grid->resize(310 + 2 * grid->frameWidth(), 400);
        grid->show();
        // Key clicks and focus need a window that is really on screen; the timeout is scaled for
        // slow machines.
        ASSERT_TRUE(QTest::qWaitForWindowExposed(grid.get(), testsupport::scaled(5000)));
        grid->activateWindow();
        grid->setFocus();
        // Precondition for every test: row 3 opens the second row, one tile height (90) down.
        ASSERT_EQ(grid->visualRect(model->index(3)).topLeft(), QPoint(0, 90)); // three across
    }

    // Sends one key click and returns the first selected row afterwards, so each arrow check reads
    // as key then row.
    int press(Qt::Key key)
    {
        QTest::keyClick(grid.get(), key);
        return grid->firstSelectedRow();
    }

    LibraryList list;
    std::unique_ptr<DBListModel> model;
    std::unique_ptr<DBList> grid;
    DBListItemDelegate* delegate = nullptr;
    RecordingKeys keys;
};

} // namespace

TEST_F(TileGrid, arrowKeysMoveTheOneSelectedTileByTheGridRules)
{
    EXPECT_EQ(press(Qt::Key_Up), 6); // nothing selected: up takes the last
    grid->selectionModel()->clearSelection();
    EXPECT_EQ(press(Qt::Key_Right), 0); // nothing selected: right takes the first
    EXPECT_EQ(press(Qt::Key_Left), 6);  // left on the first wraps to the last
    EXPECT_EQ(press(Qt::Key_Right), 0); // right on the last wraps to the first
    EXPECT_EQ(press(Qt::Key_Up), 0);    // top row: stays
    // Down moves one row, three indexes: 0 to 3, then 3 to 6.
    EXPECT_EQ(press(Qt::Key_Down), 3);
    EXPECT_EQ(press(Qt::Key_Down), 6);
    // Row 5 is the third column of the middle row; the last row has only row 6 in the first
    // column, so Down leaves 5 selected.
    grid->selectOnly(5);
    EXPECT_EQ(press(Qt::Key_Down), 5); // no tile below in that column
    // Arrows move the selection rather than extend it.
    EXPECT_EQ(grid->selectionModel()->selectedIndexes().size(), 1);
}

TEST_F(TileGrid, otherKeysGoToTheKeyDelegate)
{
    // Letters the grid does not handle reach the key delegate in the order typed, and Return
    // follows them.
    QTest::keyClicks(grid.get(), "co");
    QTest::keyClick(grid.get(), Qt::Key_Return);
    EXPECT_EQ(keys.keys, (QStringList{"c", "o", "\r"}));
}

TEST_F(TileGrid, typedNameIsConfirmedWithReturnAndRestoredWithEscape)
{
    QList<QString> asked;
    bool answer = false;
    // The handler records every proposed name and returns answer; false refuses the rename.
    delegate->setRenameHandler([&](const QModelIndex&, const QString& value) {
        asked.append(value);
        return answer;
    });
    const QModelIndex tile = model->index(2);
    // Flushing deferred deletes first means findChild finds only an editor still in use.
    auto editor = [&] {
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete); // closed editors
        return grid->findChild<QLineEdit*>();
    };

    // Escape: the old name comes back and nothing is asked.
    grid->edit(tile);
    ASSERT_TRUE(editor());
    // The editor opens with the tile's stored name.
    EXPECT_EQ(editor()->text(), "db2");
    QTest::keyClicks(editor(), "X");
    QTest::keyClick(editor(), Qt::Key_Escape);
    EXPECT_TRUE(asked.isEmpty());
    // The editor may close after the key is handled, so the check polls.
    EXPECT_TRUE(testsupport::waitUntil([&] { return !grid->isEditing(); }));

    // Return refused: the stored name comes back and editing goes on.
    grid->edit(tile);
    ASSERT_TRUE(editor());
    // Selecting all first makes the typed text replace the name instead of adding to it.
    editor()->selectAll();
    QTest::keyClicks(editor(), "Taken");
    QTest::keyClick(editor(), Qt::Key_Return);
    // Return hands the typed text to the handler exactly once.
    EXPECT_EQ(asked, (QList<QString>{"Taken"}));
    // After a refusal the field shows the stored name again and the same editor stays open.
    EXPECT_EQ(editor()->text(), "db2");
    EXPECT_TRUE(grid->isEditing());

    // Return accepted: editing ends.
    answer = true;
    editor()->selectAll();
    QTest::keyClicks(editor(), "Fine");
    QTest::keyClick(editor(), Qt::Key_Return);
    // The handler is asked a second time, now with "Fine", and accepts.
    EXPECT_EQ(asked.last(), "Fine");
    EXPECT_TRUE(testsupport::waitUntil([&] { return !grid->isEditing(); }));
}

TEST_F(TileGrid, leavingTheFieldAfterTypingRenames)
{
    QList<QString> asked;
    delegate->setRenameHandler([&](const QModelIndex&, const QString& value) {
        asked.append(value);
        return true;
    });
    grid->edit(model->index(1));
    QLineEdit* editor = grid->findChild<QLineEdit*>();
    ASSERT_TRUE(editor);
    editor->selectAll();
    QTest::keyClicks(editor, "Elsewhere");
    // Focus moving back to the grid ends editing as a commit, not as a cancel.
    grid->setFocus(Qt::MouseFocusReason); // a click elsewhere
    // The handler may be called after the focus change is processed, so the check waits for it.
    EXPECT_TRUE(testsupport::waitUntil([&] { return !asked.isEmpty(); }));
    EXPECT_EQ(asked, (QList<QString>{"Elsewhere"}));
}

TEST_F(TileGrid, rightClickSelectsTheTileAndAsksForItsMenu)
{
    // The spy's first argument of each emission is the row the menu is for.
    QSignalSpy menu(grid.get(), &DBList::tileMenuRequested);
    const QRect r = grid->visualRect(model->index(4));
    // The event sits at the centre of row 4's tile in viewport coordinates, with the matching
    // global position.
    QContextMenuEvent event(QContextMenuEvent::Mouse, r.center(),
                            grid->viewport()->mapToGlobal(r.center()));
    // Sent to the viewport, where an item view receives its mouse events.
    QApplication::sendEvent(grid->viewport(), &event);
    ASSERT_EQ(menu.size(), 1);
    EXPECT_EQ(menu[0][0].toInt(), 4);
    // A right click also selects the tile it lands on.
    EXPECT_EQ(grid->firstSelectedRow(), 4);
}

TEST_F(TileGrid, doubleClickAsksToOpenTheTile)
{
    QSignalSpy open(grid.get(), &DBList::tileOpenRequested);
    const QRect r = grid->visualRect(model->index(3));
    QTest::mouseDClick(grid->viewport(), Qt::LeftButton, {}, r.center());
    // One or more emissions are accepted; only the first is checked to carry row 3.
    ASSERT_GE(open.size(), 1);
    EXPECT_EQ(open[0][0].toInt(), 3);
}

TEST_F(TileGrid, tilesWaitingForTheirPicturesShowTheirOwnLookThenTheirPictures)
{
    // Reads the image the model gives for PictureRole, so the checks see what a tile would draw.
    const auto picture = [&](int row) {
        return model->index(row).data(DBListModel::PictureRole).value<QImage>();
    };
    // Rows 0 and 2 share red, so any difference between them can only come from the icon.
    const QList<QColor> colours{Qt::red, Qt::blue, Qt::red};
    for (int row = 0; row < 3; ++row) {
        list.at(row)->backgroundMode = 1;
        list.at(row)->backgroundColor = colours.at(row);
    }
    // Only row 2 gets an icon, a 64 x 64 green image.
    list.at(2)->icon = QImage(64, 64, QImage::Format_RGB32);
    list.at(2)->icon.fill(Qt::green);
    for (int row = 0; row < 3; ++row) {
        // Each changed entry is refreshed so the model recomposes it; its picture must equal
        // composePicture on the same entry.
        model->refresh(row);
        EXPECT_EQ(picture(row), DBListModel::composePicture(*list.at(row))) << row;
    }
    EXPECT_NE(picture(0), picture(1)); // each its own colour
    EXPECT_NE(picture(0), picture(2)); // the icon shows

    // Its pictures arrive: the tile shows them, the others keep theirs.
    list.at(0)->icon = list.at(2)->icon;
    // Only row 0 is refreshed, so row 1 must still show the picture composed from its own entry.
    model->refresh(0);
    EXPECT_EQ(picture(0), picture(2));
    EXPECT_EQ(picture(1), DBListModel::composePicture(*list.at(1)));
}
