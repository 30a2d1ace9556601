/*
 * Drives a whole MainController against a fresh databases folder to check that the library section
 * is the main window's root view and that window state survives a quit and a restart. Each run
 * builds the interface, calls launchFinished, and ends with programEnding, which writes settings
 * such as the list size and window info. RunningProgram wraps that start-up and restores any saved
 * window states between buildInterface and launchFinished. Its quit runs the event loop until
 * requestQuit ends it, so windows close before programEnding. The last test checks that zero or
 * one stored window name reads back as a list.
 */
#include "DBList.h"
#include "DBListModel.h"
#include "LibraryTestSupport.h"
#include "OpenSectionController.h"
#include "TestSupport.h"

#include "DBEntry.h"
#include "DBWindow.h"
#include "DBWindowManager.h"
#include "MainController.h"
#include "NavigationController.h"
#include "Settings.h"

#include <QApplication>
#include <QFile>
#include <QMainWindow>
#include <QSettings>
#include <QSlider>
#include <QTest>
#include <QTimer>
#include <QToolButton>

#include <gtest/gtest.h>

using namespace librarytest;

TEST(MainWindow, theLibraryIsTheRootOfTheMainWindowAndSavesItsStateAtQuit)
{
    const QString folder = freshDatabasesFolder();
    makeBundle(folder, "Books.cardexo", 1000, 5);
    makeFile(folder, "stray.txt");
    // Zero duration makes every navigation push and pop take effect at once, with no animation to
    // wait for.
    NavigationController::setAnimationDuration(0);
    // Removed so that the check after programEnding reads a value written by this run, not one
    // left from an earlier test.
    Settings::instance().remove("DBListViewSize");

    MainController main{libraryServices()};
    main.buildInterface();
    main.launchFinished();
    auto* library = dynamic_cast<OpenSectionController*>(main.openSectionController());
    ASSERT_TRUE(library);
    EXPECT_EQ(library->openView()->parentWidget(), main.libraryContainer());
    EXPECT_EQ(library->libraryWindow(), main.mainWindow());
    // Sizes are compared only after the window is exposed, when the layout has given the container
    // its real size.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(main.mainWindow(), testsupport::scaled(5000)));
    EXPECT_EQ(library->databasesList(), QStringList{"Books.cardexo"});
    // After launch only the bundle is reported in the folder; stray.txt is not among the entries.
    EXPECT_EQ(folderEntries(folder), QStringList{"Books.cardexo"});
    EXPECT_EQ(library->openView()->size(), main.libraryContainer()->size());

    // The access-code button sits in the library's bar: the window has one bar.
    EXPECT_EQ(main.lockButton()->parentWidget(), library->slider()->parentWidget());
    EXPECT_TRUE(main.lockButton()->isVisible());
    const auto bars = main.mainWindow()->findChildren<QWidget*>("bottomBorder");
    ASSERT_EQ(bars.size(), 1);
    // The window's single bottomBorder bar is hidden, since the library's own bar carries the lock
    // button.
    EXPECT_FALSE(bars.first()->isVisible());

    // Escape on the library is left to the window.
    EXPECT_FALSE(library->manageEscape());

    // programEnding stores the slider's value as it stands, so 90 here reads back as 90.
    library->slider()->setValue(90);
    main.programEnding();
    EXPECT_DOUBLE_EQ(Settings::instance().doubleValue("DBListViewSize"), 90);
    EXPECT_TRUE(Settings::instance().contains("DBsWindowInfo"));
}

namespace {

struct RunningProgram {
    // Declared before library so main exists when the constructor looks the section up.
    MainController main{libraryServices()};
    OpenSectionController* library = nullptr;

    RunningProgram()
    {
        main.buildInterface();
        // Saved windows are restored before launchFinished, in the same order a real start uses.
        for (const QVariantMap& state : MainController::savedWindowStates())
            main.applicationRestoreWindowWithState(state);
        main.launchFinished();
        library = dynamic_cast<OpenSectionController*>(main.openSectionController());
    }

    // Returns null when no entry has that name or the entry has no manager yet.
    DBWindowManager* manager(const QString& bundleName) const
    {
        DBEntry* entry = library->entryNamed(bundleName);
        return entry ? entry->manager.data() : nullptr;
    }

    // Polls until the named bundle's manager reports it is loaded; the result is whatever
    // waitUntil returns, false if it never loads.
    bool loaded(const QString& bundleName) const
    {
        return testsupport::waitUntil([&] {
            DBWindowManager* m = manager(bundleName);
            return m && m->isLoaded();
        });
    }

    // Quit as the menu does: the event loop ends and every window closes before the shut-down.
    void quit()
    {
        // Queued with a zero delay so requestQuit runs inside the loop exec is about to start;
        // ending that loop is what lets exec return.
        QTimer::singleShot(0, &main, [this] { main.requestQuit(); });
        QApplication::exec();
        main.programEnding();
        // Flushes deferred deletions so windows removed with deleteLater are really gone before a
        // next RunningProgram starts.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
};

} // namespace

TEST(MainWindow, databaseWindowsOpenAtQuitComeBackAtTheirFramesAfterARestart)
{
    const QString folder = freshDatabasesFolder();
    makeBundle(folder, "Books.cardexo");
    makeBundle(folder, "Notes, Old.cardexo"); // a comma separates list items in the file
    NavigationController::setAnimationDuration(0);
    // Both keys are cleared so the restart sees only the windows and frames this run saves.
    Settings::instance().remove("DBWindowsToRestore");
    Settings::instance().remove("DBsWindowInfo");
    // Two distinct frames, so a swap between the two windows on restore would show.
    const QRect booksFrame(40, 30, 930, 600);
    const QRect notesFrame(120, 90, 950, 620);
    {
        RunningProgram program;
        ASSERT_TRUE(program.library);
        program.library->openDB(program.library->entryNamed("Books.cardexo"));
        program.library->openDB(program.library->entryNamed("Notes, Old.cardexo"));
        ASSERT_TRUE(program.loaded("Books.cardexo"));
        ASSERT_TRUE(program.loaded("Notes, Old.cardexo"));
        // Neither has a frame of its own yet: the second does not cover the first.
        EXPECT_NE(program.manager("Notes, Old.cardexo")->window()->geometry().topLeft(),
                  program.manager("Books.cardexo")->window()->geometry().topLeft());
        program.manager("Books.cardexo")->window()->setGeometry(booksFrame);
        program.manager("Notes, Old.cardexo")->window()->setGeometry(notesFrame);
        program.quit();
    }
    // Forces the settings to disk so the file read below holds what quit saved.
    ASSERT_TRUE(Settings::instance().sync());

    // The file itself, read afresh, as the next start reads it.
    QFile file(Settings::instance().fileName());
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    // QSettings writes an invalid QVariant as @Invalid() in INI text; its absence shows the list
    // was stored as real values.
    EXPECT_FALSE(file.readAll().contains("@Invalid()"));
    QSettings fresh(Settings::instance().fileName(), QSettings::IniFormat);
    // Names are stored without the .cardexo suffix, and "Notes, Old" stays one item despite its
    // comma.
    EXPECT_EQ(fresh.value("DBWindowsToRestore").toStringList(),
              (QStringList{"Books", "Notes, Old"}));

    // A second program built from the saved file, as a new launch would be.
    RunningProgram restarted;
    ASSERT_TRUE(restarted.loaded("Books.cardexo"));
    ASSERT_TRUE(restarted.loaded("Notes, Old.cardexo"));
    expectFrameBack(restarted.manager("Books.cardexo")->window(), booksFrame);
    expectFrameBack(restarted.manager("Notes, Old.cardexo")->window(), notesFrame);
    EXPECT_TRUE(restarted.manager("Books.cardexo")->window()->isVisible());
}

TEST(MainWindow, oneOrNoWindowAtQuitIsStoredAsTextThatReadsBack)
{
    freshDatabasesFolder();
    // Runs the empty list and a one-name list through the same checks.
    for (const QStringList& names : {QStringList{}, QStringList{"Books"}}) {
        Settings::instance().setValue("DBWindowsToRestore", names);
        ASSERT_TRUE(Settings::instance().sync());
        QSettings fresh(Settings::instance().fileName(), QSettings::IniFormat);
        EXPECT_EQ(fresh.value("DBWindowsToRestore").toStringList(), names);
        QList<QVariantMap> expected;
        for (const QString& name : names)
            expected.append(QVariantMap{{"n", name}});
        // savedWindowStates turns each stored name into a map under key "n": {"Books"} gives one
        // map {"n": "Books"}, and an empty list gives no states.
        EXPECT_EQ(MainController::savedWindowStates(), expected);
    }
}
