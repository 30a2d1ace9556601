/*
 * Checks that quitting is refused while a job registered in QuitRefusalRegistry runs. Jobs enter
 * the shared registry singleton either through begin/end with an int token or through the scoped
 * Job object, and MainController::requestQuit consults the registry, showing an alert through
 * Alert::TestHook instead of quitting. Tests that expect a real quit run QCoreApplication::exec
 * and learn of the quit through aboutToQuit. A 5-second timer exits with code 2, so a loop that
 * never quits fails the exec()==0 expectation instead of hanging. Each test resets and enables the
 * alert hook so that alerts from earlier tests are not counted.
 */
#include "MainController.h"
#include "QuitRefusalRegistry.h"
#include "ShellServices.h"

#include "Alert.h"

#include "TestSupport.h"

#include <QCoreApplication>
#include <QDialog>
#include <QMainWindow>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

TEST(QuitRefusal, registryCountsRunningJobs)
{
    // The registry is a process-wide singleton, so this test ends every job it starts and relies
    // on it being idle on entry.
    QuitRefusalRegistry& registry = QuitRefusalRegistry::instance();
    EXPECT_FALSE(registry.isBusy());
    // begin answers a token, and end needs that same token to remove the job.
    const int sync = registry.begin(QStringLiteral("sync"));
    {
        // Job registers in its constructor and leaves when it goes out of scope, so only "sync"
        // remains after the block.
        QuitRefusalRegistry::Job restore(QStringLiteral("restore"));
        EXPECT_EQ(registry.runningJobs().size(), 2);
    }
    EXPECT_EQ(registry.runningJobs(), QStringList{QStringLiteral("sync")});
    registry.end(sync);
    EXPECT_FALSE(registry.isBusy());
}

TEST(QuitRefusal, quitIsRefusedWithAnAlertWhileAJobRunsAndImmediateOtherwise)
{
    Alert::TestHook::reset();
    Alert::TestHook::enable();
    ShellServices services;
    MainController controller(services);
    {
        // The scope ends the backup job before the event loop runs, so the second requestQuit sees
        // no job.
        QuitRefusalRegistry::Job backup(QStringLiteral("backup"));
        // false means the quit was refused. The alert count stays at 1 afterwards, which shows
        // that a quit with no job shows no alert.
        EXPECT_FALSE(controller.requestQuit());
        ASSERT_EQ(Alert::TestHook::shown().size(), 1);
        EXPECT_EQ(Alert::TestHook::shown().at(0).messageText, QStringLiteral("Info"));
        EXPECT_TRUE(
            Alert::TestHook::shown().at(0).informativeText.contains(QStringLiteral("Stop")));
        EXPECT_FALSE(controller.terminateRequested());
    }
    // No job: quit at once, no confirmation.
    bool quitting = false;
    QObject::connect(qApp, &QCoreApplication::aboutToQuit, [&quitting] { quitting = true; });
    // The request runs inside the event loop so that the quit can end exec, which must then return
    // 0.
    QTimer::singleShot(0, [&controller] { EXPECT_TRUE(controller.requestQuit()); });
    QTimer::singleShot(5000, [] { QCoreApplication::exit(2); }); // a guard, never reached
    EXPECT_EQ(QCoreApplication::exec(), 0);
    EXPECT_TRUE(quitting);
    EXPECT_EQ(Alert::TestHook::shown().size(), 1);
}

TEST(QuitRefusal, theQuitAlertNamesTheRunAndStopsItBeforeQuitting)
{
    Alert::TestHook::reset();
    Alert::TestHook::enable();
    ShellServices services;
    MainController controller(services);
    QuitRefusalRegistry& registry = QuitRefusalRegistry::instance();
    int stops = 0;
    int token = 0;
    // The run ends a moment after its stop, as a run's worker does.
    token = registry.begin(QStringLiteral("Backup"), [&] {
        ++stops;
        QTimer::singleShot(10, [&] { registry.end(token); });
    });
    bool quitting = false;
    QObject::connect(qApp, &QCoreApplication::aboutToQuit, [&quitting] { quitting = true; });
    // Answer 0 picks the first button, which is checked below to be "Stop and Quit".
    Alert::TestHook::pushAnswer(0); // Stop and Quit
    // requestQuit answers false because the quit is deferred until the job ends, yet aboutToQuit
    // must still fire.
    QTimer::singleShot(0, [&controller] { EXPECT_FALSE(controller.requestQuit()); });
    QTimer::singleShot(5000, [] { QCoreApplication::exit(2); });
    EXPECT_EQ(QCoreApplication::exec(), 0);
    EXPECT_TRUE(quitting);
    EXPECT_EQ(stops, 1);
    ASSERT_EQ(Alert::TestHook::shown().size(), 1);
    const AlertRequest& shown = Alert::TestHook::shown().at(0);
    EXPECT_TRUE(shown.informativeText.contains(QStringLiteral("Backup")));
    EXPECT_EQ(shown.buttons.first(), QStringLiteral("Stop and Quit"));
}

TEST(QuitRefusal, theQuitKeysInASheetAskToQuitAndARunThatCannotStopIsWaitedFor)
{
    Alert::TestHook::reset();
    Alert::TestHook::enable();
    ShellServices services;
    MainController controller(services);
    // This job is registered with a name and no stop action, and the alert offers to wait for it
    // rather than to stop it.
    QuitRefusalRegistry::Job restore(QStringLiteral("Restore"));
    // A sheet holds the keyboard: no menu of the window sees the keys.
    QDialog sheet(controller.mainWindow());
    sheet.setWindowModality(Qt::WindowModal);
    sheet.show();
    QTest::keyClick(&sheet, Qt::Key_Q, Qt::ControlModifier);
    // The alert may arrive only after events are processed, so the check polls for up to 5 s.
    ASSERT_TRUE(testsupport::waitUntil([] { return !Alert::TestHook::shown().isEmpty(); }, 5000));
    const AlertRequest& shown = Alert::TestHook::shown().at(0);
    EXPECT_TRUE(shown.informativeText.contains(QStringLiteral("Restore")));
    EXPECT_EQ(shown.buttons,
              (QStringList{QStringLiteral("Quit When Done"), QStringLiteral("Cancel")}));
    // No answer was pushed, so no termination may have been requested yet.
    EXPECT_FALSE(controller.terminateRequested());
}
