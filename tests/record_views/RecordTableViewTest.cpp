/*
 * Drives the shown record table through UseRecordListViewController with QTest clicks, key presses
 * and header resizes. It checks what reaches the store, the undo stack and the StoreListOwner's
 * logs of saves, selections, sortings, widths and menus. The fixture adds a second record, "Bob",
 * sets the table 2600 wide and waits for its window to become active before each test. Cell menus
 * go through setMenuRunner, where a test reads the titles and triggers an action, and TearDown
 * clears the runner.
 */
#include "FormFixture.h"
#include "TestSupport.h"

#include "FieldType.h"
#include "FieldValue.h"
#include "PictureFieldEditor.h"
#include "RecordCellDelegate.h"
#include "RecordTableCellActions.h"
#include "RecordTableModel.h"
#include "RecordTablePrintPreferences.h"
#include "Settings.h"
#include "SettingsKeys.h"
#include "TableViewClickManager.h"
#include "UseRecordListViewController.h"

#include <QApplication>
#include <QClipboard>
#include <QFile>
#include <QHeaderView>
#include <QHelpEvent>
#include <QImage>
#include <QLineEdit>
#include <QMenu>
#include <QSignalSpy>
#include <QTest>
#include <QToolTip>

using formtest::FormTest;
using formtest::StoreListOwner;

namespace {

// The table of a bundle with two records in a shown window.
class RecordTableViewTest : public FormTest {
protected:
    void SetUp() override
    {
        FormTest::SetUp();
        // Bob is added and the data reloaded before the controller takes it, so the table starts
        // with two rows: Ada and Bob.
        secondId =
            db.records().addRecordToDb(storetest::recordFor(db, {{mainId, QStringLiteral("Bob")}}));
        ASSERT_GT(secondId, 0);
        ASSERT_TRUE(db.records().loadDbData());
        owner = std::make_unique<StoreListOwner>(db, modelPointer);
        list = std::make_unique<UseRecordListViewController>(owner.get());
        // The owner was given modelPointer before this assignment, which points it at the
        // controller's model.
        modelPointer = list->model();
        modelPointer->setUndoStack(&undoStack);
        // Turns on the Created and Edited columns.
        list->setShowCreatedEditedDateFields(true);
        list->setDbStructure(db.structure().dbStructure());
        list->setDbArray(db.records().dbData());
        list->table()->resize(2600, 400);
        list->table()->show();
        list->table()->activateWindow();
        // Clicks and key focus reach the table only once its window is active.
        ASSERT_TRUE(QTest::qWaitForWindowActive(list->table(), testsupport::scaled(5000)));
    }
    void TearDown() override
    {
        // The menu runner is set through the class, so it is cleared here. Otherwise a lambda that
        // captures one test's locals would stay set for the next test. The controller is reset
        // before the owner it was built with.
        UseRecordListViewController::setMenuRunner(nullptr);
        list.reset();
        owner.reset();
        FormTest::TearDown();
    }
    int columnOf(qint64 fieldId) const
    {
        const auto& columns = list->model()->columns();
        for (int c = 0; c < columns.size(); ++c)
            if (columns[c].fieldId == fieldId)
                return c;
        return -1;
    }
    QRect cell(int row, qint64 fieldId) const
    {
        // The cell's rect in viewport coordinates, used as the target of clicks.
        return list->table()->visualRect(list->model()->index(row, columnOf(fieldId)));
    }
    QLineEdit* openLineEdit() const
    {
        // The open editor is taken from the focus widget; null when focus is not on a line edit.
        return qobject_cast<QLineEdit*>(QApplication::focusWidget());
    }
    bool editing() const { return list->table()->isEditing(); }

    qint64 secondId = 0;
    std::unique_ptr<StoreListOwner> owner;
    std::unique_ptr<UseRecordListViewController> list;
    RecordTableModel* modelPointer = nullptr;
};

} // namespace

TEST_F(RecordTableViewTest, tabMovesFromCellToCellAndOnToTheNextRow)
{
    list->selectRowIndexes({0});
    // A selection made by the owner is not reported back to it.
    EXPECT_TRUE(owner->selections.isEmpty()); // the owner's own selection is not echoed
    // A click on the text of the Company cell opens its edit field.
    QTest::mouseClick(list->table()->viewport(), Qt::LeftButton, {}, cell(0, smallId).center());
    QLineEdit* field = openLineEdit();
    ASSERT_NE(field, nullptr);
    EXPECT_EQ(field->text(), QStringLiteral("Engines Ltd"));
    field->setText(QStringLiteral("Analytical Co"));
    // Tab commits the edit: the store holds the new text, with one save and one undo step.
    QTest::keyClick(field, Qt::Key_Tab);
    EXPECT_EQ(storedValue(smallId).toString(), QStringLiteral("Analytical Co"));
    EXPECT_EQ(owner->saves, 1);
    EXPECT_EQ(undoStack.count(), 1);
    // The edit moved on to the number, shown in the locale's form; the calculation is passed.
    field = openLineEdit();
    ASSERT_NE(field, nullptr);
    EXPECT_EQ(field->text(), QStringLiteral("2.5"));
    EXPECT_EQ(list->table()->currentIndex().column(), columnOf(numberId));
    // Tab on the unchanged number writes nothing and moves on to number2. Backtab comes back to
    // the number.
    QTest::keyClick(field, Qt::Key_Tab); // unchanged: nothing is written
    EXPECT_EQ(owner->saves, 1);
    EXPECT_EQ(list->table()->currentIndex().column(), columnOf(number2Id));
    QTest::keyClick(openLineEdit(), Qt::Key_Backtab);
    EXPECT_EQ(list->table()->currentIndex().column(), columnOf(numberId));
    list->endEditing();

    // From the last editable cell (the password; the check box is passed over), Tab selects
    // the next row without an edit, and from the last row the first.
    list->editNextColumn(columnOf(linkId), 0);
    EXPECT_EQ(list->table()->currentIndex().column(), columnOf(passwordId));
    ASSERT_NE(openLineEdit(), nullptr);
    // From the last stop, Tab ends the edit and selects row 1, and the owner is told. From row 1,
    // the last row, it goes to row 0.
    QTest::keyClick(openLineEdit(), Qt::Key_Tab);
    EXPECT_FALSE(editing());
    EXPECT_EQ(list->selectedRows(), QList<int>{1});
    EXPECT_EQ(owner->selections.last(), QList<int>{1});
    list->editNextColumn(columnOf(passwordId), 1);
    EXPECT_EQ(list->selectedRows(), QList<int>{0});
    // Shift-Tab before the first cell of the first row stays on the first row.
    list->editPrevColumn(columnOf(mainId), 0);
    EXPECT_EQ(list->selectedRows(), QList<int>{0});
    EXPECT_FALSE(editing());
}

TEST_F(RecordTableViewTest, aProtectedPasswordAsksForTheAccessCode)
{
    // With Protect on, the password's Copy and Show ask the owner for the access code.
    Settings::instance().setValue(SettingsKey::Protect, true);
    QApplication::clipboard()->setText(QStringLiteral("before"));
    QStringList titles;
    QString pick = QStringLiteral("Show");
    UseRecordListViewController::setMenuRunner([&](QMenu& menu, const QPoint&) {
        titles.clear();
        for (QAction* action : menu.actions()) {
            titles.append(action->text());
            if (action->text() == pick) {
                action->trigger();
                // Posted events are sent so that the triggered command runs before the runner
                // returns.
                QCoreApplication::sendPostedEvents(); // a menu's command runs after the menu
            }
        }
    });
    // The password cell's button opens Copy and Show.
    const QRect frame = cell(0, passwordId);
    // A point 18 pixels left of the cell's right edge and 3 above its middle, on the password
    // button.
    const QPoint button(frame.right() - 18, frame.center().y() - 3);
    // With access refused, Show asks once and shows nothing, and Copy asks again and leaves
    // "before" on the clipboard.
    owner->accessCodeAnswer = false;
    QTest::mouseClick(list->table()->viewport(), Qt::LeftButton, {}, button);
    EXPECT_EQ(titles, (QStringList{QStringLiteral("Copy"), QStringLiteral("Show")}));
    EXPECT_EQ(owner->accessCodeQuestions, 1);
    EXPECT_TRUE(owner->shownPasswords.isEmpty());
    pick = QStringLiteral("Copy");
    QTest::mouseClick(list->table()->viewport(), Qt::LeftButton, {}, button);
    EXPECT_EQ(owner->accessCodeQuestions, 2);
    EXPECT_EQ(QApplication::clipboard()->text(), QStringLiteral("before"));

    // With access given, copy and show each ask once more. Hiding does not ask, which makes four
    // questions in all.
    owner->accessCodeAnswer = true;
    list->cellActions()->copyPassword(0, columnOf(passwordId));
    EXPECT_EQ(QApplication::clipboard()->text(), QStringLiteral("secret"));
    list->cellActions()->showPassword(0, columnOf(passwordId), true);
    list->cellActions()->showPassword(0, columnOf(passwordId), false); // hiding never asks
    EXPECT_EQ(owner->accessCodeQuestions, 4);
    EXPECT_EQ(owner->shownPasswords, (QList<StoreListOwner::Shown>{{recordId, passwordId, true},
                                                                   {recordId, passwordId, false}}));
    // The second record has no password: its button does nothing.
    titles.clear();
    const QRect empty = cell(1, passwordId);
    QTest::mouseClick(list->table()->viewport(), Qt::LeftButton, {},
                      QPoint(empty.right() - 18, empty.center().y() - 3));
    EXPECT_TRUE(titles.isEmpty());
    Settings::instance().remove(SettingsKey::Protect);
}

TEST_F(RecordTableViewTest, headerClicksSortAndTheColumnsMenuHidesColumns)
{
    QHeaderView* header = list->table()->horizontalHeader();
    const auto clickHeader = [&](qint64 fieldId) {
        const int section = columnOf(fieldId);
        QTest::mouseClick(
            header->viewport(), Qt::LeftButton, {},
            QPoint(header->sectionViewportPosition(section) + header->sectionSize(section) / 2,
                   header->height() / 2));
    };
    // Two clicks on the number sort ascending and then descending. The picture and password
    // headers make no sorting, so the indicator stays on the number, descending.
    clickHeader(numberId);
    clickHeader(numberId);
    clickHeader(imageId); // pictures do not sort
    clickHeader(passwordId);
    EXPECT_EQ(owner->sortings,
              (QList<std::pair<qint64, bool>>{{numberId, true}, {numberId, false}}));
    EXPECT_EQ(header->sortIndicatorSection(), columnOf(numberId));
    EXPECT_EQ(header->sortIndicatorOrder(), Qt::DescendingOrder);

    // A resize is kept with the field; one below the label's width stops there.
    header->resizeSection(columnOf(smallId), 180);
    EXPECT_EQ(owner->widths.last(), (std::pair<qint64, int>{smallId, 180}));
    EXPECT_EQ(db.structure().fieldDictionaryForID(smallId)->listViewColumn, 180);
    header->resizeSection(columnOf(smallId), 3);
    EXPECT_EQ(header->sectionSize(columnOf(smallId)),
              list->model()->columns()[columnOf(smallId)].minimumWidth);

    QMenu* menu = list->columnsListMenu();
    QAction* company = nullptr;
    for (QAction* action : menu->actions())
        if (action->data().toLongLong() == smallId)
            company = action;
    ASSERT_NE(company, nullptr);
    EXPECT_TRUE(company->isChecked());
    // Hiding keeps the width negated, as −150, and showing again restores 150. The owner is told
    // both ways.
    header->resizeSection(columnOf(smallId), 150);
    company->trigger(); // hide
    EXPECT_EQ(columnOf(smallId), -1);
    EXPECT_EQ(db.structure().fieldDictionaryForID(smallId)->listViewColumn, -150);
    company->trigger(); // show again, at its width
    ASSERT_GE(columnOf(smallId), 0);
    EXPECT_EQ(header->sectionSize(columnOf(smallId)), 150);
    EXPECT_EQ(owner->hiddenColumns,
              (QList<std::pair<qint64, bool>>{{smallId, true}, {smallId, false}}));
}

namespace {

// Whether the arrow drawn where the two pictures differ points up: its widest row of ink lies
// in its lower half. Ink is clearly darker than the header beside the arrow on the same row (the
// header's background is a gradient).
bool arrowPointsUp(const QImage& shown, const QImage& other)
{
    // The box of pixels that differ between the two pictures, which is where the arrow is drawn.
    QRect box;
    for (int y = 0; y < shown.height(); ++y)
        for (int x = 0; x < shown.width(); ++x)
            if (shown.pixel(x, y) != other.pixel(x, y))
                box |= QRect(x, y, 1, 1);
    if (box.isEmpty())
        return false;
    int widestRow = box.top();
    int widest = -1;
    for (int y = box.top(); y <= box.bottom(); ++y) {
        // The background is sampled 3 pixels left of the box on the same row, since the gradient
        // changes from row to row. Ink is any pixel more than 40 grey levels darker.
        const int background = qGray(shown.pixel(std::max(0, box.left() - 3), y));
        int ink = 0;
        for (int x = box.left(); x <= box.right(); ++x)
            ink += qGray(shown.pixel(x, y)) < background - 40;
        if (ink > widest) {
            widest = ink;
            widestRow = y;
        }
    }
    // The widest row below the box's middle means a base at the bottom, so the arrow points up.
    return widestRow > box.center().y();
}

} // namespace

TEST_F(RecordTableViewTest, theHeaderArrowPointsUpForAscendingAsTheToolbarDoes)
{
    QHeaderView* header = list->table()->horizontalHeader();
    const auto picture = [&](bool ascending) {
        list->sortByChanged(numberId, ascending);
        const int section = columnOf(numberId);
        return header
            ->grab(QRect(header->sectionViewportPosition(section), 0, header->sectionSize(section),
                         header->height()))
            .toImage();
    };
    const QImage ascending = picture(true);
    const QImage descending = picture(false);
    ASSERT_EQ(ascending.size(), descending.size());
    // Each picture is judged against the other, so the descending one must not point up.
    EXPECT_TRUE(arrowPointsUp(ascending, descending));
    EXPECT_FALSE(arrowPointsUp(descending, ascending));
}

TEST_F(RecordTableViewTest, rightClickBelowTheRowsKeepsTheSelection)
{
    list->selectRowIndexes({1});
    // A point two row heights below the top of row 1, the last row, under the rows.
    const int below = list->table()->rowViewportPosition(1) + 2 * CellGeometry::kRowHeight;
    QTest::mouseClick(list->table()->viewport(), Qt::RightButton, {}, QPoint(40, below));
    EXPECT_EQ(list->selectedRows(), QList<int>{1});
    // The owner's menu gets -1, a menu for no row, and the selection stays.
    EXPECT_EQ(owner->menuRows, QList<int>{-1});
    // On an unselected row it selects that row alone first.
    QTest::mouseClick(list->table()->viewport(), Qt::RightButton, {}, cell(0, mainId).center());
    EXPECT_EQ(list->selectedRows(), QList<int>{0});
    EXPECT_EQ(owner->menuRows.last(), 0);
    // The Delete key asks the owner to delete the selected row, row 0.
    QTest::keyClick(list->table(), Qt::Key_Delete);
    EXPECT_EQ(owner->deletions, QList<QList<int>>{QList<int>{0}});
}

TEST_F(RecordTableViewTest, dateButtonsAndPictureMenus)
{
    ASSERT_TRUE(list->model()->setData(list->model()->index(0, columnOf(dateId)),
                                       QDateTime::fromSecsSinceEpoch(1700000000)));
    const QRectF frame(cell(0, dateId));
    // A click on Clear empties the stored date.
    QTest::mouseClick(list->table()->viewport(), Qt::LeftButton, {},
                      CellGeometry::clearRect(frame, true).center().toPoint());
    EXPECT_TRUE(storedValue(dateId).toString().isEmpty());
    // An empty cell draws no Now button, and a click where it would be sets nothing.
    QTest::mouseClick(list->table()->viewport(), Qt::LeftButton, {},
                      CellGeometry::nowRect(frame).center().toPoint());
    EXPECT_TRUE(storedValue(dateId).toString().isEmpty());
    // The edit a click may have opened is closed before the picture cell is clicked.
    list->endEditing();

    // A picture cell without a picture opens the file panel; a file without a picture
    // changes nothing.
    const QString notAPicture = dir->filePath(QStringLiteral("notes.jpg"));
    QFile file(notAPicture);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("not a picture");
    file.close();
    // The override returns this path instead of opening a file panel, and imageFileRead reports
    // later whether a picture was read. Here it reports false and the stored value stays 0.
    PictureFieldEditor::setFileChooserOverride([&] { return notAPicture; });
    QSignalSpy read(list->cellActions(), &RecordTableCellActions::imageFileRead);
    QTest::mouseClick(list->table()->viewport(), Qt::LeftButton, {}, cell(0, imageId).center());
    ASSERT_TRUE(read.wait(testsupport::scaled(20000)));
    EXPECT_FALSE(read.takeFirst().first().toBool());
    EXPECT_EQ(storedValue(imageId).toLongLong(), 0);
    QImage photo(900, 600, QImage::Format_RGB32);
    photo.fill(Qt::darkGreen);
    const QString photoPath = dir->filePath(QStringLiteral("photo.png"));
    ASSERT_TRUE(photo.save(photoPath));
    PictureFieldEditor::setFileChooserOverride([&] { return photoPath; });
    QTest::mouseClick(list->table()->viewport(), Qt::LeftButton, {}, cell(0, imageId).center());
    // The override is cleared after the click, since the file is chosen at the click; the read
    // still finishes later.
    PictureFieldEditor::setFileChooserOverride(nullptr);
    ASSERT_TRUE(read.wait(testsupport::scaled(20000)));
    EXPECT_TRUE(read.takeFirst().first().toBool());
    const qint64 imageFile = storedValue(imageId).toLongLong();
    ASSERT_GT(imageFile, 0);
    // The stored id is above 0, and a file with the "_FR" suffix is kept beside the picture.
    EXPECT_TRUE(QFile::exists(db.imagePath(imageFile) + QStringLiteral("_FR")));
    // With a picture the cell offers Open, Change and Delete.
    QStringList titles;
    // Collects the titles of all items except separators and triggers Delete Image, which sets the
    // stored value back to 0.
    UseRecordListViewController::setMenuRunner([&](QMenu& menu, const QPoint&) {
        for (QAction* action : menu.actions()) {
            if (!action->isSeparator())
                titles.append(action->text());
            if (action->text() == QStringLiteral("Delete Image")) {
                action->trigger();
                QCoreApplication::sendPostedEvents(); // a menu's command runs after the menu
            }
        }
    });
    QTest::mouseClick(list->table()->viewport(), Qt::LeftButton, {}, cell(0, imageId).center());
    EXPECT_EQ(titles, (QStringList{QStringLiteral("Open Image"), QStringLiteral("Change Image"),
                                   QStringLiteral("Delete Image")}));
    EXPECT_EQ(storedValue(imageId).toLongLong(), 0);
}

TEST_F(RecordTableViewTest, printOptionsAreRememberedAndTheMailPdfIsWritten)
{
    RecordTablePrinter::Options options;
    options.fitToPage = false;
    options.fullSizeImages = true;
    // The two options written are read back. includePageNumber keeps its default of true, and the
    // setting is a map of four entries.
    RecordTablePrintPreferences::write(options);
    const RecordTablePrinter::Options back = RecordTablePrintPreferences::read();
    EXPECT_FALSE(back.fitToPage);
    EXPECT_TRUE(back.fullSizeImages);
    EXPECT_TRUE(back.includePageNumber);
    EXPECT_EQ(Settings::instance().mapValue(SettingsKey::PrintPrefsTableView).size(), 4);
    const QString pdf = dir->filePath(QStringLiteral("list.pdf"));
    EXPECT_TRUE(list->writePdf(pdf, back));
    QFile written(pdf);
    ASSERT_TRUE(written.open(QIODevice::ReadOnly));
    const QByteArray bytes = written.readAll();
    EXPECT_TRUE(bytes.startsWith("%PDF"));
    // A PDF cannot be written into a folder that does not exist, so writePdf returns false.
    EXPECT_FALSE(list->writePdf(dir->filePath(QStringLiteral("no/such/folder/list.pdf")), back));
}

// A row is one line of text unless it shows a picture, row by row, and only the rows in view
// are looked at: a long list is never measured as a whole.
TEST_F(RecordTableViewTest, onlyRowsWithAPictureAreTallAndOnlyThoseInViewAreMeasured)
{
    constexpr int kRows = 3000;
    constexpr int kPictureRow = 2000; // of the added ones, after Ada and Bob
    const QImage photo = storetest::testPicture(40, 30, Qt::blue);
    for (int i = 0; i < kRows; ++i) {
        QHash<qint64, QVariant> values{
            {mainId, QStringLiteral("Row %1").arg(i, 5, 10, QLatin1Char('0'))}};
        if (i == kPictureRow || i == 1)
            values.insert(imageId, FieldValue::pictureValue(photo));
        ASSERT_GT(db.records().addRecordToDb(storetest::recordFor(db, values)), 0);
    }
    ASSERT_TRUE(db.records().loadDbData());
    list->setDbArray(db.records().dbData());
    QTableView* table = list->table();
    QHeaderView* rows = table->verticalHeader();
    const int line = rows->defaultSectionSize();
    // Row heights are checked against the default line, so the line must be shorter than a picture
    // row.
    ASSERT_LT(line, CellGeometry::kRowHeight);
    const auto rowOf = [&](const QString& name) {
        for (int r = 0; r < list->model()->rowCount(); ++r)
            if (list->model()->recordAt(r)->value(mainId).toString() == name)
                return r;
        return -1;
    };
    const int near = rowOf(QStringLiteral("Row 00001"));
    const int far = rowOf(QStringLiteral("Row 02000"));
    ASSERT_GE(near, 0);
    ASSERT_GT(far, 100);
    table->scrollToTop();
    QCoreApplication::processEvents();
    EXPECT_EQ(rows->sectionSize(near), CellGeometry::kRowHeight);
    // At the top, the picture row in view is tall and its neighbour without a picture keeps the
    // default line.
    EXPECT_EQ(rows->sectionSize(rowOf(QStringLiteral("Row 00000"))), line);
    // Out of view, the far picture row has not been looked at yet.
    EXPECT_EQ(rows->sectionSize(far), line);
    table->scrollTo(list->model()->index(far, 0), QAbstractItemView::PositionAtCenter);
    QCoreApplication::processEvents();
    // Once in view, the far picture row is tall and the row after it is not. In the end exactly
    // two rows are tall, the two with pictures.
    EXPECT_EQ(rows->sectionSize(far), CellGeometry::kRowHeight);
    EXPECT_EQ(rows->sectionSize(far + 1), line);
    int tall = 0;
    for (int r = 0; r < list->model()->rowCount(); ++r)
        tall += rows->sectionSize(r) != line ? 1 : 0;
    EXPECT_EQ(tall, 2);
}

// A cell that shows its text cut gives the whole text as its tooltip; a whole one gives none,
// nor does a password.
TEST_F(RecordTableViewTest, aCutCellShowsItsWholeTextAsATooltip)
{
    const QString longName = QStringLiteral("Analytical Engines and Difference Machines of London");
    ASSERT_TRUE(list->model()->setData(list->model()->index(0, columnOf(smallId)), longName));
    // At 90 wide the long company name is cut, while "Ada" in the main column fits.
    list->table()->horizontalHeader()->resizeSection(columnOf(smallId), 90);
    QCoreApplication::processEvents();
    auto* cells = qobject_cast<RecordCellDelegate*>(list->table()->itemDelegate());
    ASSERT_NE(cells, nullptr);
    const auto cutText = [&](int row, qint64 field) {
        QStyleOptionViewItem option;
        option.initFrom(list->table()->viewport());
        option.font = list->table()->font();
        option.rect = cell(row, field);
        // The option is built as the view builds it, so cutText measures the text the way paint
        // draws it.
        return cells->cutText(option, list->model()->index(row, columnOf(field)));
    };
    EXPECT_EQ(cutText(0, smallId), longName);
    EXPECT_EQ(cutText(0, mainId), QString()); // "Ada" fits
    list->table()->horizontalHeader()->resizeSection(columnOf(passwordId), 20);
    // A password gives no text even when its column is only 20 wide.
    EXPECT_EQ(cutText(0, passwordId), QString());
    // Over the table, the help event shows it.
    const QRect rect = cell(0, smallId);
    // A tooltip help event at the cell's middle, sent to the viewport, shows the whole name.
    QHelpEvent help(QEvent::ToolTip, rect.center(),
                    list->table()->viewport()->mapToGlobal(rect.center()));
    QApplication::sendEvent(list->table()->viewport(), &help);
    EXPECT_EQ(QToolTip::text(), longName);
}
