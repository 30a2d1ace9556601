// The companion found through a real Avahi daemon on loopback, and a device run through it.
#include "PrivateAvahi.h"

#include "AvahiDiscovery.h"
#include "DeviceSyncCommands.h"
#include "FtpTestServer.h"
#include "TestSupport.h"

#include "Alert.h"
#include "FolderPaths.h"
#include "Settings.h"
#include "SettingsKeys.h"

#include <QDir>
#include <QFileInfo>
#include <QMainWindow>

#include <gtest/gtest.h>

namespace {

// An unreadable file gives "<missing>" rather than empty bytes, so a failed comparison prints
// which side was absent.
QByteArray readFile(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}

} // namespace

// One case, so one daemon per process: the browse through the shell's service-browser layer
// finds the published test server, the device backup connects to it, and the service goes when
// it is no longer published.
TEST(AvahiLoopback, theBrowseFindsThePublishedServerAndTheDeviceBackupConnectsToIt)
{
    PrivateAvahi avahi;
    // The test skips, with the reason, when no private daemon can be started.
    if (!avahi.start())
        GTEST_SKIP() << avahi.skipReason().toStdString();
    // Creates the data folders the sync front end reads and writes.
    for (const QString& folder :
         {FolderPaths::databasesPath(), FolderPaths::modelsPath(),
          FolderPaths::thisComputerBackupsPath(), FolderPaths::deviceBackupsPath()})
        QDir().mkpath(folder);
    FtpTestServer server({.deviceLayout = true});
    ASSERT_TRUE(server.start()) << server.errorText().toStdString();
    // The sync password setting is set to the test server's password.
    Settings::instance().setValue(SettingsKey::SyncPassword, server.password());
    ASSERT_TRUE(
        avahi.publish(QStringLiteral("Test iPhone"), QStringLiteral("_cdx._tcp"), server.port()));

    Alert::TestHook::enable();
    Alert::TestHook::reset();
    QMainWindow window;
    DeviceSyncFrontEnd::Hooks hooks;
    // These hooks list no databases and answer no address, so the service address has to come from
    // the browse.
    hooks.databasesList = [] { return QStringList(); };
    hooks.reloadDbArray = [] {};
    hooks.askAddress = [](int) -> std::optional<QString> { return std::nullopt; };
    DeviceSyncCommands commands(&window, hooks, std::make_unique<AvahiDiscovery>());
    DeviceSyncFrontEnd& frontEnd = commands.frontEnd();
    const std::unique_ptr<NetServiceBrowser> browser = commands.makeBrowser();
    browser->searchForServicesOfType(QStringLiteral("_cdx._tcp."), QString());
    // Waits until the browse has given the front end an address, with 20000 as the limit.
    ASSERT_TRUE(
        testsupport::waitUntil([&] { return !frontEnd.serviceAddress().isEmpty(); }, 20000));
    ASSERT_TRUE(frontEnd.service());
    EXPECT_EQ(frontEnd.service()->name, "Test iPhone");
    EXPECT_EQ(frontEnd.serviceAddress(), "127.0.0.1");

    Alert::TestHook::pushAnswer(0); // "Backup"
    frontEnd.backupDeviceNow();
    // The run is active right after the backup starts; the wait then runs until it has ended.
    ASSERT_TRUE(frontEnd.runActive());
    ASSERT_TRUE(testsupport::waitUntil([&] { return !frontEnd.runActive(); }, 20000));
    // Exactly two alerts are shown, the first being the one the pushed answer replied to. The
    // second reports success.
    ASSERT_EQ(Alert::TestHook::shown().size(), 2);
    EXPECT_EQ(Alert::TestHook::shown().at(1).messageText, "Backup successful.");
    // Exactly one backup folder is made, and its database must match the server's byte for byte.
    const QStringList backups =
        QDir(FolderPaths::deviceBackupsPath()).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    ASSERT_EQ(backups.size(), 1);
    EXPECT_EQ(readFile(FolderPaths::deviceBackupsPath() + "/" + backups.first() +
                       "/Books.cardexo/database.db"),
              readFile(server.root() + "/Books.cardexo/database.db"));

    avahi.unpublish();
    // Once the service is no longer published, the front end drops it. The browser is stopped only
    // after that.
    EXPECT_TRUE(testsupport::waitUntil([&] { return !frontEnd.service(); }, 20000));
    browser->stop();
}
