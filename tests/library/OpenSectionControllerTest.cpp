/*
 * Drives the library controller end to end under Google Test: each test builds bundles in a fresh
 * databases folder, starts an OpenSectionController hosted by a plain QWidget, then checks the
 * listed tiles, stored settings, files on disk and the database windows it opens. The Library
 * fixture clears persisted keys and recorded alerts before each test. After each test it waits for
 * loads, drops the model tester and then the controller, and flushes deferred deletions until no
 * DBWindow is left. start() must run before any helper that dereferences controller. LibraryMenu
 * reuses the same fixture to check menu validation from a table of cases.
 */
#include "OpenSectionController.h"
#include "DBList.h"
#include "DBListModel.h"
#include "LibraryTestSupport.h"
#include "LibraryWindows.h"
#include "MenuCommandTag.h"
#include "OpenSectionMenuCommands.h"
#include "TestSupport.h"

#include "Alert.h"
#include "DBManager.h"
#include "DBWindow.h"
#include "DBWindowInfo.h"
#include "DBWindowManager.h"
#include "FolderPaths.h"
#include "NavigationController.h"
#include "NotificationCenter.h"
#include "Settings.h"
#include "SyncBaseFiles.h"
#include "TemplateChooser.h"

#include <QAbstractButton>
#include <QAbstractItemModelTester>
#include <QContextMenuEvent>
#include <QDialog>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QMenu>
#include <QScreen>
#include <QSlider>
#include <QTest>
#include <QThread>
#include <QToolButton>

#include <QAction>
#include <QApplication>

#include <gtest/gtest.h>

#include <thread>

using namespace librarytest;

namespace {

// Shared setup for every library test; the helpers below read through controller, so they are only
// usable after start().
class Library : public ::testing::Test {
protected:
    void SetUp() override
    {
        folder = freshDatabasesFolder();
        // Sort order, slider size and saved window records persist across runs, so they are
        // removed to keep one test's values from steering the next.
        for (const char* key : {"Sorting", "DBListViewSize", "DBsWindowInfo"})
            Settings::instance().remove(key);
        // Tests count Alert::TestHook::shown() from zero, so the hook is reset per test.
        Alert::TestHook::reset();
        // With no animation, pushes and pops on the navigation stack take effect at once, which
        // the escape tests rely on when they read topView() right after.
        NavigationController::setAnimationDuration(0);
        window = std::make_unique<QWidget>();
        window->resize(900, 600);
    }

    void TearDown() override
    {
        // Loads still running would otherwise outlive the managers destroyed below.
        waitForLoads();
        // The tester watches the controller's model, so it is dropped before the controller that
        // owns that model.
        tester.reset();
        controller.reset(); // its windows go with it
        // A closed window's manager goes later, and its window after it.
        EXPECT_TRUE(testsupport::waitUntil([] {
            // Managers and windows are released with deleteLater, so deferred deletions are
            // delivered on each poll until no DBWindow remains.
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
            return DBWindow::allWindows().isEmpty();
        }));
    }

    // Builds the controller on the host widget, attaches a model tester, and shows the host so
    // that key events and geometry reach an exposed window.
    OpenSectionController& start()
    {
        controller = std::make_unique<OpenSectionController>(window.get(), nullptr);
        // Fatal mode aborts the test at the first model consistency violation instead of only
        // logging it.
        tester = std::make_unique<QAbstractItemModelTester>(
            controller->model(), QAbstractItemModelTester::FailureReportingMode::Fatal);
        window->show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(window.get(), testsupport::scaled(5000)));
        return *controller;
    }

    QStringList listed() const { return controller->databasesList(); }
    DBEntry* entry(const QString& name) const { return controller->entryNamed(name); }
    // Row of the first selected tile, as the grid reports it.
    int selectedRow() const { return controller->dbList()->firstSelectedRow(); }
    // Until every open window has finished loading, on the main thread as well.
    void waitForLoads() const
    {
        // Done only when no worker load is counted and every entry that has a manager is either
        // loaded or failed, so a broken bundle cannot hang the wait.
        EXPECT_TRUE(testsupport::waitUntil(
            [this] {
                if (DBWindowManager::runningLoads() != 0)
                    return false;
                // Before start() the controller is null and an empty list is walked, so only the
                // worker count matters then.
                for (const auto& e : controller ? controller->library().entries()
                                                : QList<LibraryList::EntryPtr>()) {
                    if (e->manager && !e->manager->isLoaded() && !e->manager->loadFailed())
                        return false;
                }
                return true;
            },
            10000));
    }

    // Path from freshDatabasesFolder(); every bundle a test makes goes here.
    QString folder;
    std::unique_ptr<QWidget> window;
    // Null until start(); TearDown resets it, and its database windows go with it.
    std::unique_ptr<OpenSectionController> controller;
    // Recreated in each start() for the new controller's model.
    std::unique_ptr<QAbstractItemModelTester> tester;
};

} // namespace

// Listing keeps only bundles with the exact lowercase extension, orders them by edit time, and
// removes everything else found in the folder.
TEST_F(Library, listsBundlesByEditTimeAndDeletesForeignEntriesAndTempLeftovers)
{
    // Created at 1000 and edited at 3000, as the checks below read back.
    makeBundle(folder, "Alpha.cardexo", 1000, 3000);
    // An edit time of 0 is read as never edited and stored as -1, which sorts ahead of every real
    // time.
    makeBundle(folder, "Beta.cardexo", 1000, 0); // never edited
    makeBundle(folder, "Gamma.cardexo", 1000, 2000);
    // The uppercase extension does not count as a bundle, so this folder is removed and never
    // listed.
    makeBundle(folder, "Old.CARDEXO");
    makeBundle(folder, "Alpha.cardexo_temp");
    makeFolder(folder, "Alpha.cardexo_temp2/images");
    makeFile(folder, ".DS_Store");
    makeFolder(folder, "Notes");

    start();
    // Ascending edit time: Beta at -1, then Gamma at 2000, then Alpha at 3000.
    EXPECT_EQ(listed(), (QStringList{"Beta.cardexo", "Gamma.cardexo", "Alpha.cardexo"}));
    // Temp leftovers, the stray file, the plain folder and the uppercase bundle are all gone from
    // disk.
    EXPECT_EQ(folderEntries(folder),
              (QStringList{"Alpha.cardexo", "Beta.cardexo", "Gamma.cardexo"}));
    EXPECT_DOUBLE_EQ(entry("Beta.cardexo")->edited, -1);
    EXPECT_DOUBLE_EQ(entry("Alpha.cardexo")->edited, 3000);
    EXPECT_DOUBLE_EQ(entry("Alpha.cardexo")->created, 1000);
    EXPECT_EQ(controller->model()->rowCount(), 3);
    // Row 0 is Beta, which was never edited, so it has no date line; row 2 is Alpha, which has
    // one.
    EXPECT_TRUE(controller->model()->index(0).data(DBListModel::DateLineRole).toString().isEmpty());
    EXPECT_FALSE(
        controller->model()->index(2).data(DBListModel::DateLineRole).toString().isEmpty());
}

// With no tiles nothing can be acted on, and the tile size starts at the slider's lowest value.
TEST_F(Library, emptyLibraryHasADisabledActionButtonAndTheSliderAtItsMinimum)
{
    start();
    EXPECT_EQ(controller->model()->rowCount(), 0);
    EXPECT_FALSE(controller->actionButton()->isEnabled());
    EXPECT_EQ(controller->slider()->value(), controller->slider()->minimum());
    // The test expects slider value 100 to give a 291 by 261 grid cell.
    controller->slider()->setValue(100);
    EXPECT_EQ(controller->dbList()->gridSize(), QSize(291, 261));
}

// The stored "Sorting" value is the logical not of the segment index: segment 1 stores 0 and
// segment 0 stores 1.
TEST_F(Library, sortOrderShowsAndStoresTheLogicalNotOfTheSegment)
{
    makeBundle(folder, "banana.cardexo", 1000, 100);
    makeBundle(folder, "Apple.cardexo", 1000, 200);
    // A stored 2 also works as a seed, because the logical not of 2 is 0, which selects segment 0.
    Settings::instance().setValue("Sorting", 2); // the first run's seed
    start();
    EXPECT_EQ(controller->sortSegment(), 0);
    // Segment 0 orders by edit time, so banana at 100 comes before Apple at 200.
    EXPECT_EQ(listed(), (QStringList{"banana.cardexo", "Apple.cardexo"}));

    controller->dbList()->selectOnly(0); // banana
    // Segment 1 orders by name, and clicking it stores the logical not of 1, which is 0.
    controller->sortButton(1)->click();
    EXPECT_EQ(Settings::instance().intValue("Sorting"), 0);
    EXPECT_EQ(listed(), (QStringList{"Apple.cardexo", "banana.cardexo"}));
    // banana moves from row 0 to row 1, and the selection moves with it instead of staying on row
    // 0.
    EXPECT_EQ(selectedRow(), 1); // the selection follows its tile

    controller->sortButton(0)->click();
    EXPECT_EQ(Settings::instance().intValue("Sorting"), 1);
    EXPECT_EQ(listed(), (QStringList{"banana.cardexo", "Apple.cardexo"}));
}

// Default order is by edit time, so rows 0 to 3 are Books, Contacts, cooking and Xylophones.
TEST_F(Library, typingTheStartOfANameSelectsTheFirstMatchingTile)
{
    makeBundle(folder, "Books.cardexo", 1000, 100);
    makeBundle(folder, "Contacts.cardexo", 1000, 200);
    makeBundle(folder, "cooking.cardexo", 1000, 300);
    makeBundle(folder, "Xylophones.cardexo", 1000, 400);
    start();
    DBList* grid = controller->dbList();
    grid->setFocus();

    // "co" first matches Contacts at row 1; the wait allows for the keys being handled through the
    // event loop.
    QTest::keyClicks(grid, "co");
    EXPECT_TRUE(testsupport::waitUntil([&] { return selectedRow() == 1; }));
    EXPECT_EQ(controller->typeAhead().searchText(), "co");

    // Nothing matches: the selection stays.
    QTest::keyClicks(grid, "q");
    QTest::qWait(50);
    EXPECT_EQ(selectedRow(), 1);

    // After the burst's second, a key starts a new text.
    controller->collectionViewSearchTimeout();
    QTest::keyClicks(grid, "x");
    // Lowercase "x" selects Xylophones at row 3, so the match ignores letter case.
    EXPECT_TRUE(testsupport::waitUntil([&] { return selectedRow() == 3; }));
    EXPECT_EQ(controller->typeAhead().searchText(), "x");
}

// A date written by a short-lived manager on another thread must update the entry, fire the model
// signal on the main thread, and re-sort the list.
TEST_F(Library, anEditTimeStampedOnAWorkerThreadReachesTheTileOnTheMainThread)
{
    const QString early = makeBundle(folder, "Early.cardexo", 1000, 100);
    makeBundle(folder, "Late.cardexo", 1000, 500);
    start();
    ASSERT_EQ(listed(), (QStringList{"Early.cardexo", "Late.cardexo"}));

    QThread* changedOn = nullptr;
    // A direct connection runs the lambda on the emitting thread, so changedOn records which
    // thread sent dataChanged.
    QObject::connect(
        controller->model(), &QAbstractItemModel::dataChanged, controller.get(),
        [&] { changedOn = QThread::currentThread(); }, Qt::DirectConnection);
    std::thread worker([early] {
        DBManager db; // short-lived: gone before the main thread applies the change
        ASSERT_TRUE(db.openDBLazy(early));
        // 900 is later than Late's 500, so Early must move to the end once the change arrives.
        EXPECT_TRUE(db.datesAndIcon().setEditDate(QDateTime::fromSecsSinceEpoch(900)));
    });
    // Joining first makes sure the change has been posted before the main thread starts polling
    // for it.
    worker.join();

    EXPECT_TRUE(testsupport::waitUntil([&] { return entry("Early.cardexo")->edited == 900; }));
    // The change reaches the model on the application thread even though it was stamped on the
    // worker.
    EXPECT_EQ(changedOn, QCoreApplication::instance()->thread());
    EXPECT_EQ(listed(), (QStringList{"Late.cardexo", "Early.cardexo"})); // re-sorted
}

// Opening hides the library window; a second open of the same entry reuses its manager and window
// and hides the library again.
TEST_F(Library, openingTwiceBringsTheOpenWindowForwardAndHidesTheLibrary)
{
    makeBundle(folder, "Books.cardexo");
    start();
    DBEntry* books = entry("Books.cardexo");
    controller->openDB(books);
    ASSERT_TRUE(books->isOpen());
    // Kept to check that the second open does not make a new manager.
    DBWindowManager* first = books->manager;
    EXPECT_FALSE(window->isVisible());
    EXPECT_TRUE(controller->hasDBsOpened());

    // Shown again so the second open can be seen to hide it once more.
    window->show();
    controller->openDB(books);
    EXPECT_EQ(books->manager, first);
    EXPECT_EQ(DBWindow::allWindows().size(), 1);
    EXPECT_FALSE(window->isVisible());
    waitForLoads();
}

// Window records are maps with "n" for the bundle name, "f" for the stored frame and "s" for the
// section; they are rewritten at quit and consumed at the next open.
TEST_F(Library, windowStatesAreWrittenAtQuitInTheirOrderAndAppliedAtTheNextOpen)
{
    makeBundle(folder, "A.cardexo", 1000, 100);
    makeBundle(folder, "B.cardexo", 1000, 200);
    makeBundle(folder, "C.cardexo", 1000, 300);
    // A record for a closed database; it must survive quit and apply when C is opened.
    const QVariantMap closedC{{"n", "C.cardexo"}, {"f", "{{40, 30}, {980, 560}}"}, {"s", 0}};
    // A record for a bundle that no longer exists; it is dropped when the list is rewritten.
    const QVariantMap gone{{"n", "Gone.cardexo"}, {"f", "{{0, 0}, {1000, 600}}"}, {"s", 0}};
    Settings::instance().setValue("DBsWindowInfo", QVariantList{gone, closedC});
    start();

    // B is opened before A to show that the saved order follows the library, not the order of
    // opening.
    controller->openDB(entry("B.cardexo"));
    controller->openDB(entry("A.cardexo"));
    waitForLoads();
    // The record height is 54 less than the window height in these tests: 654 is saved as 600.
    entry("B.cardexo")->manager->window()->setGeometry(20, 10, 1000, 654);
    // The slider value is saved under "DBListViewSize" at quit.
    controller->slider()->setValue(80);
    controller->programEnding();

    const QVariantList saved = Settings::instance().listValue("DBsWindowInfo");
    QStringList names;
    for (const QVariant& v : saved)
        names.append(v.toMap().value("n").toString());
    // Closed databases first, then the open ones in library order (A before B by edit time).
    EXPECT_EQ(names, (QStringList{"C.cardexo", "A.cardexo", "B.cardexo"}));
    // Index 2 is B, the last open database in library order.
    EXPECT_EQ(saved[2].toMap().value("f").toString(), "{{20, 10}, {1000, 600}}");
    EXPECT_DOUBLE_EQ(Settings::instance().doubleValue("DBListViewSize"), 80);

    // The next open of C takes its record.
    controller->openDB(entry("C.cardexo"));
    waitForLoads();
    // The stored 980 by 560 frame comes back as a 980 by 614 window, the same 54 offset in
    // reverse.
    expectFrameBack(entry("C.cardexo")->manager->window(), QRect(40, 30, 980, 614));
}

// Closing a database window stores its frame and marks its entry closed without a call to quit.
TEST_F(Library, aWindowClosedSavesItsStateAndTheEntryBecomesClosed)
{
    makeBundle(folder, "A.cardexo");
    start();
    DBEntry* a = entry("A.cardexo");
    controller->openDB(a);
    waitForLoads();
    a->manager->window()->setGeometry(50, 60, 1000, 700);
    a->manager->window()->close();
    EXPECT_FALSE(a->isOpen());
    EXPECT_FALSE(controller->hasDBsOpened());
    const auto record = Settings::instance().listValue("DBsWindowInfo").value(0).toMap();
    EXPECT_EQ(record.value("n").toString(), "A.cardexo");
    // A 1000 by 700 window is stored with height 646, again 54 less.
    EXPECT_EQ(record.value("f").toString(), "{{50, 60}, {1000, 646}}");
}

// A stored frame lying outside every screen is moved so its top-left corner is on the primary
// screen.
TEST_F(Library, aStoredFrameOffEveryScreenOpensOnScreen)
{
    makeBundle(folder, "A.cardexo");
    Settings::instance().setValue(
        "DBsWindowInfo", QVariantList{QVariantMap{
                             {"n", "A.cardexo"}, {"f", "{{9000, 7000}, {980, 560}}"}, {"s", 0}}});
    start();
    controller->openDB(entry("A.cardexo"));
    waitForLoads();
    const QRect frame = entry("A.cardexo")->manager->window()->geometry();
    // The height is taken from the record, 560 plus 54, even though the position is not.
    EXPECT_EQ(frame.height(), 614);
    const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
    EXPECT_TRUE(screen.contains(frame.topLeft())) << frame.x() << "," << frame.y();
}

// Every export holds its own lock, and the database can be opened only once each exporter has
// ended.
TEST_F(Library, aLockedDatabaseIsRefusedUntilTheExportThatLockedItEnds)
{
    makeBundle(folder, "Books.cardexo");
    start();
    DBEntry* books = entry("Books.cardexo");
    int exportA = 0;
    int exportB = 0;
    // The addresses of exportA and exportB identify the two exporters; the same addresses must be
    // passed when each export ends.
    controller->lockForExport(books, &exportA);
    controller->lockForExport(books, &exportB);

    // A locked open shows one alert, leaves the entry closed and keeps the library visible.
    controller->openDB(books);
    ASSERT_EQ(Alert::TestHook::shown().size(), 1);
    EXPECT_EQ(Alert::TestHook::shown()[0].informativeText,
              "“Books” database cannot be opened because is in use by another process.");
    EXPECT_FALSE(books->isOpen());
    EXPECT_TRUE(window->isVisible());

    // Ending one export does not release the lock while the other still holds it.
    controller->dropboxControllerExportDidEnd(&exportA);
    controller->openDB(books);
    EXPECT_FALSE(books->isOpen()); // export B still uploads it

    controller->dropboxControllerExportDidEnd(&exportB);
    controller->openDB(books);
    EXPECT_TRUE(books->isOpen());
    waitForLoads();
}

// Reopening from saved state takes a bare name without the extension, ignores names the library
// does not hold, and applies the stored frame and section.
TEST_F(Library, reopeningByNameFromSavedStateTakesItsRecordAndIgnoresUnknownNames)
{
    makeBundle(folder, "Notes.cardexo");
    Settings::instance().setValue(
        "DBsWindowInfo", QVariantList{QVariantMap{
                             {"n", "Notes.cardexo"}, {"f", "{{10, 20}, {950, 530}}"}, {"s", 1}}});
    start();
    controller->openDBNameFromSavedState("Gone");
    EXPECT_FALSE(controller->hasDBsOpened());
    // "Notes" is matched to the Notes.cardexo entry, and its record is used.
    controller->openDBNameFromSavedState("Notes");
    DBEntry* notes = entry("Notes.cardexo");
    ASSERT_TRUE(notes->isOpen());
    EXPECT_TRUE(window->isVisible()); // this path leaves the library shown
    waitForLoads();
    // Stored height 530 becomes a 584-high window, and the record's "s" of 1 becomes the current
    // section.
    expectFrameBack(notes->manager->window(), QRect(10, 20, 950, 584));
    EXPECT_EQ(notes->manager->currentSection(), 1);
}

// closeAllDBs asks every window even after one refuses, and returns false if any refused.
TEST_F(Library, closeAllAsksEveryWindowAndReportsARefusal)
{
    makeBundle(folder, "A.cardexo", 1000, 1);
    makeBundle(folder, "B.cardexo", 1000, 2);
    start();
    controller->openDB(entry("A.cardexo"));
    controller->openDB(entry("B.cardexo"));
    waitForLoads();
    // A window-modal dialog on A's window makes A refuse to close; the dialog is parented to that
    // window and goes with it.
    auto* sheet = new QDialog(entry("A.cardexo")->manager->window());
    sheet->setWindowModality(Qt::WindowModal);
    sheet->open();

    // B still closes even though A refused.
    EXPECT_FALSE(controller->closeAllDBs());
    EXPECT_TRUE(entry("A.cardexo")->isOpen());
    EXPECT_FALSE(entry("B.cardexo")->isOpen());
    sheet->close();
    // With the dialog closed, A closes too and the call succeeds.
    EXPECT_TRUE(controller->closeAllDBs());
    EXPECT_FALSE(controller->hasDBsOpened());
}

// Renaming moves the bundle on disk and re-sorts the list; taken, empty and path-like names are
// refused, and the unchanged name is accepted without moving anything.
TEST_F(Library, renamingMovesTheBundleAndRefusesATakenName)
{
    makeBundle(folder, "Books.cardexo", 1000, 1);
    makeBundle(folder, "Films.cardexo", 1000, 2);
    // Stored 0 is the logical not of segment 1, the name order.
    Settings::instance().setValue("Sorting", 0); // by name
    start();
    DBEntry* books = entry("Books.cardexo");

    EXPECT_TRUE(controller->renameDB(books, "Books")); // unchanged: nothing moves
    // A name already in use shows one alert and is refused.
    EXPECT_FALSE(controller->renameDB(books, "Films"));
    ASSERT_EQ(Alert::TestHook::shown().size(), 1);
    EXPECT_EQ(Alert::TestHook::shown()[0].informativeText, "Database Films already exists.");
    // Neither a name that reaches into another folder nor an empty one is accepted.
    EXPECT_FALSE(controller->renameDB(books, "../Escape"));
    EXPECT_FALSE(controller->renameDB(books, ""));

    // A change of letter case alone is accepted even though it matches the entry's own name
    // ignoring case.
    EXPECT_TRUE(controller->renameDB(books, "books")); // a change of case only
    EXPECT_TRUE(controller->renameDB(books, "Novels"));
    EXPECT_EQ(books->name, "Novels.cardexo");
    EXPECT_EQ(folderEntries(folder), (QStringList{"Films.cardexo", "Novels.cardexo"}));
    // In name order, Films comes before Novels.
    EXPECT_EQ(listed(), (QStringList{"Films.cardexo", "Novels.cardexo"}));
}

// An open database follows a rename: its manager takes the new bundle name and its window title
// shows the name without the extension.
TEST_F(Library, renamingAnOpenDatabaseRenamesItsWindow)
{
    makeBundle(folder, "Books.cardexo");
    start();
    DBEntry* books = entry("Books.cardexo");
    controller->openDB(books);
    waitForLoads();
    EXPECT_TRUE(controller->renameDB(books, "Novels"));
    EXPECT_EQ(books->manager->dbName(), "Novels.cardexo");
    EXPECT_EQ(books->manager->window()->windowTitle(), "Novels");
}

// Delete asks through an alert; answer 1 cancels and answer 0 deletes the bundle and its tile.
TEST_F(Library, deletingAsksFirstAndRemovesBundleAndTile)
{
    makeBundle(folder, "Books.cardexo");
    makeBundle(folder, "Films.cardexo");
    start();
    // Selects by the entry's index in the library, not by a fixed row.
    controller->dbList()->selectOnly(controller->library().indexOfName("Books.cardexo"));
    EXPECT_TRUE(controller->actionButton()->isEnabled());

    Alert::TestHook::pushAnswer(1); // Cancel
    QTest::keyClick(controller->dbList(), Qt::Key_Delete);
    EXPECT_EQ(listed().size(), 2);
    ASSERT_EQ(Alert::TestHook::shown().size(), 1);
    EXPECT_EQ(Alert::TestHook::shown()[0].informativeText,
              "Are you sure you want to delete the database “Books”?");

    Alert::TestHook::pushAnswer(0); // Delete
    QTest::keyClick(controller->dbList(), Qt::Key_Delete);
    EXPECT_EQ(listed(), (QStringList{"Films.cardexo"}));
    EXPECT_EQ(folderEntries(folder), (QStringList{"Films.cardexo"}));
    // With its tile gone, nothing is selected and the action button is disabled again.
    EXPECT_FALSE(controller->actionButton()->isEnabled());

    // With nothing selected, Delete does nothing.
    QTest::keyClick(controller->dbList(), Qt::Key_Delete);
    // No third alert was shown, so the count stays at 2.
    EXPECT_EQ(Alert::TestHook::shown().size(), 2);
}

// What a database held when it last met each other side is kept on this computer under its
// bundle's name: it follows a rename and goes with a deletion.
TEST_F(Library, renamingOrDeletingADatabaseCarriesOrRemovesWhatItsSyncsKept)
{
    makeBundle(folder, "Books.cardexo");
    makeBundle(folder, "Films.cardexo");
    // Writes the side's own name as the file contents so that held() can tell the files apart
    // after they move.
    const auto put = [](const QString& side, const QString& name) {
        const QString path = SyncBaseFiles::pathFor(side, name);
        QDir().mkpath(QFileInfo(path).path());
        QFile file(path);
        // True only when the file opened and at least one byte was written.
        return file.open(QIODevice::WriteOnly) && file.write(side.toUtf8()) > 0;
    };
    const auto held = [](const QString& side, const QString& name) {
        QFile file(SyncBaseFiles::pathFor(side, name));
        // A missing file gives an empty string, so the equality checks fail when nothing moved.
        return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
    };
    // Books has files for two sides; Films has one, which must not be touched by either change.
    ASSERT_TRUE(put("CloudFolder", "Books.cardexo"));
    ASSERT_TRUE(put("10.0.0.7", "Books.cardexo"));
    ASSERT_TRUE(put("CloudFolder", "Films.cardexo"));
    start();

    EXPECT_TRUE(controller->renameDB(entry("Books.cardexo"), "Novels"));
    EXPECT_EQ(held("CloudFolder", "Novels.cardexo"), "CloudFolder");
    EXPECT_EQ(held("10.0.0.7", "Novels.cardexo"), "10.0.0.7");
    // After the move nothing remains under the old name for either side.
    EXPECT_FALSE(QFileInfo::exists(SyncBaseFiles::pathFor("CloudFolder", "Books.cardexo")));
    EXPECT_FALSE(QFileInfo::exists(SyncBaseFiles::pathFor("10.0.0.7", "Books.cardexo")));

    controller->dbList()->selectOnly(controller->library().indexOfName("Novels.cardexo"));
    Alert::TestHook::pushAnswer(0); // Delete
    QTest::keyClick(controller->dbList(), Qt::Key_Delete);
    EXPECT_EQ(listed(), (QStringList{"Films.cardexo"}));
    // Deleting Novels removes its files for both sides, while Films keeps its own.
    EXPECT_FALSE(QFileInfo::exists(SyncBaseFiles::pathFor("CloudFolder", "Novels.cardexo")));
    EXPECT_FALSE(QFileInfo::exists(SyncBaseFiles::pathFor("10.0.0.7", "Novels.cardexo")));
    EXPECT_EQ(held("CloudFolder", "Films.cardexo"), "CloudFolder");
}

// An alert from a tile's menu runs its own loop while the menu's click is still being handled:
// the menu must outlive that loop, or the program frees it twice as the alert closes.
TEST_F(Library, aTileMenuCommandThatAsksKeepsItsMenuUntilTheClickIsHandled)
{
    makeBundle(folder, "Books.cardexo");
    start();
    DBList* tiles = controller->dbList();
    // Two rounds: the second opens a fresh menu after the first one has been deleted, to check
    // that nothing left from round one breaks it.
    for (int round = 0; round < 2; ++round) {
        const QRect r = tiles->visualRect(controller->model()->index(0, 0));
        // A mouse context-menu event at the tile's center, with the global position mapped from
        // the viewport.
        QContextMenuEvent event(QContextMenuEvent::Mouse, r.center(),
                                tiles->viewport()->mapToGlobal(r.center()));
        QApplication::sendEvent(tiles->viewport(), &event);
        // The context menu is found as the active popup widget.
        auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
        ASSERT_NE(menu, nullptr);
        ASSERT_TRUE(QTest::qWaitForWindowExposed(menu, testsupport::scaled(5000)));
        QAction* remove = nullptr;
        // The delete command is found by its label.
        for (QAction* action : menu->actions())
            if (action->text() == QStringLiteral("Delete…"))
                remove = action;
        ASSERT_NE(remove, nullptr);
        // The watcher is the connection's context, so the connection ends with it at the end of
        // each round.
        QObject watcher;
        bool goneUnderAlert = false;
        // Records whether a modal widget, the alert, was active at the moment the menu was
        // destroyed.
        QObject::connect(menu, &QObject::destroyed, &watcher,
                         [&] { goneUnderAlert = QApplication::activeModalWidget() != nullptr; });
        // Cancel leaves Books in the library for the next round.
        Alert::TestHook::pushAnswer(1); // Cancel
        QTest::mouseClick(menu, Qt::LeftButton, {}, menu->actionGeometry(remove).center());
        // The command runs once the menu has returned.
        ASSERT_TRUE(
            testsupport::waitUntil([&] { return Alert::TestHook::shown().size() == round + 1; }));
        EXPECT_FALSE(goneUnderAlert);
        EXPECT_EQ(listed(), QStringList{"Books.cardexo"});
        // Delivers pending deferred deletions so this round's menu is gone before the next round
        // opens another.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
}

// Return opens the selected tile; with no selection it opens nothing.
TEST_F(Library, returnOpensTheSelectedTileAndDoesNothingWithoutOne)
{
    makeBundle(folder, "Books.cardexo");
    start();
    QTest::keyClick(controller->dbList(), Qt::Key_Return);
    EXPECT_FALSE(controller->hasDBsOpened());
    controller->dbList()->selectOnly(0);
    QTest::keyClick(controller->dbList(), Qt::Key_Return);
    EXPECT_TRUE(controller->hasDBsOpened());
    waitForLoads();
}

// An open request that arrives while a tile's name is being edited must be ignored.
TEST_F(Library, doubleClickWhileANameIsEditedDoesNotOpen)
{
    makeBundle(folder, "Books.cardexo");
    start();
    controller->startRename(entry("Books.cardexo"));
    ASSERT_TRUE(controller->dbList()->isEditing());
    // tileOpenRequested is emitted directly for row 0 while the editor is active.
    emit controller->dbList()->tileOpenRequested(0);
    EXPECT_FALSE(controller->hasDBsOpened());
}

// Walks the tile menu and its submenus and expects every command to be enabled for a closed,
// selected database.
TEST_F(Library, menusOfferEveryCommandOfTheTile)
{
    makeBundle(folder, "Books.cardexo");
    start();
    controller->dbList()->selectOnly(0);
    // The test owns the returned menu and deletes it at the end of scope.
    std::unique_ptr<QMenu> menu(controller->menuCommands().tileMenu(entry("Books.cardexo")));
    QStringList enabled;
    QStringList disabled;
    // Recurses into submenus and skips separators, so only leaf commands are collected.
    std::function<void(QMenu*)> walk = [&](QMenu* m) {
        for (QAction* a : m->actions()) {
            if (a->isSeparator())
                continue;
            if (a->menu()) {
                walk(a->menu());
                continue;
            }
            (a->isEnabled() ? enabled : disabled).append(a->text());
        }
    };
    walk(menu.get());
    // The Dropbox exports are there without a link too: they offer the settings then.
    EXPECT_EQ(enabled,
              (QStringList{"Open", "Rename…", "Delete…", "Duplicate", "Change Icon…",
                           "Email As Cardexo File", "Email As CSV File…", "Email This Template",
                           "Export…", "Export As CSV File…", "Add Template to Library", "Export…",
                           "Export As CSV File…", "Export This Template", "Reset to Defaults…"}));
    // On failure the names of the disabled commands are printed.
    EXPECT_TRUE(disabled.isEmpty()) << disabled.join(", ").toStdString();

    // The action button's menu: its title item and the same commands.
    QMenu* action = controller->actionButton()->menu();
    EXPECT_TRUE(action->actions().value(0)->text().isEmpty());
    EXPECT_EQ(action->actions().value(1)->text(), "Rename…");
    EXPECT_EQ(action->actions().last()->text(), "Recover…");
}

// On the bare library, Escape and Return are not handled here, menu actions are allowed, and the
// open view is on top.
TEST_F(Library, escapeAndReturnAreLeftToOthersOnTheLibrary)
{
    start();
    EXPECT_FALSE(controller->manageEscape());
    EXPECT_FALSE(controller->manageReturn());
    EXPECT_TRUE(controller->canPerformMenuActions());
    EXPECT_EQ(controller->navController().topView(), controller->openView());
}

// With no database window in front, switching between databases and record commands are all off.
TEST_F(Library, windowCommandsAreOffWithoutADatabaseWindow)
{
    makeBundle(folder, "Books.cardexo");
    start();
    EXPECT_FALSE(controller->hasFrontMostDB());
    // A bare QAction is enough to receive what validate sets.
    QAction action;
    EXPECT_FALSE(controller->commandTarget()->validate(MenuNextDatabase, action));
    // Record commands are the key window's, never the library's.
    EXPECT_FALSE(controller->commandTarget()->validate(MenuAddRecord, action));
    EXPECT_FALSE(controller->windows().canSwitchBetweenDBs());
    // Performing the command with no window has no effect.
    controller->commandTarget()->perform(MenuNextDatabase); // no window: nothing happens
}

// Tile pictures load after the list is shown; a bundle whose database file is unreadable still
// gets a tile, with unknown dates and the store's default icon.
TEST_F(Library, iconsArriveOnTheirTilesAfterTheListIsShown)
{
    const QString withIcon = makeBundle(folder, "Icon.cardexo", 1000, 1);
    makeBundle(folder, "Plain.cardexo", 1000, 2);
    makeFolder(folder, "Broken.cardexo");
    // A database folder holding a file that is not a database.
    makeFile(folder, "Broken.cardexo/database.db"); // no database at all
    QImage icon(600, 300, QImage::Format_ARGB32);
    icon.fill(Qt::darkGreen);
    {
        DBManager db;
        ASSERT_TRUE(db.openDBLazy(withIcon));
        // The scope closes the manager so the icon is on disk before the library loads it.
        ASSERT_TRUE(db.datesAndIcon().setIcon(icon));
    }
    start();
    // Waits for the background picture loading to finish.
    ASSERT_TRUE(testsupport::waitUntil([&] { return !controller->picturesPending(); }));

    // Kept as small as the tile shows it, proportions kept.
    EXPECT_EQ(entry("Icon.cardexo")->icon.size(), QSize(256, 128));
    EXPECT_TRUE(entry("Plain.cardexo")->icon.isNull()); // the tile draws "databaseIcon"
    DBEntry* broken = entry("Broken.cardexo");
    ASSERT_TRUE(broken);
    EXPECT_DOUBLE_EQ(broken->edited, -1);
    EXPECT_DOUBLE_EQ(broken->created, -1);
    // Matches whatever the store's default icon is, null or not.
    EXPECT_EQ(broken->icon.isNull(),
              DatesAndIconStore::defaultIcon().isNull()); // the store's default
    // Row 0 is Broken, whose -1 edit time sorts first, and its tile still renders a picture.
    EXPECT_FALSE(
        controller->model()->index(0).data(DBListModel::PictureRole).value<QImage>().isNull());
}

// A background color changed and announced from a worker thread updates the tile without changing
// the order.
TEST_F(Library, aBackgroundChangedOnAWorkerReachesTheTileWithoutResorting)
{
    const QString books = makeBundle(folder, "Books.cardexo", 1000, 1);
    makeBundle(folder, "Films.cardexo", 1000, 2);
    {
        DBManager db;
        ASSERT_TRUE(db.openDBLazy(books));
        // Set before start() so the first load reads mode 1.
        ASSERT_TRUE(db.appearance().setBackgroundMode(1));
    }
    start();
    ASSERT_TRUE(testsupport::waitUntil([&] { return !controller->picturesPending(); }));
    DBEntry* entryOfBooks = entry("Books.cardexo");
    EXPECT_EQ(entryOfBooks->backgroundMode, 1);

    // A worker has no idle loop to deliver the store's queued announcement: it posts it itself.
    std::thread worker([books] {
        DBManager db;
        ASSERT_TRUE(db.openDBLazy(books));
        ASSERT_TRUE(db.appearance().setBackgroundColor(QColor(10, 20, 30)));
        NotificationCenter::defaultCenter().post(
            "DBBackgroundChangedNotification", &db,
            {{"DBBackgroundColor", QColor(10, 20, 30)}, {"DBName", "Books.cardexo"}});
    });
    worker.join();
    EXPECT_TRUE(testsupport::waitUntil(
        [&] { return entryOfBooks->backgroundColor == QColor(10, 20, 30); }));
    // Waits for the tile picture to be rebuilt with the new color.
    EXPECT_TRUE(testsupport::waitUntil([&] { return !controller->picturesPending(); }));
    EXPECT_EQ(entryOfBooks->backgroundMode, 1);
    EXPECT_EQ(entryOfBooks->backgroundColor, QColor(10, 20, 30));
    // The order is unchanged, because the background is not a sort key.
    EXPECT_EQ(listed(), (QStringList{"Books.cardexo", "Films.cardexo"}));

    // An announcement for a database the library does not hold is ignored.
    NotificationCenter::defaultCenter().post("DBBackgroundChangedNotification", nullptr,
                                             {{"DBBackgroundMode", 2}, {"DBName", "Gone.cardexo"}});
    // Gives the announcement a chance to be delivered before the count is checked.
    QCoreApplication::processEvents();
    EXPECT_EQ(listed().size(), 2);
}

// A background image is stored as a 192 by 192 copy, and it changes the rendered tile.
TEST_F(Library, aBackgroundPictureIsKeptAsSmallAsTheTileShowsIt)
{
    const QString books = makeBundle(folder, "Books.cardexo", 1000, 1);
    makeBundle(folder, "Plain.cardexo", 1000, 2);
    QImage background(1600, 1200, QImage::Format_RGB32);
    background.fill(QColor(200, 30, 30));
    {
        DBManager db;
        ASSERT_TRUE(db.openDBLazy(books));
        ASSERT_TRUE(db.appearance().setBackgroundImage(background));
        // Mode 2 is the one under which the image is used, as the checks below show.
        ASSERT_TRUE(db.appearance().setBackgroundMode(2));
    }
    start();
    ASSERT_TRUE(testsupport::waitUntil([&] { return !controller->picturesPending(); }));
    DBEntry* b = entry("Books.cardexo");
    EXPECT_EQ(b->backgroundMode, 2);
    EXPECT_EQ(b->backgroundImage.size(), QSize(192, 192));
    EXPECT_TRUE(entry("Plain.cardexo")->backgroundImage.isNull());
    // Books is row 0 with edit time 1, and Plain is row 1 with edit time 2.
    const QImage withPicture =
        controller->model()->index(0).data(DBListModel::PictureRole).value<QImage>();
    const QImage plain =
        controller->model()->index(1).data(DBListModel::PictureRole).value<QImage>();
    EXPECT_NE(withPicture, plain);
    // The picture shows inside the document shape, near its lower left corner.
    const QColor seen =
        withPicture.pixelColor(withPicture.width() / 4, withPicture.height() * 9 / 10);
    EXPECT_GT(seen.red(), 150);
    EXPECT_LT(seen.green(), 80);
}

// Next and previous database switching wraps around the list of open windows.
TEST_F(Library, nextAndPreviousDatabaseWindowsWrapAround)
{
    for (const char* name : {"A.cardexo", "B.cardexo", "C.cardexo"})
        makeBundle(folder, name);
    start();
    for (const char* name : {"A.cardexo", "B.cardexo", "C.cardexo"})
        controller->openDB(entry(name));
    waitForLoads();
    const QList<DBWindow*> windows = DBWindow::allWindows();
    ASSERT_EQ(windows.size(), 3);
    EXPECT_TRUE(controller->windows().canSwitchBetweenDBs());
    auto activate = [](QWidget* w) {
        w->activateWindow();
        // Waits for activation, since activateWindow only requests it.
        return testsupport::waitUntil([w] { return w->isActiveWindow(); });
    };
    ASSERT_TRUE(activate(windows[2]));
    // From the last window, next wraps to the first.
    controller->windows().switchToNextDB();
    EXPECT_TRUE(testsupport::waitUntil([&] { return windows[0]->isActiveWindow(); }));
    // From the first window, previous wraps back to the last.
    controller->windows().switchToPrevDB();
    EXPECT_TRUE(testsupport::waitUntil([&] { return windows[2]->isActiveWindow(); }));
    // Window titles omit the extension, so it is added back to find the entry.
    EXPECT_EQ(controller->keyEntry(), entry(windows[2]->windowTitle() + ".cardexo"));
    EXPECT_TRUE(controller->hasFrontMostDB());
}

// A window-modal dialog on the library window blocks menu actions until it closes.
TEST_F(Library, aSheetOnTheLibraryWindowStopsMenuActions)
{
    start();
    EXPECT_TRUE(controller->canPerformMenuActions());
    auto* sheet = new QDialog(window.get());
    sheet->setWindowModality(Qt::WindowModal);
    sheet->open();
    EXPECT_FALSE(controller->canPerformMenuActions());
    sheet->close();
    // The dialog is deleted here, so no window-modal child stays on the library window.
    delete sheet;
    EXPECT_TRUE(controller->canPerformMenuActions());
}

// A name still being typed in the tile editor is saved when the program ends.
TEST_F(Library, aNameBeingTypedIsCommittedAtQuit)
{
    makeBundle(folder, "Books.cardexo");
    start();
    // The window must be active for the editor to become the focus widget found below.
    window->activateWindow();
    controller->startRename(entry("Books.cardexo"));
    auto* editor = qobject_cast<QLineEdit*>(QApplication::focusWidget());
    ASSERT_TRUE(editor);
    // Replaces the whole old name with the typed text.
    editor->selectAll();
    QTest::keyClicks(editor, "Novels");
    controller->programEnding();
    EXPECT_EQ(folderEntries(folder), (QStringList{"Novels.cardexo"}));
}

namespace {
// The template chooser's two views and what the library asks of them.
struct ChooserViews : TemplateChooser {
    // Keeps the library's navigation stack so cancelPreview can act on it.
    explicit ChooserViews(NavigationController& stack) : stack(stack) {}
    QWidget* chooserView() override { return &grid; }
    QWidget* previewView() override { return &preview; }
    // Records the mode the library asks for, and manageReturn reports it.
    void showTemplatesCreate(bool create) override { createMode = create; }
    // Return is claimed only in create mode.
    bool manageReturn() override { return createMode; }
    // Pops one view off the library's navigation stack.
    void cancelPreview() override { stack.pop(); }
    // Counted so the test can check that reloadDbArray forwards to the chooser exactly once.
    void reloadCustomTemplates() override { ++reloads; }
    // Counted so the test can check that programEnding forwards to the chooser exactly once.
    void programEnding() override { ++quits; }
    NavigationController& stack;
    QWidget grid;
    QWidget preview;
    bool createMode = false;
    int reloads = 0;
    int quits = 0;
};
} // namespace

// Escape walks back from the preview to the chooser to the library; Return is taken on the preview
// only in create mode.
TEST_F(Library, escapeWalksBackFromPreviewToChooserToLibraryAndReturnCreatesOnlyInCreateMode)
{
    start();
    ChooserViews chooser(controller->navController());
    controller->setTemplateChooser(&chooser);
    // Creating a new database pushes the chooser's grid and blocks menu actions while it is shown.
    controller->createNewDB();
    EXPECT_EQ(controller->navController().topView(), &chooser.grid);
    EXPECT_FALSE(controller->manageReturn()); // the chooser itself: not ours
    EXPECT_FALSE(controller->canPerformMenuActions());

    // Pushing the preview onto the stack makes Return go to the chooser, which reports create
    // mode.
    controller->navController().pushView(&chooser.preview);
    EXPECT_TRUE(controller->manageReturn()); // create mode
    EXPECT_TRUE(controller->manageEscape());
    EXPECT_EQ(controller->navController().topView(), &chooser.grid);
    EXPECT_TRUE(controller->manageEscape());
    EXPECT_EQ(controller->navController().topView(), controller->openView());
    // On the library itself, Escape is left to others.
    EXPECT_FALSE(controller->manageEscape());

    // The templates window puts the chooser in manage mode, where Return is not taken.
    controller->showTemplatesWindow();
    controller->navController().pushView(&chooser.preview);
    EXPECT_FALSE(controller->manageReturn()); // manage mode
    // Showing the databases again pops everything back to the single library view.
    controller->showDatabasesWindow();
    EXPECT_EQ(controller->navController().views().size(), 1);
    // A minimized library comes back too.
    controller->libraryWindow()->showMinimized();
    controller->showDatabasesWindow();
    EXPECT_FALSE(controller->libraryWindow()->isMinimized());
    EXPECT_TRUE(controller->libraryWindow()->isVisible());

    controller->reloadDbArray();
    controller->programEnding();
    EXPECT_EQ(chooser.reloads, 1);
    EXPECT_EQ(chooser.quits, 1);
    // The chooser lives on this stack frame, so it is detached before it is destroyed and before
    // TearDown runs.
    controller->setTemplateChooser(nullptr);
}

// Menu commands --------------------------------------------------------------------------------

namespace {
// A menu tag with the validation results expected without a selected tile and with one.
struct LibraryMenuCase {
    const char* name;
    int tag;
    bool withoutSelection;
    bool withSelection;
};

// Lets Google Test print a case by its name instead of its raw bytes.
void PrintTo(const LibraryMenuCase& c, std::ostream* os)
{
    *os << c.name;
}
} // namespace

// The Library fixture with a LibraryMenuCase parameter.
class LibraryMenu : public Library, public ::testing::WithParamInterface<LibraryMenuCase> {};

TEST_P(LibraryMenu, followsTheSelectedTile)
{
    const LibraryMenuCase& c = GetParam();
    makeBundle(folder, "Books.cardexo");
    start();
    // Made active so the library window is the key window while the commands are validated.
    QApplication::setActiveWindow(window.get());
    ASSERT_TRUE(testsupport::waitUntil([this] { return window->isActiveWindow(); }));
    QAction action;
    // Checked once before a tile is selected, then again after one is.
    EXPECT_EQ(controller->commandTarget()->validate(c.tag, action), c.withoutSelection);
    controller->dbList()->selectOnly(controller->library().indexOfName("Books.cardexo"));
    EXPECT_EQ(controller->commandTarget()->validate(c.tag, action), c.withSelection);
}

// Each instance is named by the case's name field, as the lambda at the end returns.
INSTANTIATE_TEST_SUITE_P(
    Table, LibraryMenu,
    ::testing::Values(LibraryMenuCase{"NewDatabase", MenuNewDatabase, true, true},
                      LibraryMenuCase{"Templates", MenuTemplates, true, true},
                      LibraryMenuCase{"Duplicate", MenuDuplicateDatabase, false, true},
                      LibraryMenuCase{"ExportBundle", MenuExportDatabase, false, true},
                      LibraryMenuCase{"ExportCSV", MenuExportAsCSV, false, true},
                      LibraryMenuCase{"ExportTemplate", MenuExportAsTemplate, false, true},
                      LibraryMenuCase{"Delete", MenuDeleteDatabase, false, true},
                      LibraryMenuCase{"Mail", MenuMailDatabase, false, true},
                      LibraryMenuCase{"MailCSV", MenuMailDatabaseAsCSV, false, true},
                      // No Dropbox account is linked here.
                      LibraryMenuCase{"ImportFromDropbox", MenuImportFromDropbox, false, false},
                      LibraryMenuCase{"ExportToDropbox", MenuExportDatabaseToDropbox, false, false},
                      LibraryMenuCase{"BackUpToDropbox", MenuBackUpToDropbox, false, false},
                      LibraryMenuCase{"RestoreFromDropbox", MenuRestoreFromDropbox, false, false},
                      LibraryMenuCase{"BackUpToCloudFolder", MenuBackUpToCloudFolder, true, true},
                      // Record commands belong to the key window.
                      LibraryMenuCase{"DeleteRecord", MenuDeleteRecord, false, false}),
    [](const ::testing::TestParamInfo<LibraryMenuCase>& info) {
        return std::string(info.param.name);
    });

// Duplicate makes a "Copy" bundle and selects it; Delete then acts on that selected copy, asking
// first.
TEST_F(Library, menuCommandsDuplicateAndDeleteTheSelectedDatabase)
{
    makeBundle(folder, "Books.cardexo");
    start();
    controller->dbList()->selectOnly(controller->library().indexOfName("Books.cardexo"));
    controller->commandTarget()->perform(MenuDuplicateDatabase);
    // The copy's name adds " Copy" before the extension.
    EXPECT_EQ(folderEntries(folder), (QStringList{"Books Copy.cardexo", "Books.cardexo"}));
    EXPECT_EQ(controller->selectedEntry(), entry("Books Copy.cardexo"));

    Alert::TestHook::pushAnswer(1); // Cancel
    // Cancelling leaves both bundles in place.
    controller->commandTarget()->perform(MenuDeleteDatabase);
    EXPECT_EQ(listed().size(), 2);
    Alert::TestHook::pushAnswer(0); // Delete
    controller->commandTarget()->perform(MenuDeleteDatabase);
    // Only the original remains, so it was the selected copy that was deleted.
    EXPECT_EQ(folderEntries(folder), (QStringList{"Books.cardexo"}));
    // Nothing selected now: the command does nothing.
    controller->commandTarget()->perform(MenuDeleteDatabase);
    // The third perform showed no alert, so the count stays at 2.
    EXPECT_EQ(Alert::TestHook::shown().size(), 2);
}
