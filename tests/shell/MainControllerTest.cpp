#include "NotificationNames.h"
#include "MainController.h"
#include "AccessCodeDigest.h"
#include "AccessCodeLock.h"
#include "AccessCodeWindow.h"
#include "DBWindow.h"
#include "DBWindowManager.h"
#include "MenuCommandTag.h"
#include "NetServiceBrowser.h"
#include "OpenSectionInterface.h"
#include "ShellServices.h"
#include "ShellTestSupport.h"
#include "SingleInstance.h"

#include "Alert.h"
#include "NotificationCenter.h"
#include "Settings.h"
#include "TestSupport.h"

#include <QAction>
#include <QLineEdit>
#include <QMainWindow>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QToolButton>

#include <gtest/gtest.h>

#include <thread>

namespace {

// The library controller's side of the conversation, recorded.
class RecordingLibrary : public OpenSectionInterface {
public:
    explicit RecordingLibrary(QWidget* container) : view(new QWidget(container)) {}
    QWidget* view;
    QStringList calls;
    bool escapeAnswer = false;
    bool importAnswer = true;

    QWidget* openView() override { return view; }
    void openDBNameFromSavedState(const QString& name) override
    {
        calls << QStringLiteral("restore:") + name;
    }
    void applicationWillTerminate() override { calls << QStringLiteral("willTerminate"); }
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
    bool hasDBsOpened() override { return false; }
    bool closeAllDBs() override { return true; }
    void emailDBType(int) override {}
    void undo() override { calls << QStringLiteral("undo"); }
    void redo() override {}
    bool canUndo() override { return undoable; }
    bool canRedo() override { return false; }
    void performFind() override {}
    bool canPerformFind() override { return false; }
    void switchSection() override {}
    int currentSection() override { return 0; }
    bool canSwitchToDefine() override { return false; }
    void switchToNextDB() override {}
    void switchToPrevDB() override {}
    bool canSwitchBetweenDBs() override { return false; }
    void closeDB(DBWindowManager*) override {}
    void showDatabasesWindow() override { calls << QStringLiteral("showDatabases"); }
    bool undoable = false;
};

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
    RecordingLibrary* library = nullptr;
    QStringList browserLog;
    QStringList csvWindows;

    void SetUp() override
    {
        Alert::TestHook::reset();
        Alert::TestHook::enable();
        ShellServices& services = ShellServices::shared();
        services.makeLibraryController = [this](MainController&, QWidget* container) {
            auto lib = std::make_unique<RecordingLibrary>(container);
            library = lib.get();
            return std::unique_ptr<OpenSectionInterface>(std::move(lib));
        };
        services.makeServiceBrowser = [this](MainController&) {
            return std::make_unique<RecordingBrowser>(&browserLog);
        };
        services.showImportCSVWindow = [this](const QString& path, OpenSectionInterface* d) {
            csvWindows << path;
            EXPECT_EQ(d, library);
        };
    }
};

} // namespace

TEST_F(ControllerFixture, aRefusedGateEndsBeforeAnyWindowAndKeepsTheWindowsToRestore)
{
    Settings::instance().setValue(QStringLiteral("Protect"), true);
    Settings::instance().setValue(QStringLiteral("ProtectPasswd"),
                                  accessCodeDigest(QStringLiteral("1234")));
    MainController controller;
    controller.buildInterface();
    controller.applicationRestoreWindowWithState({{QStringLiteral("n"), QStringLiteral("Books")}});
    controller.applicationOpenFile(QStringLiteral("/tmp/list.csv"));
    QTimer::singleShot(0, [&controller] {
        EXPECT_TRUE(controller.lockButton()->isChecked());
        QTest::mouseClick(controller.accessCodeWindow()->cancelButton(), Qt::LeftButton);
    });
    controller.applicationDidFinishLaunching();

    EXPECT_TRUE(controller.gateRefused());
    EXPECT_TRUE(controller.terminateRequested());
    EXPECT_FALSE(controller.mainWindow()->isVisible());
    EXPECT_TRUE(browserLog.isEmpty());
    EXPECT_TRUE(csvWindows.isEmpty());
    EXPECT_EQ(library->calls, QStringList{QStringLiteral("willTerminate")});
    EXPECT_EQ(MainController::savedWindowStates(),
              (QList<QVariantMap>{{{QStringLiteral("n"), QStringLiteral("Books")}}}));
    EXPECT_FALSE(Settings::instance().contains(QStringLiteral("MainWindow")));
}

TEST_F(ControllerFixture, aPassedGateShowsTheMainWindowThenRestoresThenOpensTheLastFile)
{
    Settings::instance().setValue(QStringLiteral("Protect"), true);
    Settings::instance().setValue(QStringLiteral("ProtectPasswd"),
                                  accessCodeDigest(QStringLiteral("1234")));
    MainController controller;
    controller.buildInterface();
    for (const char* name : {"Books", "Wine"})
        controller.applicationRestoreWindowWithState(
            {{QStringLiteral("n"), QString::fromLatin1(name)}});
    controller.applicationOpenFile(QStringLiteral("/tmp/first.csv"));
    controller.applicationOpenFile(QStringLiteral("/tmp/Models.CardexoTemplate"));
    Alert::TestHook::pushAnswer(0); // "Import"
    QTimer::singleShot(0, [&controller] {
        QTest::keyClicks(controller.accessCodeWindow()->field(), QStringLiteral("1234"));
        QTest::mouseClick(controller.accessCodeWindow()->okButton(), Qt::LeftButton);
    });
    controller.applicationDidFinishLaunching();

    EXPECT_FALSE(controller.gateRefused());
    EXPECT_TRUE(controller.mainWindow()->isVisible());
    EXPECT_TRUE(controller.titleView()->isVisible());
    EXPECT_EQ(browserLog, QStringList{QStringLiteral("browse:_cdx._tcp.:")});
    EXPECT_EQ(library->calls,
              (QStringList{QStringLiteral("restore:Books"), QStringLiteral("restore:Wine"),
                           QStringLiteral("importTemplate:/tmp/Models.CardexoTemplate")}));
    EXPECT_TRUE(csvWindows.isEmpty()); // only the last file was kept
    ASSERT_EQ(Alert::TestHook::shown().size(), 1);
    EXPECT_EQ(Alert::TestHook::shown().at(0).informativeText,
              QStringLiteral("Do you want to import the template “Models”?"));
}

TEST_F(ControllerFixture, filesAreImportedByTheirExtension)
{
    MainController controller;
    controller.buildInterface();
    controller.applicationDidFinishLaunching();
    ASSERT_FALSE(controller.firstTime());

    EXPECT_TRUE(controller.applicationOpenFile(QStringLiteral("/data/people.csv")));
    EXPECT_EQ(csvWindows, QStringList{QStringLiteral("/data/people.csv")});

    // A CSV extension in capitals is offered as a database; Cancel answers no.
    Alert::TestHook::pushAnswer(1);
    EXPECT_FALSE(controller.applicationOpenFile(QStringLiteral("/data/PEOPLE.CSV")));
    EXPECT_EQ(Alert::TestHook::shown().last().informativeText,
              QStringLiteral("Do you want to import the database \"PEOPLE\"?"));
    EXPECT_EQ(Alert::TestHook::shown().last().buttons,
              (QStringList{QStringLiteral("Continue"), QStringLiteral("Cancel")}));

    Alert::TestHook::pushAnswer(0);
    library->importAnswer = false;
    EXPECT_FALSE(controller.applicationOpenFile(QStringLiteral("/data/Books.cardexo")));
    EXPECT_EQ(library->calls.last(), QStringLiteral("importDB:/data/Books.cardexo"));

    // A template answers yes with either button.
    Alert::TestHook::pushAnswer(1);
    EXPECT_TRUE(controller.applicationOpenFile(QStringLiteral("/data/t.cardexoTEMPLATE")));
    EXPECT_FALSE(library->calls.last().startsWith(QStringLiteral("importTemplate")));
}

TEST_F(ControllerFixture, keyMonitorSendsEscapeAndReturnOfTheMainWindowToTheLibrary)
{
    MainController controller;
    controller.buildInterface();
    controller.applicationDidFinishLaunching();
    library->calls.clear();
    QWidget* inMain = library->view;

    library->escapeAnswer = true;
    QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
    EXPECT_TRUE(QCoreApplication::sendEvent(inMain, &escape) || escape.isAccepted());
    EXPECT_EQ(library->calls, QStringList{QStringLiteral("escape")});

    // Unused by the library, the key goes on up to the window; the library is asked once.
    library->calls.clear();
    QTest::keyClick(inMain, Qt::Key_Return);
    EXPECT_EQ(library->calls, QStringList{QStringLiteral("return")});
    QTest::keyClick(inMain, Qt::Key_Return);
    EXPECT_EQ(library->calls.size(), 2);

    library->calls.clear();
    QTest::keyClick(inMain, Qt::Key_A);
    QWidget other;
    other.show();
    QTest::keyClick(&other, Qt::Key_Escape);
    EXPECT_TRUE(library->calls.isEmpty());
}

TEST_F(ControllerFixture, viewStackMovesHideAndShowTheTitleView)
{
    MainController controller;
    controller.buildInterface();
    controller.applicationDidFinishLaunching();
    QWidget chooser(controller.libraryContainer());
    controller.navigationControllerDidPush(nullptr, &chooser);
    EXPECT_FALSE(controller.titleView()->isVisible());
    controller.mainWindow()->setWindowTitle(QStringLiteral("Templates"));
    controller.navigationControllerDidPopTo(nullptr, &chooser);
    EXPECT_FALSE(controller.titleView()->isVisible());
    controller.navigationControllerDidPopTo(nullptr, library->openView());
    EXPECT_TRUE(controller.titleView()->isVisible());
    EXPECT_EQ(controller.mainWindow()->windowTitle(), QStringLiteral("Databases"));
}

TEST_F(ControllerFixture, showImagesPreferenceReachesTheLibrary)
{
    MainController controller;
    controller.buildInterface();
    controller.applicationDidFinishLaunching();
    NotificationCenter::defaultCenter().post(
        NotificationName::ShowImagesInListColChanged, nullptr,
        {{NotificationKey::ShowImagesInListCol, true}});
    EXPECT_TRUE(library->calls.contains(QStringLiteral("showImages:1")));
}

TEST_F(ControllerFixture, menuItemsFollowTheirState)
{
    MainController controller;
    controller.buildInterface();
    QAction* access = controller.actionForTag(MenuAccessCode);
    ASSERT_NE(access, nullptr);
    EXPECT_TRUE(controller.validateMenuItem(access));
    EXPECT_EQ(access->text(), QStringLiteral("Turn Access Code On"));
    controller.accessCodeLock()->setLockButtonOn(true);
    controller.validateMenuItem(access);
    EXPECT_EQ(access->text(), QStringLiteral("Turn Access Code Off"));

    QAction* undo = controller.actionForTag(MenuUndo);
    EXPECT_FALSE(controller.validateMenuItem(undo));
    library->undoable = true;
    EXPECT_TRUE(controller.validateMenuItem(undo));
    controller.menuAction(undo);
    EXPECT_EQ(library->calls.last(), QStringLiteral("undo"));
    // A command whose item is disabled does nothing, even from a shortcut.
    library->undoable = false;
    controller.menuAction(undo);
    EXPECT_EQ(library->calls.count(QStringLiteral("undo")), 1);

    controller.menuAction(controller.actionForTag(MenuDatabases));
    EXPECT_EQ(library->calls.last(), QStringLiteral("showDatabases"));
}

TEST_F(ControllerFixture, dockClickBringsTheMainWindowBackOnlyWithoutVisibleWindows)
{
    MainController controller;
    controller.buildInterface();
    controller.applicationDidFinishLaunching();
    EXPECT_FALSE(controller.applicationShouldHandleReopen(true));
    controller.mainWindow()->hide();
    EXPECT_TRUE(controller.applicationShouldHandleReopen(false));
    EXPECT_TRUE(controller.mainWindow()->isVisible());
}

TEST_F(ControllerFixture, closingTheLastDatabaseWindowBringsTheLibraryBack)
{
    ShellServices::shared().makeUseSection = nullptr;
    ShellServices::shared().makeStructureSection = nullptr;
    MainController controller;
    controller.buildInterface();
    controller.applicationDidFinishLaunching();
    shelltest::makeBundle(QStringLiteral("Solo.cardexo"));
    auto* solo = new DBWindowManager(QStringLiteral("Solo.cardexo"));
    solo->loadDb();
    solo->showWindow();
    ASSERT_TRUE(shelltest::waitForLoads());
    controller.mainWindow()->hide(); // opening a database hides the library

    // While a database window is shown, the library window's close button only hides it.
    EXPECT_TRUE(controller.mainWindowShouldClose());
    EXPECT_FALSE(controller.terminateRequested());

    EXPECT_TRUE(solo->closeDB());
    delete solo;
    EXPECT_TRUE(testsupport::waitUntil([&] { return controller.mainWindow()->isVisible(); }));
}

TEST_F(ControllerFixture, shutDownSavesTheFrameAndTheOpenDatabaseWindows)
{
    ShellServices::shared().makeUseSection = nullptr;
    ShellServices::shared().makeStructureSection = nullptr;
    MainController controller;
    controller.buildInterface();
    controller.applicationDidFinishLaunching();
    shelltest::makeBundle(QStringLiteral("People.cardexo"));
    DBWindowManager people(QStringLiteral("People.cardexo"));
    people.loadDb();
    people.showWindow();
    ASSERT_TRUE(shelltest::waitForLoads());
    DBWindow closed; // closed, its deletion still pending
    closed.setWindowTitle(QStringLiteral("Gone"));
    closed.show();
    closed.hide();
    controller.mainWindow()->setGeometry(40, 50, 900, 600);
    controller.applicationWillTerminate();
    EXPECT_EQ(library->calls.last(), QStringLiteral("willTerminate"));
    EXPECT_EQ(Settings::instance().stringValue(QStringLiteral("MainWindow")),
              QStringLiteral("{{40, 50}, {900, 600}}"));
    EXPECT_EQ(MainController::savedWindowStates(),
              (QList<QVariantMap>{{{QStringLiteral("n"), QStringLiteral("People")}}}));
}

TEST_F(ControllerFixture, aSecondLaunchHandsItsFilesToTheRunningProgram)
{
    MainController controller;
    controller.buildInterface();
    controller.applicationDidFinishLaunching();
    SingleInstance instance;
    ASSERT_TRUE(instance.listen());
    QObject::connect(&instance, &SingleInstance::filesReceived, &controller,
                     &MainController::handleForwardedFiles);
    bool forwarded = false;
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

TEST(SingleInstance, noRunningProgramMeansNoForwarding)
{
    EXPECT_FALSE(SingleInstance::forwardToRunningInstance({QStringLiteral("/x.csv")}));
}
