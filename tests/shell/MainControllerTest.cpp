/*
 * Exercises MainController with recording fakes put in through ShellServices. RecordingLibrary
 * takes the library controller's calls, RecordingBrowser logs service searches, and a lambda
 * records each CSV import window. The tests follow the launch gate of the access code, file
 * opening by extension, key forwarding, menu validation and its routing to the library, the
 * device-sync target, the key window or nobody, the closing of every database before
 * bundle-replacing runs, the single-instance socket, and the return of the library window. Alerts
 * are answered from Alert::TestHook's queue, so each pushAnswer comes before the call that shows
 * its alert.
 */
#include "MainController.h"
#include "AboutWindow.h"
#include "AccessCodeDigest.h"
#include "AccessCodeLock.h"
#include "AccessCodeWindow.h"
#include "CommandTarget.h"
#include "DBWindow.h"
#include "DBWindowManager.h"
#include "FolderPaths.h"
#include "LocalHttpServer.h"
#include "MenuCommandTag.h"
#include "NetServiceBrowser.h"
#include "NotificationNames.h"
#include "OpenSectionInterface.h"
#include "PreferencesWindow.h"
#include "QuitRefusalRegistry.h"
#include "ShellServices.h"
#include "ShellTestSupport.h"
#include "SingleInstance.h"
#include "TextWindow.h"
#include "VersionCheckTimer.h"
#include "WebAddress.h"

#include "Alert.h"
#include "NotificationCenter.h"
#include "Settings.h"
#include "SettingsKeys.h"
#include "TestSupport.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QDialog>
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QHash>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QLocalSocket>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QPointer>
#include <QPushButton>
#include <QScreen>
#include <QSet>
#include <QStandardItemModel>
#include <QTableView>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <QtEndian>

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

namespace {

// The library controller's side of the conversation, recorded.
class RecordingLibrary : public OpenSectionInterface, public CommandTarget {
public:
    // The view is a child of the container the controller passes to its factory, so Qt's parenting
    // frees it together with that container.
    explicit RecordingLibrary(QWidget* container) : view(new QWidget(container)) {}
    // Returns itself, so the controller's library commands reach validate() and perform() below.
    CommandTarget* commandTarget() override { return this; }
    QWidget* view;
    QStringList calls;
    // Returned by manageEscape(). True tells the controller the library used the key.
    bool escapeAnswer = false;
    // Returned by importCardexoFile(). False makes applicationOpenFile report failure.
    bool importAnswer = true;

    QWidget* openView() override { return view; }
    void openDBNameFromSavedState(const QString& name) override
    {
        calls << QStringLiteral("restore:") + name;
    }
    void programEnding() override { calls << QStringLiteral("willTerminate"); }
    bool manageEscape() override
    {
        calls << QStringLiteral("escape");
        return escapeAnswer;
    }
    bool manageReturn() override
    {
        calls << QStringLiteral("return");
        return false;
    }
    void setShowImagesInListCol(bool show) override
    {
        calls << QStringLiteral("showImages:%1").arg(show);
    }
    bool importCardexoFile(const QString& path) override
    {
        calls << QStringLiteral("importDB:") + path;
        return importAnswer;
    }
    void importTemplate(const QString& path) override
    {
        calls << QStringLiteral("importTemplate:") + path;
    }
    bool canPerformMenuActions() override { return true; }
    bool hasSelectedDB() override { return false; }
    bool hasFrontMostDB() override { return false; }
    bool hasDBsOpened() override { return dbsOpened; }
    // The closeAll callback runs only when closing succeeds, so tests can hide their windows as a
    // real close would. A false closeAllAnswer acts as a database refusing to close.
    bool closeAllDBs() override
    {
        calls << QStringLiteral("closeAll");
        if (closeAllAnswer && closeAll)
            closeAll();
        return closeAllAnswer;
    }
    std::function<void()> closeAll;
    // Every tag asked about is logged in `validated`. Only tags in `enabled` are reported on, so
    // an empty set turns every library command off.
    bool validate(int tag, QAction&) override
    {
        validated << tag;
        return enabled.contains(tag);
    }
    void perform(int tag) override { calls << QStringLiteral("perform:%1").arg(tag); }
    void closeDB(DBWindowManager*) override {}
    void showDatabasesWindow() override { calls << QStringLiteral("showDatabases"); }
    QSet<int> enabled;
    QList<int> validated;
    bool dbsOpened = false;
    bool closeAllAnswer = true;
};

// Logs into a list owned by the fixture. That list outlives the browser, which the controller
// owns.
class RecordingBrowser : public NetServiceBrowser {
public:
    explicit RecordingBrowser(QStringList* log) : log_(log) {}
    void searchForServicesOfType(const QString& type, const QString& domain) override
    {
        log_->append(QStringLiteral("browse:%1:%2").arg(type, domain));
    }
    void stop() override {}

private:
    QStringList* log_;
};

struct ControllerFixture : ::testing::Test {
    ShellServices services;
    RecordingLibrary* library = nullptr;
    QStringList browserLog;
    QStringList csvWindows;

    void SetUp() override
    {
        // Reset and enabled before each test, so alerts are recorded and answered from pushed
        // answers. A queue left by one test cannot answer the next one's alerts.
        Alert::TestHook::reset();
        Alert::TestHook::enable();
        // `library` is a raw pointer to an object the controller owns, so it is valid only while
        // that test's controller lives.
        services.makeLibraryController = [this](MainController&, QWidget* container) {
            auto lib = std::make_unique<RecordingLibrary>(container);
            library = lib.get();
            return std::unique_ptr<OpenSectionInterface>(std::move(lib));
        };
        services.makeServiceBrowser = [this](MainController&) {
            return std::make_unique<RecordingBrowser>(&browserLog);
        };
        // Also checks that the import window is given the very library the factory made.
        services.showImportCSVWindow = [this](const QString& path, OpenSectionInterface* d) {
            csvWindows << path;
            EXPECT_EQ(d, library);
        };
    }
    // The tests of one run share the settings: what a test turns on (the access code gate, the
    // weekly check, an address) is gone for the next.
    void TearDown() override
    {
        for (const QString& key :
             {SettingsKey::Protect, SettingsKey::ProtectPasswd, SettingsKey::AutoCheckForUpdates,
              SettingsKey::LastUpdatesCheck, SettingsKey::VersionCheckURL, SettingsKey::HelpPageURL,
              SettingsKey::SupportPageURL, SettingsKey::HomePageURL})
            Settings::instance().remove(key);
    }
};

} // namespace

TEST_F(ControllerFixture, aRefusedGateEndsBeforeAnyWindowAndKeepsTheWindowsToRestore)
{
    // The setting holds the digest of the code, not the code, so the test stores
    // accessCodeDigest("1234") and types "1234".
    Settings::instance().setValue(QStringLiteral("Protect"), true);
    Settings::instance().setValue(QStringLiteral("ProtectPasswd"),
                                  accessCodeDigest(QStringLiteral("1234")));
    MainController controller(services);
    controller.buildInterface();
    controller.applicationRestoreWindowWithState({{QStringLiteral("n"), QStringLiteral("Books")}});
    controller.applicationOpenFile(QStringLiteral("/tmp/list.csv"));
    // launchFinished waits on the access code prompt. The zero timer fires inside that wait and
    // cancels the prompt.
    QTimer::singleShot(0, [&controller] {
        EXPECT_TRUE(controller.lockButton()->isChecked());
        QTest::mouseClick(controller.accessCodeWindow()->cancelButton(), Qt::LeftButton);
    });
    controller.launchFinished();

    EXPECT_TRUE(controller.gateRefused());
    EXPECT_TRUE(controller.terminateRequested());
    EXPECT_FALSE(controller.mainWindow()->isVisible());
    EXPECT_TRUE(browserLog.isEmpty());
    EXPECT_TRUE(csvWindows.isEmpty());
    // A refused gate reaches the library only with its ending call: no restore and no import
    // happens.
    EXPECT_EQ(library->calls, QStringList{QStringLiteral("willTerminate")});
    // The restore request is kept for the next launch, while no main window frame is saved.
    EXPECT_EQ(MainController::savedWindowStates(),
              (QList<QVariantMap>{{{QStringLiteral("n"), QStringLiteral("Books")}}}));
    EXPECT_FALSE(Settings::instance().contains(QStringLiteral("MainWindow")));
}

TEST_F(ControllerFixture, aPassedGateShowsTheMainWindowThenRestoresThenOpensTheLastFile)
{
    Settings::instance().setValue(QStringLiteral("Protect"), true);
    Settings::instance().setValue(QStringLiteral("ProtectPasswd"),
                                  accessCodeDigest(QStringLiteral("1234")));
    MainController controller(services);
    controller.buildInterface();
    // Both restore requests are queued before the gate and replayed in order once it passes.
    for (const char* name : {"Books", "Wine"})
        controller.applicationRestoreWindowWithState(
            {{QStringLiteral("n"), QString::fromLatin1(name)}});
    controller.applicationOpenFile(QStringLiteral("/tmp/first.csv"));
    controller.applicationOpenFile(QStringLiteral("/tmp/Models.CardexoTemplate"));
    // Answers the template import alert that follows the restores. Of the two opened files, only
    // the last, the template, is handled.
    Alert::TestHook::pushAnswer(0); // "Import"
    QTimer::singleShot(0, [&controller] {
        QTest::keyClicks(controller.accessCodeWindow()->field(), QStringLiteral("1234"));
        QTest::mouseClick(controller.accessCodeWindow()->okButton(), Qt::LeftButton);
    });
    controller.launchFinished();

    EXPECT_FALSE(controller.gateRefused());
    EXPECT_TRUE(controller.mainWindow()->isVisible());
    EXPECT_TRUE(controller.titleView()->isVisible());
    // Service browsing starts only after a passed gate; in the refused case above the log stays
    // empty.
    EXPECT_EQ(browserLog, QStringList{QStringLiteral("browse:_cdx._tcp.:")});
    EXPECT_EQ(library->calls,
              (QStringList{QStringLiteral("restore:Books"), QStringLiteral("restore:Wine"),
                           QStringLiteral("importTemplate:/tmp/Models.CardexoTemplate")}));
    EXPECT_TRUE(csvWindows.isEmpty()); // only the last file was kept
    ASSERT_EQ(Alert::TestHook::shown().size(), 1);
    EXPECT_EQ(Alert::TestHook::shown().at(0).informativeText,
              QStringLiteral("Do you want to import the template “Models”?"));
}

TEST_F(ControllerFixture, theAccessCodeWindowIsMadeForTheFirstPromptAndServesTheLaterOnes)
{
    Settings::instance().setValue(QStringLiteral("Protect"), true);
    Settings::instance().setValue(QStringLiteral("ProtectPasswd"),
                                  accessCodeDigest(QStringLiteral("1234")));
    MainController controller(services);
    controller.buildInterface();
    // The prompt window does not exist until the first time it is needed.
    EXPECT_EQ(controller.accessCodeWindow(), nullptr);

    QPointer<AccessCodeWindow> first;
    QTimer::singleShot(0, [&controller, &first] {
        first = controller.accessCodeWindow();
        ASSERT_TRUE(first);
        EXPECT_TRUE(first->isVisible());
        EXPECT_EQ(first->titleLabel()->text(),
                  QStringLiteral("To access this application,\nplease enter the access code:"));
        QTest::keyClicks(first->field(), QStringLiteral("1234"));
        QTest::mouseClick(first->okButton(), Qt::LeftButton);
    });
    controller.launchFinished();
    EXPECT_FALSE(controller.gateRefused());
    EXPECT_TRUE(controller.mainWindow()->isVisible());

    // A wrong code keeps the prompt open with an empty field; the right one passes.
    QTimer::singleShot(0, [&controller, &first] {
        AccessCodeWindow* window = controller.accessCodeWindow();
        EXPECT_EQ(window, first.data());
        EXPECT_EQ(window->titleLabel()->text(),
                  QStringLiteral("To access this feature,\nplease enter the access code:"));
        EXPECT_TRUE(window->field()->text().isEmpty());
        QTest::keyClicks(window->field(), QStringLiteral("9999"));
        QTest::mouseClick(window->okButton(), Qt::LeftButton);
        EXPECT_TRUE(window->isVisible());
        EXPECT_TRUE(window->field()->text().isEmpty());
        QTest::keyClicks(window->field(), QStringLiteral("1234"));
        QTest::mouseClick(window->okButton(), Qt::LeftButton);
    });
    QString out;
    // askPassword blocks until the prompt is answered and hands back the accepted code in `out`.
    EXPECT_TRUE(controller.askPassword(out, AccessCodeAccessFeature));
    EXPECT_EQ(out, QStringLiteral("1234"));
}

TEST_F(ControllerFixture, filesAreImportedByTheirExtension)
{
    MainController controller(services);
    controller.buildInterface();
    controller.launchFinished();
    // The expectations below assume a launch that is not the first.
    ASSERT_FALSE(controller.firstTime());

    // A lower-case ".csv" opens the import window at once, with no alert.
    EXPECT_TRUE(controller.applicationOpenFile(QStringLiteral("/data/people.csv")));
    EXPECT_EQ(csvWindows, QStringList{QStringLiteral("/data/people.csv")});

    // A CSV extension in capitals is offered as a database; Cancel answers no.
    Alert::TestHook::pushAnswer(1);
    EXPECT_FALSE(controller.applicationOpenFile(QStringLiteral("/data/PEOPLE.CSV")));
    EXPECT_EQ(Alert::TestHook::shown().last().informativeText,
              QStringLiteral("Do you want to import the database \"PEOPLE\"?"));
    EXPECT_EQ(Alert::TestHook::shown().last().buttons,
              (QStringList{QStringLiteral("Continue"), QStringLiteral("Cancel")}));

    // Continue is chosen, but the library's failing import makes applicationOpenFile return false
    // too.
    Alert::TestHook::pushAnswer(0);
    library->importAnswer = false;
    EXPECT_FALSE(controller.applicationOpenFile(QStringLiteral("/data/Books.cardexo")));
    EXPECT_EQ(library->calls.last(), QStringLiteral("importDB:/data/Books.cardexo"));

    // A mailed database is asked for by its name, without ".cardexo.zip".
    Alert::TestHook::pushAnswer(1);
    EXPECT_FALSE(controller.applicationOpenFile(QStringLiteral("/data/awkward.cardexo.zip")));
    EXPECT_EQ(Alert::TestHook::shown().last().informativeText,
              QStringLiteral("Do you want to import the database \"awkward\"?"));

    // A template answers yes with either button.
    Alert::TestHook::pushAnswer(1);
    EXPECT_TRUE(controller.applicationOpenFile(QStringLiteral("/data/t.cardexoTEMPLATE")));
    EXPECT_FALSE(library->calls.last().startsWith(QStringLiteral("importTemplate")));
}

TEST_F(ControllerFixture, keyMonitorSendsEscapeAndReturnOfTheMainWindowToTheLibrary)
{
    MainController controller(services);
    controller.buildInterface();
    controller.launchFinished();
    library->calls.clear();
    QWidget* inMain = library->view;

    library->escapeAnswer = true;
    // Sent straight to a widget inside the main window, so only the controller's key handling can
    // reach the library.
    QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
    // Either outcome counts as handled: the event may be consumed (sendEvent returns true) or come
    // back accepted.
    EXPECT_TRUE(QCoreApplication::sendEvent(inMain, &escape) || escape.isAccepted());
    EXPECT_EQ(library->calls, QStringList{QStringLiteral("escape")});

    // Unused by the library, the key goes on up to the window; the library is asked once.
    library->calls.clear();
    QTest::keyClick(inMain, Qt::Key_Return);
    EXPECT_EQ(library->calls, QStringList{QStringLiteral("return")});
    // A second press adds exactly one more call, which shows the library is asked once per press
    // and not again as the key travels up.
    QTest::keyClick(inMain, Qt::Key_Return);
    EXPECT_EQ(library->calls.size(), 2);

    library->calls.clear();
    // Keys other than Escape and Return are not forwarded, and neither are keys sent to windows
    // outside the main window.
    QTest::keyClick(inMain, Qt::Key_A);
    QWidget other;
    other.show();
    QTest::keyClick(&other, Qt::Key_Escape);
    EXPECT_TRUE(library->calls.isEmpty());
}

TEST_F(ControllerFixture, viewStackMovesHideAndShowTheTitleView)
{
    MainController controller(services);
    controller.buildInterface();
    controller.launchFinished();
    QWidget chooser(controller.libraryContainer());
    // Pushing any view other than the library's hides the title view.
    controller.navigationControllerDidPush(nullptr, &chooser);
    EXPECT_FALSE(controller.titleView()->isVisible());
    controller.mainWindow()->setWindowTitle(QStringLiteral("Templates"));
    controller.navigationControllerDidPopTo(nullptr, &chooser);
    EXPECT_FALSE(controller.titleView()->isVisible());
    // Popping back to the library's own view shows the title view again and resets the window
    // title, even after it was changed to "Templates".
    controller.navigationControllerDidPopTo(nullptr, library->openView());
    EXPECT_TRUE(controller.titleView()->isVisible());
    EXPECT_EQ(controller.mainWindow()->windowTitle(), QStringLiteral("Databases"));
}

TEST_F(ControllerFixture, showImagesPreferenceReachesTheLibrary)
{
    MainController controller(services);
    controller.buildInterface();
    controller.launchFinished();
    // The bool argument is formatted as a number, so a true value is recorded as "showImages:1".
    NotificationCenter::defaultCenter().post(NotificationName::ShowImagesInListColChanged, nullptr,
                                             {{NotificationKey::ShowImagesInListCol, true}});
    EXPECT_TRUE(library->calls.contains(QStringLiteral("showImages:1")));
}

TEST_F(ControllerFixture, menuItemsFollowTheirState)
{
    MainController controller(services);
    controller.buildInterface();
    QAction* access = controller.actionForTag(MenuAccessCode);
    ASSERT_NE(access, nullptr);
    // The access code item is always enabled. Its title follows the lock button: off shows "Turn
    // Access Code On", on shows "Turn Access Code Off".
    EXPECT_TRUE(controller.validateMenuItem(access));
    EXPECT_EQ(access->text(), QStringLiteral("Turn Access Code On"));
    controller.accessCodeLock()->setLockButtonOn(true);
    controller.validateMenuItem(access);
    EXPECT_EQ(access->text(), QStringLiteral("Turn Access Code Off"));

    QAction* next = controller.actionForTag(MenuNextDatabase);
    const QString performed = QStringLiteral("perform:%1").arg(MenuNextDatabase);
    // Library commands are enabled only when the library says yes to them.
    EXPECT_FALSE(controller.validateMenuItem(next));
    library->enabled = {MenuNextDatabase};
    EXPECT_TRUE(controller.validateMenuItem(next));
    // menuAction validates again before performing. After `enabled` is cleared, the second call
    // adds no "perform:" entry, and the count stays at 1.
    controller.menuAction(next);
    EXPECT_EQ(library->calls.last(), performed);
    // A command whose item is disabled does nothing, even from a shortcut.
    library->enabled.clear();
    controller.menuAction(next);
    EXPECT_EQ(library->calls.count(performed), 1);

    // This tag is handled by the controller, which calls showDatabasesWindow itself rather than
    // perform().
    controller.menuAction(controller.actionForTag(MenuDatabases));
    EXPECT_EQ(library->calls.last(), QStringLiteral("showDatabases"));
}

TEST_F(ControllerFixture, everyMenuOfTheBarHasAnAltKeyOfItsOwn)
{
    MainController controller(services);
    controller.buildInterface();
    QHash<QChar, QString> taken;
    // Each title of the menu bar must hold an '&' with a character after it. That character,
    // lowered, must not be used by another menu.
    for (QAction* action : controller.mainWindow()->menuBar()->actions()) {
        const QString title = action->text();
        const qsizetype at = title.indexOf(u'&');
        ASSERT_GE(at, 0) << title.toStdString();
        ASSERT_LT(at + 1, title.size()) << title.toStdString();
        const QChar key = title.at(at + 1).toLower();
        EXPECT_FALSE(taken.contains(key))
            << title.toStdString() << " and " << taken.value(key).toStdString();
        taken.insert(key, title);
    }
    // At least eight menus must have been checked, so an empty bar cannot pass.
    EXPECT_GE(taken.size(), 8);
}

// A section's target, recorded: the tags it was asked about and the ones it performed.
class RecordingTarget : public CommandTarget {
public:
    QList<int> validated;
    QList<int> performed;
    // Retitling the action proves the target got the very QAction being validated. Only
    // MenuDeleteAllRecords is refused.
    bool validate(int tag, QAction& action) override
    {
        validated.append(tag);
        action.setText(QStringLiteral("Retitled"));
        return tag != MenuDeleteAllRecords;
    }
    void perform(int tag) override { performed.append(tag); }
};

TEST_F(ControllerFixture, windowCommandsGoToTheKeyWindowsTarget)
{
    MainController controller(services);
    controller.buildInterface();
    // Tags the application controller has no code of its own for.
    QAction smartGroup;
    smartGroup.setData(int(MenuNewSmartGroup));
    QAction deleteAll;
    deleteAll.setData(int(MenuDeleteAllRecords));

    // No database window in front: nothing to perform them.
    EXPECT_FALSE(controller.validateMenuItem(&smartGroup));

    RecordingTarget target;
    DBWindow window;
    window.setCommandTarget(&target);
    window.show();
    // Window commands go to the active DBWindow's command target, so the window must really be
    // active before validating.
    QApplication::setActiveWindow(&window);
    ASSERT_TRUE(testsupport::waitUntil([&] { return window.isActiveWindow(); }));

    EXPECT_TRUE(controller.validateMenuItem(&smartGroup));
    EXPECT_EQ(smartGroup.text(), QStringLiteral("Retitled"));
    controller.menuAction(&smartGroup);
    EXPECT_EQ(target.performed, QList<int>{MenuNewSmartGroup});
    // Checked again before it runs: a disabled command never reaches perform().
    controller.menuAction(&deleteAll);
    EXPECT_TRUE(target.validated.contains(MenuDeleteAllRecords));
    EXPECT_EQ(target.performed, QList<int>{MenuNewSmartGroup});
    // Library commands do not go to the window.
    target.validated.clear();
    // Library tags are never offered to the window's target, even while a database window is
    // active.
    controller.validateMenuItem(controller.actionForTag(MenuNextDatabase));
    EXPECT_TRUE(target.validated.isEmpty());
    window.setCommandTarget(nullptr);
}

TEST_F(ControllerFixture, dockClickBringsTheMainWindowBackOnlyWithoutVisibleWindows)
{
    MainController controller(services);
    controller.buildInterface();
    controller.launchFinished();
    // With visible windows, a dock click does nothing and reports false.
    EXPECT_FALSE(controller.reopenRequested(true));
    controller.mainWindow()->hide();
    // With no visible window, the main window is shown again and the click is reported as handled.
    EXPECT_TRUE(controller.reopenRequested(false));
    EXPECT_TRUE(controller.mainWindow()->isVisible());
}

TEST_F(ControllerFixture, closingTheLastDatabaseWindowBringsTheLibraryBack)
{
    MainController controller(services);
    controller.buildInterface();
    controller.launchFinished();
    shelltest::makeBundle(QStringLiteral("Solo.cardexo"));
    auto* solo = new DBWindowManager(QStringLiteral("Solo.cardexo"));
    solo->loadDb();
    solo->showWindow();
    ASSERT_TRUE(shelltest::waitForLoads());
    // Opening a database hides the library, and this reproduces that.
    controller.mainWindow()->hide(); // opening a database hides the library

    // While a database window is shown, the library window's close button only hides it.
    EXPECT_TRUE(controller.mainWindowShouldClose());
    EXPECT_FALSE(controller.terminateRequested());

    EXPECT_TRUE(solo->closeDB());
    delete solo;
    // Closing and deleting the last database window brings the library back, though not always at
    // once, so the test waits.
    EXPECT_TRUE(testsupport::waitUntil([&] { return controller.mainWindow()->isVisible(); }));
}

TEST_F(ControllerFixture, shutDownSavesTheFrameAndTheOpenDatabaseWindows)
{
    MainController controller(services);
    controller.buildInterface();
    controller.launchFinished();
    shelltest::makeBundle(QStringLiteral("People.cardexo"));
    DBWindowManager people(QStringLiteral("People.cardexo"));
    people.loadDb();
    people.showWindow();
    ASSERT_TRUE(shelltest::waitForLoads());
    // Shown then hidden, this window is still a DBWindow but must not be saved as open.
    DBWindow closed; // closed, its deletion still pending
    closed.setWindowTitle(QStringLiteral("Gone"));
    closed.show();
    closed.hide();
    // The frame is saved as "{{x, y}, {w, h}}", so geometry (40, 50, 900, 600) becomes "{{40, 50},
    // {900, 600}}".
    controller.mainWindow()->setGeometry(40, 50, 900, 600);
    controller.programEnding();
    EXPECT_EQ(library->calls.last(), QStringLiteral("willTerminate"));
    EXPECT_EQ(Settings::instance().stringValue(QStringLiteral("MainWindow")),
              QStringLiteral("{{40, 50}, {900, 600}}"));
    // Only the shown database window is saved, named by its bundle name without the extension,
    // "People".
    EXPECT_EQ(MainController::savedWindowStates(),
              (QList<QVariantMap>{{{QStringLiteral("n"), QStringLiteral("People")}}}));
}

TEST_F(ControllerFixture, aSecondLaunchHandsItsFilesToTheRunningProgram)
{
    MainController controller(services);
    controller.buildInterface();
    controller.launchFinished();
    SingleInstance instance;
    ASSERT_TRUE(instance.listen());
    QObject::connect(&instance, &SingleInstance::filesReceived, &controller,
                     &MainController::handleForwardedFiles);
    bool forwarded = false;
    // forwardToRunningInstance waits for the hand-off, so it runs on its own thread. Meanwhile the
    // event loop spun by waitUntil on this thread accepts and reads the connection.
    std::thread second([&forwarded] {
        forwarded =
            SingleInstance::forwardToRunningInstance({QStringLiteral("/home/me/new list.csv")});
    });
    const bool arrived = testsupport::waitUntil([this] { return !csvWindows.isEmpty(); }, 10000);
    second.join();
    EXPECT_TRUE(arrived);
    EXPECT_TRUE(forwarded);
    EXPECT_EQ(csvWindows, QStringList{QStringLiteral("/home/me/new list.csv")});
}

TEST_F(ControllerFixture, aSecondLaunchWithoutFilesBringsTheProgramForward)
{
    MainController controller(services);
    controller.buildInterface();
    controller.launchFinished();
    QMainWindow* main = controller.mainWindow();
    ASSERT_TRUE(main->isVisible());
    main->showMinimized();
    ASSERT_TRUE(testsupport::waitUntil([&] { return main->isMinimized(); }));
    // An empty file list from a second launch means "come forward": the minimised main window is
    // restored, shown and activated.
    controller.handleForwardedFiles({});
    EXPECT_TRUE(testsupport::waitUntil([&] { return !main->isMinimized(); }));
    EXPECT_TRUE(main->isVisible());
    EXPECT_TRUE(testsupport::waitUntil([&] { return main->isActiveWindow(); }));
}

TEST(SingleInstance, filesHandedOverOneAfterAnotherToABusyReceiverAllArrive)
{
    // The receiver handles events for each file, as an import's window does, until the sending
    // launch has ended and hung up.
    SingleInstance instance;
    ASSERT_TRUE(instance.listen());
    std::atomic<bool> senderDone{false};
    QStringList received;
    bool busy = false;
    int freedWhileBusy = 0; // connections freed under a receiver that has not returned
    // Each arrival marks the receiver busy and watches every local socket then alive. It then
    // spins the event loop until the sending thread has finished and every socket is unconnected.
    // Any socket destroyed during that time is counted as freed under a running receiver.
    QObject::connect(&instance, &SingleInstance::filesReceived, &instance,
                     [&](const QStringList& paths) {
                         received << paths;
                         busy = true;
                         // Sockets from earlier rounds are watched again each time. The `busy`
                         // flag makes sure only destructions during a handler are counted.
                         for (QLocalSocket* s : instance.findChildren<QLocalSocket*>())
                             QObject::connect(s, &QObject::destroyed, [&] {
                                 if (busy)
                                     ++freedWhileBusy;
                             });
                         // Events are handled meanwhile, as a window's start-up may do.
                         testsupport::waitUntil([&] {
                             if (!senderDone)
                                 return false;
                             for (QLocalSocket* s : instance.findChildren<QLocalSocket*>())
                                 if (s->state() != QLocalSocket::UnconnectedState)
                                     return false;
                             return true;
                         });
                         busy = false;
                     });
    // Ten sends one after another, each on a fresh thread. Each must arrive as exactly one more
    // entry before the next round starts.
    for (int i = 0; i < 10; ++i) {
        const QString path = QStringLiteral("/home/me/list %1.csv").arg(i);
        senderDone = false;
        bool forwarded = false;
        std::thread second([&] {
            forwarded = SingleInstance::forwardToRunningInstance({path});
            senderDone = true;
        });
        const bool arrived = testsupport::waitUntil([&] { return received.size() == i + 1; });
        second.join();
        ASSERT_TRUE(arrived) << i;
        EXPECT_TRUE(forwarded);
        EXPECT_EQ(received.last(), path);
    }
    // No connection may be freed while a receiver that got its files is still running.
    EXPECT_EQ(freedWhileBusy, 0);
}

// A message whose count of paths no message of ours can hold is refused at once, before any
// room is made for them (four bytes claiming 4,294,967,294 paths once asked for 96 GB).
TEST(SingleInstance, aCountOfPathsPastWhatAMessageHoldsEndsTheConnection)
{
    SingleInstance instance;
    ASSERT_TRUE(instance.listen());
    bool received = false;
    QObject::connect(&instance, &SingleInstance::filesReceived, &instance,
                     [&](const QStringList&) { received = true; });
    for (const QByteArray& message :
         {QByteArray("\xff\xff\xff\xfe", 4), QByteArray("\x00\x04\x00\x01", 4)}) {
        // A raw client writes the four bytes itself, bypassing forwardToRunningInstance.
        QLocalSocket socket;
        socket.connectToServer(SingleInstance::socketPath());
        ASSERT_TRUE(socket.waitForConnected(5000)) << "waiting for the running program's socket";
        socket.write(message);
        socket.flush();
        // The program must end the connection on its own. The failure message prints the claimed
        // count, read as a big-endian 32-bit number.
        EXPECT_TRUE(testsupport::waitUntil([&] {
            return socket.state() == QLocalSocket::UnconnectedState;
        })) << "waiting for the program to end a connection claiming "
            << qFromBigEndian<quint32>(message.constData()) << " paths";
    }
    // Neither message may reach filesReceived.
    EXPECT_FALSE(received);
}

TEST(SingleInstance, noRunningProgramMeansNoForwarding)
{
    // With no listening instance the forward fails and reports false.
    EXPECT_FALSE(SingleInstance::forwardToRunningInstance({QStringLiteral("/x.csv")}));
}

// Menu commands --------------------------------------------------------------------------------

namespace {

// A target that says yes to everything and records what it was asked and what it ran.
class YesTarget : public CommandTarget {
public:
    QList<int> validated;
    QList<int> performed;
    bool validate(int tag, QAction&) override
    {
        validated.append(tag);
        return true;
    }
    void perform(int tag) override
    {
        performed.append(tag);
        if (onPerform)
            onPerform(tag);
    }
    std::function<void(int)> onPerform;
};

// Which of the controller's possible targets a tag is expected to be asked of. Nobody means the
// controller decides alone or no one handles the tag.
enum class Party { Nobody, Library, DeviceSync, Window };

struct RoutingCase {
    const char* name;
    int tag;
    Party asked;
    // The expected answer of validateMenuItem while the library, the device-sync target and the
    // key window all say yes.
    bool enabled; // when every target says yes
};

// Lets GoogleTest print a case by its name rather than its bytes.
void PrintTo(const RoutingCase& c, std::ostream* os)
{
    *os << c.name;
}

// The first menu of the main window's menu bar that holds `action`.
QMenu* menuHolding(MainController& controller, QAction* action)
{
    // findChildren searches recursively, so actions that sit in submenus of the menu bar are found
    // too.
    for (QMenu* menu : controller.mainWindow()->menuBar()->findChildren<QMenu*>()) {
        if (menu->actions().contains(action))
            return menu;
    }
    return nullptr;
}

struct MenuFixture : ControllerFixture {
    YesTarget deviceSync;
    YesTarget window;
    DBWindow keyWindow;

    void SetUp() override
    {
        ControllerFixture::SetUp();
        // The controller owns what the factory returns, so a small forwarder is handed over. It
        // relays to the fixture's deviceSync, whose records outlive the controller.
        services.makeDeviceSyncCommands = [this](MainController&) {
            struct Forward : CommandTarget {
                YesTarget* to;
                bool validate(int tag, QAction& a) override { return to->validate(tag, a); }
                void perform(int tag) override { to->perform(tag); }
            };
            auto forward = std::make_unique<Forward>();
            forward->to = &deviceSync;
            return std::unique_ptr<CommandTarget>(std::move(forward));
        };
    }
    void TearDown() override
    {
        // Clears the window's pointer to `window` and the factory that captures `this` before the
        // fixture's members are destroyed.
        keyWindow.setCommandTarget(nullptr);
        services.makeDeviceSyncCommands = nullptr;
        ControllerFixture::TearDown();
    }
    void showKeyWindow()
    {
        // The target gets window commands only once this window is active, hence the wait below.
        keyWindow.setCommandTarget(&window);
        keyWindow.show();
        QApplication::setActiveWindow(&keyWindow);
        ASSERT_TRUE(testsupport::waitUntil([&] { return keyWindow.isActiveWindow(); }));
    }
};

} // namespace

// A device-sync run as the front end makes one: a job that keeps the program from quitting,
// a sheet on screen until it ends, then its last alert.
struct RunFixture : MenuFixture {
    QDialog sheet;
    int job = 0;
    QStringList closed;

    // Performing a device-sync command begins a job that keeps the program from quitting and shows
    // a sheet, as a real run does.
    void SetUp() override
    {
        MenuFixture::SetUp();
        deviceSync.onPerform = [this](int) {
            job = QuitRefusalRegistry::instance().begin(QStringLiteral("run"));
            sheet.show();
        };
    }
    // The order matters: the sheet goes, the last alert is shown, and only then does the job end.
    // The controller reacts to that end.
    void endRun()
    {
        sheet.hide();
        Alert::run({QStringLiteral("Success"), QStringLiteral("Done")});
        QuitRefusalRegistry::instance().end(job);
    }
};

TEST_F(RunFixture, aRunThatClosedTheWindowsShowsTheLibraryAndReopensTheBundlesItKept)
{
    MainController controller(services);
    controller.buildInterface();
    controller.launchFinished();
    shelltest::makeBundle(QStringLiteral("Books.cardexo"));
    shelltest::makeBundle(QStringLiteral("Wine.cardexo"));
    DBWindow books;
    books.setWindowTitle(QStringLiteral("Books"));
    DBWindow wine;
    wine.setWindowTitle(QStringLiteral("Wine"));
    books.show();
    wine.show();
    controller.mainWindow()->hide(); // opening a database hides the library
    library->dbsOpened = true;
    // Closing all databases hides both windows, which leaves no database window open.
    library->closeAll = [&] {
        books.hide();
        wine.hide();
    };
    // Answers the alert that asks to close all databases before the backup.
    Alert::TestHook::pushAnswer(0); // "Proceed"
    controller.menuAction(controller.actionForTag(MenuBackUpOnThisComputer));
    ASSERT_TRUE(testsupport::waitUntil([&] { return sheet.isVisible(); }));
    // While the run goes on, its sheet needs a window behind it, so the library is shown.
    EXPECT_TRUE(controller.mainWindow()->isVisible()) << "the run's sheet has a window to go on";
    // Hidden again so the checks below test only what the end of the run does.
    controller.mainWindow()->hide(); // as before this was mended: the test is about the end

    // The run replaces one bundle with a merged copy.
    const QString dbs = FolderPaths::databasesPath();
    shelltest::makeBundle(QStringLiteral("Wine_merged.cardexo"));
    // The old Wine bundle is moved aside and the merged copy takes its name, so the bundle at that
    // path is a different one.
    ASSERT_TRUE(QDir(dbs).rename(QStringLiteral("Wine.cardexo"), QStringLiteral("Wine_old")));
    ASSERT_TRUE(
        QDir(dbs).rename(QStringLiteral("Wine_merged.cardexo"), QStringLiteral("Wine.cardexo")));
    endRun();

    // Once the job ends, the library returns, and only the bundle that was kept, Books, is
    // reopened. Wine is not restored, since its bundle was replaced.
    EXPECT_TRUE(testsupport::waitUntil([&] { return controller.mainWindow()->isVisible(); }));
    EXPECT_TRUE(testsupport::waitUntil(
        [&] { return library->calls.contains(QStringLiteral("restore:Books")); }));
    EXPECT_FALSE(library->calls.contains(QStringLiteral("restore:Wine")));
}

// The menu a command comes from may be one of the windows it closes: the command, which may
// wait in an event loop of its own, starts once they are gone.
TEST_F(RunFixture, aRunStartsOnlyOnceTheWindowsItClosedAreGone)
{
    MainController controller(services);
    controller.buildInterface();
    controller.launchFinished();
    shelltest::makeBundle(QStringLiteral("Books.cardexo"));
    QPointer<DBWindow> books = new DBWindow;
    books->setWindowTitle(QStringLiteral("Books"));
    books->show();
    library->dbsOpened = true;
    // deleteLater only schedules the window's deletion. The run must wait until that deferred
    // deletion has happened.
    library->closeAll = [&] {
        books->hide();
        books->deleteLater();
    };
    QEventLoop loop;
    bool closedWindowLeft = true;
    // Records whether the closed window still existed when the run started, then leaves the test's
    // loop.
    deviceSync.onPerform = [&](int) {
        closedWindowLeft = !books.isNull();
        loop.quit();
    };
    Alert::TestHook::pushAnswer(0); // "Proceed"
    // Chosen from within the event loop, as a menu's click is.
    QTimer::singleShot(0, &loop, [&] {
        controller.menuAction(controller.actionForTag(MenuBackUpOnThisComputer));
    });
    // A fallback quit keeps the test from hanging if the command never starts.
    QTimer::singleShot(10000, &loop, &QEventLoop::quit);
    loop.exec();
    EXPECT_EQ(deviceSync.performed, QList<int>{MenuBackUpOnThisComputer});
    EXPECT_FALSE(closedWindowLeft);
    delete books;
}

TEST_F(ControllerFixture, theLastWindowOfAnyKindGoingBringsTheLibraryBack)
{
    MainController controller(services);
    controller.buildInterface();
    controller.launchFinished();
    QDialog sheet;
    sheet.show();
    controller.mainWindow()->hide();
    // An open popup menu does not count as a window that leads back into the program.
    QMenu menu; // a menu alone is no way back into the program
    menu.addAction(QStringLiteral("Item"));
    menu.popup(QPoint(10, 10));
    ASSERT_TRUE(testsupport::waitUntil([&] { return menu.isVisible(); }));
    // Hiding the last real window brings the library back, even with the popup still open.
    sheet.hide();
    EXPECT_TRUE(testsupport::waitUntil([&] { return controller.mainWindow()->isVisible(); }));
}

// A window left mostly off every screen can be neither seen nor clicked, nor take Ctrl+Q: the
// library closed beside it comes back.
TEST_F(ControllerFixture, aWindowMostlyOffScreenIsNoWayBackIn)
{
    MainController controller(services);
    controller.buildInterface();
    controller.launchFinished();
    const QRect screen = QGuiApplication::primaryScreen()->geometry();
    DBWindow far;
    // The top-left corner sits 60 by 40 pixels before the screen's bottom-right corner. Only a
    // 60×40 area of the 400×300 window is on this screen, 2,400 of 120,000 pixels, 2%.
    far.setGeometry(QRect(screen.bottomRight() - QPoint(60, 40), QSize(400, 300)));
    far.show();
    DBWindow near;
    near.setGeometry(QRect(screen.topLeft() + QPoint(20, 20), QSize(400, 300)));
    near.show();
    controller.mainWindow()->hide();
    QCoreApplication::processEvents();
    // While the near window is shown, the library stays hidden.
    EXPECT_FALSE(controller.mainWindow()->isVisible()) << "a window on screen is left";
    near.hide();
    // Once only the far window is left, the library comes back.
    EXPECT_TRUE(testsupport::waitUntil([&] { return controller.mainWindow()->isVisible(); }));
}

class MenuRouting : public MenuFixture, public ::testing::WithParamInterface<RoutingCase> {};

TEST_P(MenuRouting, eachTagIsAskedOfItsOneTarget)
{
    const RoutingCase& c = GetParam();
    MainController controller(services);
    controller.buildInterface();
    // The library says yes only to this case's tag. The other two targets say yes to everything.
    library->enabled = {c.tag};
    showKeyWindow();
    library->validated.clear();
    deviceSync.validated.clear();
    window.validated.clear();
    QAction unknown;
    unknown.setData(c.tag);
    // Tags that have no menu item are validated through a loose action that carries just the tag.
    QAction* item = controller.actionForTag(c.tag) ? controller.actionForTag(c.tag) : &unknown;

    // Exactly the expected party, and no other, must have been asked about the tag.
    EXPECT_EQ(controller.validateMenuItem(item), c.enabled);
    EXPECT_EQ(library->validated.contains(c.tag), c.asked == Party::Library);
    EXPECT_EQ(deviceSync.validated.contains(c.tag), c.asked == Party::DeviceSync);
    EXPECT_EQ(window.validated.contains(c.tag), c.asked == Party::Window);

    // A key window with nothing to perform them turns its commands off; the others stay.
    keyWindow.setCommandTarget(nullptr);
    // Without a target on the key window, window commands turn off. Commands of the controller,
    // the library and device sync keep their state.
    EXPECT_EQ(controller.validateMenuItem(item), c.enabled && c.asked != Party::Window);
}

// Controller-only tags are always on. Unknown numbers are always off. Copy is off here because the
// key window has no focused text field or table to copy from.
INSTANTIATE_TEST_SUITE_P(
    Table, MenuRouting,
    ::testing::Values(
        RoutingCase{"About", MenuAbout, Party::Nobody, true},
        RoutingCase{"CheckForUpdates", MenuCheckForUpdates, Party::Nobody, true},
        RoutingCase{"Preferences", MenuPreferences, Party::Nobody, true},
        RoutingCase{"Help", MenuHelp, Party::Nobody, true},
        RoutingCase{"LicenseAgreement", MenuLicenseAgreement, Party::Nobody, true},
        RoutingCase{"DropboxSettings", MenuDropboxSettings, Party::Nobody, true},
        RoutingCase{"Databases", MenuDatabases, Party::Nobody, true},
        RoutingCase{"Import", MenuImport, Party::Nobody, true},
        RoutingCase{"CloudFolderSync", MenuSyncWithCloudFolder, Party::DeviceSync, true},
        RoutingCase{"Unknown24", 24, Party::Nobody, false},
        RoutingCase{"Unknown44", 44, Party::Nobody, false},
        RoutingCase{"Unknown999", 999, Party::Nobody, false},
        RoutingCase{"ExportRecord", MenuExportRecord, Party::Window, true},
        RoutingCase{"DeleteRecord", MenuDeleteRecord, Party::Window, true},
        RoutingCase{"CreatedDate", MenuShowCreatedModifiedDate, Party::Window, true},
        RoutingCase{"Columns", MenuColumns, Party::Window, true},
        RoutingCase{"AddToGroup", MenuGroupsOfSelection, Party::Window, true},
        RoutingCase{"NewGroup", MenuNewGroup, Party::Window, true},
        RoutingCase{"CloseWindow", MenuCloseWindow, Party::Window, true},
        RoutingCase{"Copy", MenuCopy, Party::Nobody, false},
        RoutingCase{"NewDatabase", MenuNewDatabase, Party::Library, true},
        RoutingCase{"DeleteDatabase", MenuDeleteDatabase, Party::Library, true},
        RoutingCase{"Templates", MenuTemplates, Party::Library, true},
        RoutingCase{"ImportFromDropbox", MenuImportFromDropbox, Party::Library, true},
        RoutingCase{"BackUpToDropbox", MenuBackUpToDropbox, Party::Library, true},
        RoutingCase{"MailDatabase", MenuMailDatabase, Party::Library, true},
        RoutingCase{"BackUpToMac", MenuBackUpOnThisComputer, Party::DeviceSync, true},
        RoutingCase{"RestoreDevice", MenuRestoreDevice, Party::DeviceSync, true},
        RoutingCase{"DeleteMacBackups", MenuDeleteThisComputerBackups, Party::DeviceSync, true}),
    [](const ::testing::TestParamInfo<RoutingCase>& info) { return std::string(info.param.name); });

TEST_F(MenuFixture, theCloudFolderSyncAsksToCloseOnlyWhenTheFolderIsThere)
{
    MainController controller(services);
    controller.buildInterface();
    QAction* sync = controller.actionForTag(MenuSyncWithCloudFolder);
    // The sync item must sit in the same menu as the cloud folder backup.
    QMenu* backup = menuHolding(controller, controller.actionForTag(MenuBackUpToCloudFolder));
    ASSERT_NE(backup, nullptr);
    EXPECT_TRUE(backup->actions().contains(sync));
    library->dbsOpened = true;
    bool available = false;
    services.cloudDriveAvailable = [&available] { return available; };
    // Without a folder, the "No Cloud Folder is set" alert appears and Cancel ends the command
    // before any closing.
    Alert::TestHook::pushAnswer(1); // "Cancel" in "No Cloud Folder is set"
    controller.menuAction(sync);
    ASSERT_EQ(Alert::TestHook::shown().size(), 1);
    EXPECT_EQ(Alert::TestHook::shown().first().messageText,
              QStringLiteral("No Cloud Folder is set"));
    EXPECT_TRUE(library->calls.isEmpty());
    EXPECT_TRUE(deviceSync.performed.isEmpty());
    Alert::TestHook::reset();

    available = true;
    // With a folder, the command first asks to close the databases. Cancel stops it there.
    Alert::TestHook::pushAnswer(1); // "Cancel"
    controller.menuAction(sync);
    EXPECT_TRUE(deviceSync.performed.isEmpty());
    // Proceed closes every database once and only then hands the command to the device-sync
    // target.
    Alert::TestHook::pushAnswer(0); // "Proceed"
    controller.menuAction(sync);
    ASSERT_EQ(Alert::TestHook::shown().size(), 2);
    EXPECT_EQ(Alert::TestHook::shown().last().messageText,
              QStringLiteral("Syncing with Cloud Folder"));
    EXPECT_EQ(library->calls, QStringList{QStringLiteral("closeAll")});
    EXPECT_EQ(deviceSync.performed, QList<int>{MenuSyncWithCloudFolder});
    services.cloudDriveAvailable = nullptr;
}

// Closed menus keep their items enabled: a disabled action would swallow its shortcut, and the
// menu action checks the item again before it runs.
TEST_F(MenuFixture, anOpenMenuShowsTheStateAndAClosedOneLetsShortcutsThrough)
{
    MainController controller(services);
    controller.buildInterface();
    controller.launchFinished();
    QAction* create = controller.actionForTag(MenuNewDatabase);
    QMenu* file = menuHolding(controller, create);
    ASSERT_NE(file, nullptr);

    // An opening menu shows the real state, so New Database is disabled since the library refuses
    // it. Preferences, handled by the controller, stays enabled.
    emit file->aboutToShow();
    EXPECT_FALSE(create->isEnabled());
    EXPECT_TRUE(controller.actionForTag(MenuPreferences)->isEnabled());
    // Closing the menu enables every item again, so a disabled action does not swallow its
    // shortcut.
    emit file->aboutToHide();
    EXPECT_TRUE(create->isEnabled());

    const QString performed = QStringLiteral("perform:%1").arg(MenuNewDatabase);
    QMainWindow* main = controller.mainWindow();
    QApplication::setActiveWindow(main);
    ASSERT_TRUE(testsupport::waitUntil([main] { return main->isActiveWindow(); }));
    // The shortcut of a command that is off now does nothing, and leaves the item enabled.
    QTest::keyClick(main, Qt::Key_N, Qt::ControlModifier | Qt::ShiftModifier);
    // Menu commands run deferred, so events are processed before checking that nothing ran.
    QCoreApplication::processEvents();
    // The shortcut reaches menuAction, whose second validation refuses it, and the item is left
    // enabled.
    EXPECT_FALSE(library->calls.contains(performed));
    EXPECT_TRUE(create->isEnabled());
    // Once it is on, the same shortcut runs it.
    library->enabled = {MenuNewDatabase};
    QTest::keyClick(main, Qt::Key_N, Qt::ControlModifier | Qt::ShiftModifier);
    // Now validation passes, and the same key runs the command once.
    EXPECT_TRUE(testsupport::waitUntil([&] { return library->calls.count(performed) == 1; }));
}

TEST_F(MenuFixture, aWindowCommandValidatedOffNeverRuns)
{
    MainController controller(services);
    controller.buildInterface();
    QAction* remove = controller.actionForTag(MenuDeleteRecord);
    showKeyWindow();
    EXPECT_TRUE(controller.validateMenuItem(remove));
    keyWindow.setCommandTarget(nullptr); // the window went since the menu was shown
    // The action was validated on, but menuAction asks again when it runs. With no target, nothing
    // is performed.
    remove->trigger();
    QCoreApplication::processEvents();
    EXPECT_TRUE(window.performed.isEmpty());
    keyWindow.setCommandTarget(&window);
    // With the target back, the trigger reaches perform(), but only after a pass of the event
    // loop.
    remove->trigger();
    EXPECT_TRUE(testsupport::waitUntil([&] { return !window.performed.isEmpty(); }));
    EXPECT_EQ(window.performed, QList<int>{MenuDeleteRecord});
}

// A command chosen in a menu may close the window whose menu bar chose it (and wait in an alert
// meanwhile): it runs once the menu's handling of the click has returned, never inside it.
TEST_F(MenuFixture, aChosenCommandRunsOnceTheMenuHasReturned)
{
    MainController controller(services);
    controller.buildInterface();
    showKeyWindow();
    // One window command and one library command, to show that the delay holds for either target.
    for (const int tag : {MenuDeleteRecord, MenuNewDatabase}) {
        SCOPED_TRACE(tag);
        library->enabled = {MenuNewDatabase};
        window.performed.clear();
        library->calls.clear();
        const QString performed = QStringLiteral("perform:%1").arg(tag);
        const auto ran = [&] {
            return window.performed.contains(tag) || library->calls.contains(performed);
        };
        controller.actionForTag(tag)->trigger();
        // Nothing runs during trigger() itself; the command runs only once events are processed.
        EXPECT_FALSE(ran());
        EXPECT_TRUE(testsupport::waitUntil(ran));
    }
}

namespace {
QStringList itemsOf(const QMenu& menu)
{
    QStringList items;
    for (const QAction* item : menu.actions())
        items.append(item->isSeparator() ? QStringLiteral("-") : item->text());
    return items;
}
} // namespace

TEST_F(MenuFixture, theEditMenuActsOnTheFocusedTextField)
{
    MainController controller(services);
    controller.buildInterface();
    QAction* cut = controller.actionForTag(MenuCut);
    QAction* copy = controller.actionForTag(MenuCopy);
    QAction* paste = controller.actionForTag(MenuPaste);
    QAction* remove = controller.actionForTag(MenuDelete);
    QAction* selectAll = controller.actionForTag(MenuSelectAll);
    QMenu* edit = menuHolding(controller, cut);
    ASSERT_NE(edit, nullptr);
    // The Edit menu's order and its separators are fixed, and Copy and Select All use the
    // platform's standard keys.
    EXPECT_EQ(itemsOf(*edit), (QStringList{"Undo", "Redo", "-", "Cut", "Copy", "Paste", "Delete",
                                           "Select All", "-", "Find"}));
    EXPECT_EQ(copy->shortcut(), QKeySequence(QKeySequence::Copy));
    EXPECT_EQ(selectAll->shortcut(), QKeySequence(QKeySequence::SelectAll));

    auto* field = new QLineEdit(&keyWindow);
    keyWindow.setCentralWidget(field);
    showKeyWindow();
    field->setFocus();
    ASSERT_TRUE(testsupport::waitUntil([field] { return field->hasFocus(); }));
    field->setText(QStringLiteral("Ann Lee"));
    // Selects "Ann ", the first four characters of "Ann Lee".
    field->setSelection(0, 4);

    EXPECT_TRUE(controller.validateMenuItem(copy));
    controller.menuAction(copy);
    EXPECT_EQ(QGuiApplication::clipboard()->text(), QStringLiteral("Ann "));
    // Cut removes "Ann " and leaves "Lee". With nothing selected, Cut is then disabled.
    controller.menuAction(cut);
    EXPECT_EQ(field->text(), QStringLiteral("Lee"));
    EXPECT_FALSE(controller.validateMenuItem(cut)); // nothing selected any more
    field->setCursorPosition(3);
    ASSERT_TRUE(controller.validateMenuItem(paste));
    // Pasting "Ann " at cursor position 3 gives "LeeAnn ".
    controller.menuAction(paste);
    EXPECT_EQ(field->text(), QStringLiteral("LeeAnn "));
    controller.menuAction(selectAll);
    EXPECT_EQ(field->selectedText(), QStringLiteral("LeeAnn "));
    ASSERT_TRUE(controller.validateMenuItem(remove));
    // Delete on the whole selection empties the field.
    controller.menuAction(remove);
    EXPECT_TRUE(field->text().isEmpty());
    // The field keeps the focus for the next key.
    EXPECT_TRUE(field->hasFocus());

    // A password never reaches the clipboard.
    field->setEchoMode(QLineEdit::Password);
    field->setText(QStringLiteral("secret"));
    field->selectAll();
    // In password mode, copy and cut are refused, while delete still works.
    EXPECT_FALSE(controller.validateMenuItem(copy));
    EXPECT_FALSE(controller.validateMenuItem(cut));
    EXPECT_TRUE(controller.validateMenuItem(remove));
    keyWindow.setCentralWidget(nullptr);

    // A table copies every selected row, its shown columns in the order shown.
    QStandardItemModel rows(3, 3);
    for (int row = 0; row < 3; ++row)
        for (int column = 0; column < 3; ++column)
            rows.setItem(row, column,
                         new QStandardItem(QStringLiteral("r%1c%2").arg(row).arg(column)));
    auto* table = new QTableView(&keyWindow);
    table->setModel(&rows);
    // Column 1 is hidden and section 2 is moved in front, so the shown order is column 2 then
    // column 0.
    table->setColumnHidden(1, true);
    table->horizontalHeader()->moveSection(2, 0);
    keyWindow.setCentralWidget(table);
    table->setFocus();
    ASSERT_TRUE(testsupport::waitUntil([table] { return table->hasFocus(); }));
    table->clearSelection();
    // A table with no selection gives Copy nothing to act on.
    EXPECT_FALSE(controller.validateMenuItem(copy));
    controller.menuAction(selectAll);
    ASSERT_TRUE(controller.validateMenuItem(copy));
    controller.menuAction(copy);
    // Each row becomes its shown cells joined by tabs. Rows are joined by newlines with none at
    // the end, so row 0 gives "r0c2\tr0c0".
    EXPECT_EQ(QGuiApplication::clipboard()->text(),
              QStringLiteral("r0c2\tr0c0\nr1c2\tr1c0\nr2c2\tr2c0"));
    keyWindow.setCentralWidget(nullptr);
}

TEST_F(MenuFixture, undoAndRedoTitlesAndTheGroupsMenuAreTheKeyWindowsOnly)
{
    MainController controller(services);
    controller.buildInterface();
    QAction* undo = controller.actionForTag(MenuUndo);
    undo->setText(QStringLiteral("Undo Typing"));
    // With no key window, Undo is disabled and its title goes back to plain "Undo".
    EXPECT_FALSE(controller.validateMenuItem(undo));
    EXPECT_EQ(undo->text(), QStringLiteral("Undo"));

    // What a database window appended after New Group and New Smart Group goes with it.
    QAction* newGroup = controller.actionForTag(MenuNewGroup);
    QMenu* groups = menuHolding(controller, newGroup);
    ASSERT_NE(groups, nullptr);
    QAction copy(QStringLiteral("Rename Group…"));
    groups->addSeparator();
    groups->addAction(&copy);
    // With no key window, the groups menu keeps only its first two items, so the separator and the
    // item a window appended are removed.
    EXPECT_FALSE(controller.validateMenuItem(newGroup));
    EXPECT_EQ(itemsOf(*groups), (QStringList{"New Group…", "New Smart Group…"}));
}

// Close all before an operation ----------------------------------------------------------------

namespace {
struct CloseAllCase {
    const char* name;
    bool dbsOpened;
    // Index into the alert's buttons: 0 is Proceed, 1 is Cancel.
    int answer; // 0 Proceed, 1 Cancel
    bool closeAllAnswer;
    // Whether the backup reaches the device-sync target.
    bool goesOn;
    // The informative texts of the alerts shown, in order.
    QStringList alerts;
};

void PrintTo(const CloseAllCase& c, std::ostream* os)
{
    *os << c.name;
}

const QString kCloseText =
    QStringLiteral("Before to proceed with the operation, all open database will be closed.");
} // namespace

class CloseAll : public MenuFixture, public ::testing::WithParamInterface<CloseAllCase> {};

TEST_P(CloseAll, aBackupToThisComputerStartsOnlyWhenEveryWindowClosed)
{
    const CloseAllCase& c = GetParam();
    MainController controller(services);
    controller.buildInterface();
    library->dbsOpened = c.dbsOpened;
    library->closeAllAnswer = c.closeAllAnswer;
    Alert::TestHook::pushAnswer(c.answer);
    // The backup asks to close only when databases are open. A refusal to close ends it with a
    // second alert.
    controller.menuAction(controller.actionForTag(MenuBackUpOnThisComputer));

    EXPECT_EQ(deviceSync.performed.contains(MenuBackUpOnThisComputer), c.goesOn);
    QStringList informative;
    for (const AlertRequest& alert : Alert::TestHook::shown()) {
        // Every alert of this command carries the same message title.
        EXPECT_EQ(alert.messageText, QStringLiteral("Backup on User Disk"));
        informative << alert.informativeText;
    }
    EXPECT_EQ(informative, c.alerts);
    // closeAllDBs is called only when databases are open and Proceed was chosen.
    EXPECT_EQ(library->calls.contains(QStringLiteral("closeAll")), c.dbsOpened && c.answer == 0);
}

INSTANTIATE_TEST_SUITE_P(
    Table, CloseAll,
    ::testing::Values(CloseAllCase{"NoWindows", false, 0, true, true, {}},
                      CloseAllCase{"Cancel", true, 1, true, false, {kCloseText}},
                      CloseAllCase{"Proceed", true, 0, true, true, {kCloseText}},
                      CloseAllCase{"ProceedButOneRefuses",
                                   true,
                                   0,
                                   false,
                                   false,
                                   {kCloseText, QStringLiteral("Cannot close DBs")}}),
    [](const ::testing::TestParamInfo<CloseAllCase>& info) {
        return std::string(info.param.name);
    });

TEST_F(MenuFixture, onlyTheCommandsThatReplaceBundlesAskToCloseAndTheyNameThePlace)
{
    MainController controller(services);
    controller.buildInterface();
    library->dbsOpened = true;
    library->enabled = {MenuRestoreFromDropbox, MenuMailDatabase};
    services.cloudDriveAvailable = [] { return true; };
    // Three Cancels are queued. The two restores take one each, and the third is left for
    // closeAllDbsBeforeSync below.
    for (int i = 0; i < 3; ++i)
        Alert::TestHook::pushAnswer(1);
    controller.menuAction(controller.actionForTag(MenuRestoreFromDropbox));
    controller.menuAction(controller.actionForTag(MenuRestoreFromCloudFolder));
    // Mailing a database is performed by the library without asking. Restoring a device goes
    // straight to the device-sync target.
    controller.menuAction(controller.actionForTag(MenuMailDatabase));
    controller.menuAction(controller.actionForTag(MenuRestoreDevice));
    const QList<AlertRequest> shown = Alert::TestHook::shown();
    ASSERT_EQ(shown.size(), 2);
    EXPECT_EQ(shown.at(0).messageText, QStringLiteral("Restore from Dropbox"));
    EXPECT_EQ(shown.at(1).messageText, QStringLiteral("Restore from Cloud Folder"));
    EXPECT_EQ(shown.at(0).buttons,
              (QStringList{QStringLiteral("Proceed"), QStringLiteral("Cancel")}));
    EXPECT_EQ(library->calls, QStringList{QStringLiteral("perform:%1").arg(MenuMailDatabase)});
    EXPECT_EQ(deviceSync.performed, QList<int>{MenuRestoreDevice});
    // Open databases make it ask. The third queued Cancel makes it return false, and the alert's
    // title is "Syncing with " plus the given place.
    EXPECT_EQ(controller.closeAllDbsBeforeSync(QStringLiteral("iOS Device")), false);
    EXPECT_EQ(Alert::TestHook::shown().last().messageText,
              QStringLiteral("Syncing with iOS Device"));
    services.cloudDriveAvailable = nullptr;
}

TEST_F(MenuFixture, theCloudFolderBackupAsksToCloseOnlyWhenTheFolderIsThere)
{
    MainController controller(services);
    controller.buildInterface();
    library->dbsOpened = true;
    library->enabled = {MenuBackUpToCloudFolder};
    bool available = false;
    services.cloudDriveAvailable = [&available] { return available; };
    // Without a folder an alert says so; its button opens the pane that chooses one.
    for (const int tag :
         {MenuBackUpToCloudFolder, MenuRestoreFromCloudFolder, MenuDeleteCloudFolderBackups}) {
        Alert::TestHook::reset();
        Alert::TestHook::pushAnswer(0); // "Choose Cloud Folder…"
        controller.menuAction(controller.actionForTag(tag));
        ASSERT_EQ(Alert::TestHook::shown().size(), 1) << tag;
        EXPECT_EQ(Alert::TestHook::shown().first().messageText,
                  QStringLiteral("No Cloud Folder is set"));
        EXPECT_EQ(Alert::TestHook::shown().first().buttons.first(),
                  QStringLiteral("Choose Cloud Folder…"));
        ASSERT_TRUE(PreferencesWindow::existing());
        EXPECT_TRUE(PreferencesWindow::existing()->isVisible());
        EXPECT_EQ(PreferencesWindow::existing()->currentPane(),
                  PreferencesWindow::existing()->syncView());
        // Hidden so the next round's check sees the window shown again by its own alert.
        PreferencesWindow::existing()->hide();
    }
    EXPECT_TRUE(library->calls.isEmpty());
    EXPECT_TRUE(deviceSync.performed.isEmpty());
    Alert::TestHook::reset();

    available = true;
    Alert::TestHook::pushAnswer(0); // "Proceed"
    // With a folder, Proceed closes every database and then the library performs the backup, in
    // that order.
    controller.menuAction(controller.actionForTag(MenuBackUpToCloudFolder));
    ASSERT_EQ(Alert::TestHook::shown().size(), 1);
    EXPECT_EQ(Alert::TestHook::shown().first().messageText,
              QStringLiteral("Backup on Cloud Folder"));
    EXPECT_EQ(library->calls,
              (QStringList{QStringLiteral("closeAll"),
                           QStringLiteral("perform:%1").arg(MenuBackUpToCloudFolder)}));
    services.cloudDriveAvailable = nullptr;
}

// Application commands -------------------------------------------------------------------------

namespace {
struct PageCase {
    int tag;
    QString key;
};
} // namespace

class WebPages : public ControllerFixture, public ::testing::WithParamInterface<PageCase> {};

TEST_P(WebPages, openTheAddressOfTheirSetting)
{
    // The hook records each address instead of opening a browser.
    WebAddress::TestHook::enable();
    WebAddress::TestHook::reset();
    // Each page command opens exactly the address held in its setting.
    Settings::instance().setValue(GetParam().key, QStringLiteral("http://127.0.0.1:9/page"));
    MainController controller(services);
    controller.menuAction(controller.actionForTag(GetParam().tag));
    EXPECT_EQ(WebAddress::TestHook::opened(),
              QList<QUrl>{QUrl(QStringLiteral("http://127.0.0.1:9/page"))});
}

INSTANTIATE_TEST_SUITE_P(Table, WebPages,
                         ::testing::Values(PageCase{MenuHelp, SettingsKey::HelpPageURL},
                                           PageCase{MenuSupport, SettingsKey::SupportPageURL},
                                           PageCase{MenuMakersSite, SettingsKey::HomePageURL}));

// With no browser on the machine (none on PATH, no $BROWSER) F1 says so instead of nothing.
TEST_F(ControllerFixture, helpWithNoBrowserSaysWhy)
{
    WebAddress::TestHook::disable();
    Alert::TestHook::reset();
    const QByteArray path = qgetenv("PATH");
    const QByteArray browser = qgetenv("BROWSER");
    const QString emptyFolder = testsupport::homeFolder() + QStringLiteral("/no-programs");
    QDir().mkpath(emptyFolder);
    // With PATH pointing at an empty folder and BROWSER unset, no browser can be found.
    qputenv("PATH", QFile::encodeName(emptyFolder));
    qunsetenv("BROWSER");
    Settings::instance().setValue(SettingsKey::HelpPageURL,
                                  QStringLiteral("https://help.cardexo.invalid/"));
    MainController controller(services);
    controller.menuAction(controller.actionForTag(MenuHelp));
    // The environment is restored before any assertion, so a failing one cannot leave later tests
    // without PATH.
    qputenv("PATH", path);
    if (!browser.isNull())
        qputenv("BROWSER", browser);

    ASSERT_EQ(Alert::TestHook::shown().size(), 1);
    EXPECT_TRUE(Alert::TestHook::shown().first().informativeText.contains(
        QLatin1String("No web browser could open the page https://help.cardexo.invalid/")))
        << Alert::TestHook::shown().first().informativeText.toStdString();
}

TEST_F(ControllerFixture, aboutAndTheTextWindowsOpenFromTheMenu)
{
    MainController controller(services);
    controller.menuAction(controller.actionForTag(MenuAbout));
    ASSERT_NE(AboutWindow::current(), nullptr);
    EXPECT_TRUE(AboutWindow::current()->isVisible());
    controller.menuAction(controller.actionForTag(MenuAcknowledgments));
    controller.menuAction(controller.actionForTag(MenuLicenseAgreement));
    QStringList titles;
    for (QWidget* w : QApplication::topLevelWidgets()) {
        if (qobject_cast<TextWindow*>(w) && w->isVisible())
            titles << w->windowTitle();
    }
    // Sorted, since topLevelWidgets gives no fixed order.
    titles.sort();
    EXPECT_EQ(titles, (QStringList{QStringLiteral("Acknowledgments"),
                                   QStringLiteral("License Agreement")}));
}

TEST_F(ControllerFixture, dropboxSettingsOpenThePreferencesOnTheDropboxPane)
{
    MainController controller(services);
    // The controller has no preferences window until a command opens one.
    EXPECT_EQ(controller.preferencesController(), nullptr);
    controller.menuAction(controller.actionForTag(MenuDropboxSettings));
    ASSERT_NE(controller.preferencesController(), nullptr);
    EXPECT_TRUE(controller.preferencesController()->isVisible());
    EXPECT_EQ(controller.preferencesController()->currentPane(),
              controller.preferencesController()->dropboxView());
}

TEST_F(ControllerFixture, otherPartsSendTheUserToTheDropboxPaneWithoutTakingThePreferences)
{
    MainController controller(services);
    ASSERT_TRUE(bool(services.showPreferences));
    // The callback the controller put into ShellServices uses the shared preferences window. It
    // does not set the controller's own pointer.
    services.showPreferences();
    EXPECT_EQ(controller.preferencesController(), nullptr);
    EXPECT_EQ(PreferencesWindow::shared().currentPane(), PreferencesWindow::shared().dropboxView());
}

TEST_F(ControllerFixture, untickingPicturesInThePreferencesReachesTheLibrary)
{
    MainController controller(services);
    controller.buildInterface();
    controller.launchFinished();
    controller.menuAction(controller.actionForTag(MenuPreferences));
    QCheckBox* pictures = controller.preferencesController()->showImagesInListColumnButton();
    // Ticked first, so the click below unticks it, and the library is then told "showImages:0".
    pictures->setChecked(true);
    pictures->click();
    EXPECT_EQ(library->calls.last(), QStringLiteral("showImages:0"));
}

TEST_F(ControllerFixture, aManualCheckAlertsAndRefreshesThePreferencesStatus)
{
    LocalHttpServer server;
    // The document the check fetches reports version 0.1 as the last one, which gives the "You're
    // up-to-date." result.
    server.setReply(200, "<English>\n<lastVersion>0.1</lastVersion>\n</English>\n");
    Settings::instance().setValue(SettingsKey::VersionCheckURL,
                                  server.url(QStringLiteral("/version_checking/Cardexo.xml")));
    Settings::instance().remove(SettingsKey::LastUpdatesCheck);
    MainController controller(services);
    controller.menuAction(controller.actionForTag(MenuPreferences));
    QLabel* status = controller.preferencesController()->updateLabel();
    EXPECT_EQ(status->text(), QStringLiteral("Status: never run"));

    controller.menuAction(controller.actionForTag(MenuCheckForUpdates));
    // The status line changes as soon as the check starts. The alert comes only after the server's
    // reply.
    EXPECT_TRUE(status->text().startsWith(QStringLiteral("Status: version checking was last run")));
    ASSERT_TRUE(testsupport::waitUntil([] { return !Alert::TestHook::shown().isEmpty(); }));
    EXPECT_EQ(Alert::TestHook::shown().first().messageText, QStringLiteral("You're up-to-date."));
    // The manual check makes exactly one request.
    EXPECT_EQ(server.requests(), 1);
}

TEST_F(ControllerFixture, theWeeklyCheckFollowsItsSetting)
{
    MainController controller(services);
    controller.buildInterface();
    controller.launchFinished();
    ASSERT_NE(controller.versionCheckTimer(), nullptr);
    EXPECT_TRUE(controller.versionCheckTimer()->isActive());
    // The weekly timer stops as soon as the setting turns off.
    Settings::instance().setValue(SettingsKey::AutoCheckForUpdates, false);
    EXPECT_FALSE(controller.versionCheckTimer()->isActive());
    Settings::instance().setValue(SettingsKey::AutoCheckForUpdates, true);
    // Turning the setting on twice still leaves the timer running.
    Settings::instance().setValue(SettingsKey::AutoCheckForUpdates, true);
    EXPECT_TRUE(controller.versionCheckTimer()->isActive());
}

TEST(WindowMenu, listsTheOpenDatabaseWindowsWithTheKeyOneChecked)
{
    QMenu menu;
    menu.addAction(QStringLiteral("Databases"));
    DBWindow books;
    books.setWindowTitle(QStringLiteral("Books"));
    DBWindow recipes;
    recipes.setWindowTitle(QStringLiteral("Recipes"));
    // Never shown, so it is not listed.
    DBWindow closed; // closed windows are not listed
    closed.setWindowTitle(QStringLiteral("Gone"));
    books.show();
    recipes.show();
    QApplication::setActiveWindow(&recipes);
    ASSERT_TRUE(testsupport::waitUntil([&] { return recipes.isActiveWindow(); }));

    const auto listed = [&menu] {
        QStringList titles;
        for (QAction* action : menu.actions()) {
            if (!action->isSeparator())
                titles << action->text() + (action->isChecked() ? QStringLiteral("*") : QString());
        }
        return titles;
    };
    // Visible database windows are appended after the menu's own items, with the active one
    // checked.
    MainController::listOpenWindows(&menu);
    EXPECT_EQ(listed(), (QStringList{QStringLiteral("Databases"), QStringLiteral("Books"),
                                     QStringLiteral("Recipes*")}));
    // Opening the menu again lists them once.
    MainController::listOpenWindows(&menu);
    EXPECT_EQ(listed().size(), 3);

    // Triggering a listed item makes its window active.
    menu.actions().at(2)->trigger(); // Books
    EXPECT_TRUE(testsupport::waitUntil([&] { return books.isActiveWindow(); }));
}
