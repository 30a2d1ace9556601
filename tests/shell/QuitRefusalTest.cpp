#include "MainController.h"
#include "QuitRefusalRegistry.h"
#include "ShellServices.h"

#include "Alert.h"

#include <QCoreApplication>
#include <QTimer>

#include <gtest/gtest.h>

TEST(QuitRefusal, registryCountsRunningJobs)
{
    QuitRefusalRegistry& registry = QuitRefusalRegistry::instance();
    EXPECT_FALSE(registry.isBusy());
    const int sync = registry.begin(QStringLiteral("sync"));
    {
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
        QuitRefusalRegistry::Job backup(QStringLiteral("backup"));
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
    QTimer::singleShot(0, [&controller] { EXPECT_TRUE(controller.requestQuit()); });
    QTimer::singleShot(5000, [] { QCoreApplication::exit(2); }); // a guard, never reached
    EXPECT_EQ(QCoreApplication::exec(), 0);
    EXPECT_TRUE(quitting);
    EXPECT_EQ(Alert::TestHook::shown().size(), 1);
}
