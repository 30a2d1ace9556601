// Backup, restore and delete runs of SyncManager, headless, against real FTP servers on
// 127.0.0.1: the companion-like test server and, when installed, proftpd, which is strict (no
// missing parents, RMD only of empty folders).
#include "BackupFolders.h"
#include "Clock.h"
#include "CloudBackupSource.h"
#include "DeviceTree.h"
#include "FolderPaths.h"
#include "FtpTestServer.h"
#include "ProftpdServer.h"
#include "QtPrinters.h"
#include "RecordingSyncView.h"
#include "Settings.h"
#include "SettingsKeys.h"
#include "SyncGate.h"
#include "SyncManager.h"
#include "SyncManagerFixture.h"
#include "TestSupport.h"

#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QScopeGuard>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <functional>
#include <memory>

namespace {

using namespace syncmanagertest;

// --- the gate

TEST(SyncGate, holdsOnePermitAtMost)
{
    // A fresh gate holds its single permit: the first tryTake takes it and the second fails until
    // give() hands it back.
    SyncGate gate;
    EXPECT_TRUE(gate.available());
    EXPECT_TRUE(gate.tryTake());
    EXPECT_FALSE(gate.tryTake());
    gate.give();
    EXPECT_TRUE(gate.available());
#ifdef QT_NO_DEBUG
    gate.give(); // a second give-back is ignored: still one permit
    // After the double give, one take succeeds and the next fails, so the count stayed at one
    // permit instead of rising to two.
    EXPECT_TRUE(gate.tryTake());
    EXPECT_FALSE(gate.tryTake());
    gate.give();
#endif
}

// --- backups on this computer

TEST_F(SyncManagerTest, aBackupHereIsADatedCopyOfTheBundlesAndTemplates)
{
    // Books is named in the run and Left is not, so Left's absence from the expected tree shows
    // that only the named bundles are copied.
    const QString databases = FolderPaths::databasesPath();
    ASSERT_TRUE(DeviceTree::writeFile(databases + "/Books.cardexo/database.db", "books"));
    ASSERT_TRUE(DeviceTree::writeFile(databases + "/Books.cardexo/images/1", "\x01\x02picture"));
    ASSERT_TRUE(DeviceTree::writeFile(databases + "/Left.cardexo/database.db", "not named"));
    ASSERT_TRUE(DeviceTree::writeFile(FolderPaths::modelsPath() + "/Wines.cardexoTemplate", "t"));
    // A half-made "_temp" backup; onlyBackup below requires exactly one entry in the folder, so
    // this leftover must not survive the cleaning and the run.
    ASSERT_TRUE(QDir().mkpath(FolderPaths::thisComputerBackupsPath() + "/123_temp"));
    BackupFolders::cleanBackupFolder();

    // An empty host with port 0 makes this a backup on this computer, limited to the one bundle
    // named.
    manager->startBackup(QString(), 0, {"Books.cardexo"});
    // The manager is already active when startBackup returns, so the copy runs asynchronously and
    // the test must wait for the ended signal.
    EXPECT_TRUE(manager->isActive());
    ASSERT_TRUE(waitForEnd());
    expectCleanEnd();
    // A backup leaves the databases unchanged, so ended asks for no reload.
    EXPECT_FALSE(reloaded);
    EXPECT_EQ(view.alerts, QStringList({"success Backup successful."}));

    const QString backup = onlyBackup(FolderPaths::thisComputerBackupsPath());
    // The backup folder is named by a positive count of whole seconds, as the next test's fixed
    // clock shows.
    EXPECT_GT(QFileInfo(backup).fileName().toLongLong(), 0);
    QMap<QString, QByteArray> expected;
    // Every Books file under its bundle name, plus the template under lower-case "templates",
    // which is included because SetUp set TemplateBackup to 1.
    for (const auto& [path, bytes] : treeOf(databases + "/Books.cardexo").asKeyValueRange())
        expected.insert("Books.cardexo/" + path, bytes);
    expected.insert("templates/Wines.cardexoTemplate", "t");
    EXPECT_EQ(treeOf(backup), expected);
}

TEST_F(SyncManagerTest, aSecondBackupWithinTheSameSecondTakesTheNextSecond)
{
    // Templates are left out so each backup holds only A.cardexo and the two folders compare
    // simply.
    Settings::instance().setValue(SettingsKey::TemplateBackup, 0);
    const QString database = FolderPaths::databasesPath() + "/A.cardexo/database.db";
    // Both runs see the same instant: the first backup takes "1700000000" (the 0.25 s is dropped),
    // the second finds that name taken and moves on to "1700000001".
    Clock::setOverride([] { return 1700000000.25; });
    // The guard removes the override however the test ends, including an early ASSERT return, so
    // later tests see the real clock.
    const auto clockBack = qScopeGuard([] { Clock::setOverride(nullptr); });
    for (const char* bytes : {"first", "second"}) {
        ASSERT_TRUE(DeviceTree::writeFile(database, bytes));
        // A new manager per run, as the front end makes; newRun also zeroes endings, so waitForEnd
        // waits for this run's end and not the last one's.
        newRun();
        manager->startBackup(QString(), 0, {"A.cardexo"});
        ASSERT_TRUE(waitForEnd());
        EXPECT_EQ(view.alerts, QStringList({"success Backup successful."})) << bytes;
    }
    const QString backups = FolderPaths::thisComputerBackupsPath();
    EXPECT_EQ(entriesOf(backups), QStringList({"1700000000", "1700000001"}));
    // Each folder keeps the bytes written before its own run, so the second backup did not
    // overwrite the first.
    EXPECT_EQ(treeOf(backups + "/1700000000").value("A.cardexo/database.db"), "first");
    EXPECT_EQ(treeOf(backups + "/1700000001").value("A.cardexo/database.db"), "second");
}

TEST_F(SyncManagerTest, aBackupHereWithoutTemplatesMakesNoTemplatesFolder)
{
    // With template backup off, the backup holds the bundle folder alone, without an empty
    // templates folder.
    Settings::instance().setValue(SettingsKey::TemplateBackup, 0);
    ASSERT_TRUE(
        DeviceTree::writeFile(FolderPaths::databasesPath() + "/A.cardexo/database.db", "a"));
    manager->startBackup(QString(), 0, {"A.cardexo"});
    ASSERT_TRUE(waitForEnd());
    EXPECT_EQ(entriesOf(onlyBackup(FolderPaths::thisComputerBackupsPath())),
              QStringList({"A.cardexo"}));
}

TEST_F(SyncManagerTest, aMissingBundleFailsTheBackupHereAndLeavesNoTempFolder)
{
    // No bundle of this name exists, so the copy fails; the run must still end exactly once, close
    // its sheet and give back the gate.
    manager->startBackup(QString(), 0, {"Absent.cardexo"});
    ASSERT_TRUE(waitForEnd());
    expectCleanEnd();
    EXPECT_EQ(view.alerts, QStringList({"error An error has occurred / Error during backup. "
                                        "Databases not saved."}));
    // The failed run leaves neither a dated folder nor a "_temp" one behind.
    EXPECT_TRUE(entriesOf(FolderPaths::thisComputerBackupsPath()).isEmpty());
}

// --- device backups, over each real server

class DeviceRunTest : public SyncManagerTest, public ::testing::WithParamInterface<PeerKind> {
protected:
    void SetUp() override
    {
        // Skips before any setup when the server kind is absent; the companion-like kind always
        // reports itself installed.
        if (!GetParam().installed())
            GTEST_SKIP() << GetParam().name << " is not installed";
        SyncManagerTest::SetUp();
        // Carries a failed assertion inside startPeer out of SetUp, so no test body runs against a
        // server that never started.
        ASSERT_NO_FATAL_FAILURE(startPeer(GetParam().make()));
    }
};

TEST_P(DeviceRunTest, aDeviceBackupCopiesEveryDatabaseAndTemplateByteForByte)
{
    const QString root = peer->root();
    // Added beside the layout startPeer wrote: a 200000-byte picture, a bundle with no images
    // folder, an upper-case suffix and a file in Templates that is no template.
    ASSERT_TRUE(DeviceTree::writeFile(root + "/Books.cardexo/images/2", QByteArray(200000, 'p')));
    ASSERT_TRUE(DeviceTree::writeFile(root + "/NoImages.cardexo/database.db", "bare"));
    // ".CARDEXO" is not taken as a bundle while ".CardexoTemplate" below is taken as a template,
    // so bundle suffixes match case-sensitively and template suffixes do not.
    ASSERT_TRUE(DeviceTree::writeFile(root + "/Caps.CARDEXO/database.db", "not a database"));
    ASSERT_TRUE(DeviceTree::writeFile(root + "/Templates/Old.CardexoTemplate", "old"));
    ASSERT_TRUE(DeviceTree::writeFile(root + "/Templates/notes.txt", "no template"));

    // With a host and port the backup comes from the device; no names given means every bundle is
    // fetched.
    manager->startBackup(kLocalhost, peer->port(), {});
    ASSERT_TRUE(waitForEnd());
    expectCleanEnd();
    EXPECT_EQ(view.alerts, QStringList({"success Backup successful."}));
    // The run writes only into the device backups folder; this computer's backups stay empty.
    EXPECT_TRUE(entriesOf(FolderPaths::thisComputerBackupsPath()).isEmpty());

    const QString backup = onlyBackup(FolderPaths::deviceBackupsPath());
    // The expected backup is the device tree without the two skipped files, with each template
    // moved from the device's "Templates/" to the backup's "templates/".
    QMap<QString, QByteArray> expected = treeOf(root);
    expected.remove("Caps.CARDEXO/database.db");
    expected.remove("Templates/notes.txt");
    for (const char* name : {"Wines.cardexoTemplate", "Old.CardexoTemplate"})
        expected.insert(QStringLiteral("templates/") + name,
                        expected.take(QStringLiteral("Templates/") + name));
    EXPECT_EQ(treeOf(backup), expected);
    // An images folder is made even for a bundle that had none; treeOf lists files only, so this
    // needs its own check.
    EXPECT_TRUE(QFileInfo(backup + "/NoImages.cardexo/images").isDir());
}

TEST_P(DeviceRunTest, aRestoreOntoTheDeviceReplacesItsDatabasesAndTemplates)
{
    // Written by hand into the device backups folder so that the restore view lists exactly one
    // backup.
    const QString backup = FolderPaths::deviceBackupsPath() + "/100";
    ASSERT_TRUE(DeviceTree::writeFile(backup + "/New.cardexo/database.db", "new database"));
    ASSERT_TRUE(DeviceTree::writeFile(backup + "/New.cardexo/images/7", QByteArray(70000, 'n')));
    ASSERT_TRUE(DeviceTree::writeFile(backup + "/templates/Fresh.cardexoTemplate", "fresh"));
    // Runs when the manager shows its restore view and answers straight away with the first
    // backup, templates included.
    view.onRestoreView = [this](const SyncView::RestoreView& shown) {
        EXPECT_TRUE(shown.deviceRestore);
        EXPECT_EQ(shown.title, "Restore iOS device data from backup");
        ASSERT_EQ(shown.backups.size(), 1);
        manager->restore(0, true);
    };

    // false asks for the restore view rather than the deletion view; the host and port name the
    // device to restore onto.
    manager->manageBackups(BackupLocation::Device, kLocalhost, false, peer->port());
    ASSERT_TRUE(waitForEnd());
    expectCleanEnd();
    // A device restore that succeeds shows no alert, whereas the restore on this computer reports
    // success.
    EXPECT_TRUE(view.alerts.isEmpty()) << view.alerts.join("\n").toStdString();
    QMap<QString, QByteArray> expected = treeOf(backup);
    // The device keeps its templates under "Templates", so the backup's lower-case folder is
    // renamed on the way back.
    expected.insert("Templates/Fresh.cardexoTemplate",
                    expected.take("templates/Fresh.cardexoTemplate"));
    // The whole device tree equals the backup, so the layout files startPeer wrote are gone: the
    // restore replaces what is on the device rather than merging into it.
    EXPECT_EQ(treeOf(peer->root()), expected);
}

TEST_P(DeviceRunTest, aWrongPasswordGivesTheConnectionAlert)
{
    // Overwrites the password startPeer stored, so the server refuses the login.
    Settings::instance().setValue(SettingsKey::SyncPassword, QStringLiteral("Wrong1234"));
    manager->startBackup(kLocalhost, peer->port(), {});
    ASSERT_TRUE(waitForEnd());
    expectCleanEnd();
    EXPECT_EQ(view.alerts, QStringList({"error An error has occurred / A connection error has "
                                        "occurred. Please try again."}));
    // A run that could not log in keeps nothing.
    EXPECT_TRUE(entriesOf(FolderPaths::deviceBackupsPath()).isEmpty());
}

// One case per server kind, named after it, e.g. Servers/DeviceRunTest.name/proftpd.
INSTANTIATE_TEST_SUITE_P(Servers, DeviceRunTest, ::testing::ValuesIn(kPeers),
                         [](const auto& info) { return std::string(info.param.name); });

// --- faults of the companion-like server

class CompanionRunTest : public SyncManagerTest {
protected:
    void SetUp() override
    {
        SyncManagerTest::SetUp();
        // The companion-like server is always available, so unlike DeviceRunTest there is no skip.
        ASSERT_NO_FATAL_FAILURE(startPeer(std::make_unique<FtpTestServer>()));
    }
    // The cast holds because SetUp always starts an FtpTestServer, and it gives access to that
    // server's command log.
    FtpTestServer& server() { return static_cast<FtpTestServer&>(*peer); }
};

TEST_F(CompanionRunTest, unsafeNamesInTheListingAreNeverWrittenOutsideTheBackup)
{
    const QString root = peer->root();
    // The root's .listing gives the server a listing with two names holding slashes, one climbing
    // out with "..", beside an ordinary bundle.
    ASSERT_TRUE(DeviceTree::writeFile(root + "/.listing",
                                      "total 3\r\n"
                                      "drwxr-xr-x 1 o g 1 Mar 14 12:30 ../../x.cardexo\r\n"
                                      "drwxr-xr-x 1 o g 1 Mar 14 12:30 a/b.cardexo\r\n"
                                      "drwxr-xr-x 1 o g 1 Mar 14 12:30 Books.cardexo\r\n"));
    manager->startBackup(kLocalhost, peer->port(), {});
    ASSERT_TRUE(waitForEnd());
    expectCleanEnd();
    // The unsafe names are reported together in one alert, joined by ", " in listing order, while
    // the rest of the backup is kept.
    ASSERT_EQ(view.alerts.size(), 1);
    EXPECT_TRUE(view.alerts.first().contains("../../x.cardexo, a/b.cardexo"))
        << view.alerts.first().toStdString();
    const QString backup = onlyBackup(FolderPaths::deviceBackupsPath());
    // Only the safe bundle and the templates are written; the next two checks look where
    // "../../x.cardexo" would land if the name were followed.
    EXPECT_EQ(entriesOf(backup), QStringList({"Books.cardexo", "templates"}));
    EXPECT_FALSE(QFileInfo::exists(FolderPaths::backupsPath() + "/x.cardexo"));
    EXPECT_FALSE(QFileInfo::exists(FolderPaths::CardexoPath() + "/x.cardexo"));
}

TEST_F(CompanionRunTest, aTransferTheServerDropsFailsTheBackupAndLeavesNoTempFolder)
{
    // A 300000-byte file whose transfer the server drops partway through.
    ASSERT_TRUE(DeviceTree::writeFile(peer->root() + "/Books.cardexo/images/drop-midway",
                                      QByteArray(300000, 'd')));
    manager->startBackup(kLocalhost, peer->port(), {});
    ASSERT_TRUE(waitForEnd());
    expectCleanEnd();
    // The device failure names both databases and templates, unlike the failure here, which names
    // databases only.
    EXPECT_EQ(view.alerts, QStringList({"error An error has occurred / Error during backup. "
                                        "Databases and Templates not saved."}));
    // The half-finished transfer leaves no backup folder.
    EXPECT_TRUE(entriesOf(FolderPaths::deviceBackupsPath()).isEmpty());
}

TEST_F(CompanionRunTest, stopDuringATransferEndsOnceWithoutAnAlert)
{
    ASSERT_TRUE(DeviceTree::writeFile(peer->root() + "/Books.cardexo/images/stall",
                                      QByteArray(300000, 's')));
    manager->startBackup(kLocalhost, peer->port(), {});
    // Waits until the server has logged exactly one RETR of the stalled file, so the abort reaches
    // the worker inside that transfer.
    ASSERT_TRUE(testsupport::waitUntil(
        [this] { return server().commands().filter("RETR").filter("stall").size() == 1; }));
    manager->abort();
    // abort only asks the worker to stop: the manager stays active, and ended is emitted once the
    // worker has finished.
    EXPECT_TRUE(manager->isActive()) << "the run ends when its worker has ended";
    ASSERT_TRUE(waitForEnd(5000));
    // The aborted transfer's disconnection comes later and changes nothing.
    testsupport::runEventsFor(300);
    expectCleanEnd();
    EXPECT_TRUE(view.alerts.isEmpty()) << view.alerts.join("\n").toStdString();
    // The sheet shows the stopping message even though no alert follows.
    EXPECT_TRUE(view.events.contains("progress Stopping…"));
}

// The worker blocked in a transfer the server never finishes, with time-outs far longer than the
// test: a Stop and the manager's end (its window closing) both end the run at once.
enum class Ending { Stop, Closing };

// Lets gtest print an Ending by name in failure messages instead of its raw bytes.
void PrintTo(Ending ending, std::ostream* os)
{
    *os << (ending == Ending::Stop ? "stop" : "closing");
}

class StopWhileBlockedRunTest : public CompanionRunTest,
                                public ::testing::WithParamInterface<Ending> {};

TEST_P(StopWhileBlockedRunTest, endsTheRunAtOnceWithoutAnAlert)
{
    ASSERT_TRUE(DeviceTree::writeFile(peer->root() + "/Books.cardexo/images/stall",
                                      QByteArray(300000, 's')));
    // The second time-out, 60000 ms, is far beyond the 5000 ms limit below, so a quick end shows
    // the stop does not wait for a time-out.
    manager->setFtpTimeouts({2000, 60000});
    manager->startBackup(kLocalhost, peer->port(), {});
    ASSERT_TRUE(testsupport::waitUntil(
        [this] { return server().commands().filter("RETR").filter("stall").size() == 1; }));
    QElapsedTimer timer;
    timer.start();
    // Stop waits for ended and checks a clean end; closing destroys the manager, after which
    // nothing of it is left to check.
    if (GetParam() == Ending::Stop) {
        manager->abort();
        ASSERT_TRUE(waitForEnd(5000));
        expectCleanEnd();
    } else {
        // Destroying the manager stands for the window closing; its destructor must end the
        // blocked run well within the limit.
        manager.reset();
    }
    // Either way the run must end in under 5 s, though the worker's transfer would block for up to
    // 60 s.
    EXPECT_LT(timer.elapsed(), 5000);
    EXPECT_TRUE(view.alerts.isEmpty()) << view.alerts.join("\n").toStdString();
    // No partial device backup remains after either ending.
    EXPECT_TRUE(entriesOf(FolderPaths::deviceBackupsPath()).isEmpty());
}

INSTANTIATE_TEST_SUITE_P(Endings, StopWhileBlockedRunTest,
                         ::testing::Values(Ending::Stop, Ending::Closing), [](const auto& info) {
                             // Names the two cases "stop" and "closing", matching PrintTo.
                             return std::string(info.param == Ending::Stop ? "stop" : "closing");
                         });

TEST_F(CompanionRunTest, theWorkersErrorTextReachesTheAlertUnchangedBeforeTheSheetEnds)
{
    // Only one unsafe name this time, so the whole alert text can be matched exactly.
    ASSERT_TRUE(DeviceTree::writeFile(peer->root() + "/.listing",
                                      "total 2\r\n"
                                      "drwxr-xr-x 1 o g 1 Mar 14 12:30 a/b.cardexo\r\n"
                                      "drwxr-xr-x 1 o g 1 Mar 14 12:30 Books.cardexo\r\n"));
    manager->startBackup(kLocalhost, peer->port(), {});
    ASSERT_TRUE(waitForEnd());
    expectCleanEnd();
    EXPECT_EQ(view.alerts,
              QStringList({"error An error has occurred / Backup saved without these iOS device "
                           "items, whose names cannot be used on this computer: a/b.cardexo."}));
    // No alert arrived after the sheet ended: the worker's error was shown while the sheet was
    // still up.
    EXPECT_EQ(view.alertsAfterEnd, 0);
}

// --- backup lists, restore and delete on this computer

TEST_F(SyncManagerTest, theBackupListDropsTempFoldersAndSkipsNamesThatAreNoTimes)
{
    const QString here = FolderPaths::thisComputerBackupsPath();
    // Backup 200 has a bundle and only a hidden file in templates; 100 has a real template;
    // 100_temp is half-made; notANumber is no time.
    ASSERT_TRUE(DeviceTree::writeFile(here + "/200/A.cardexo/database.db", "a"));
    ASSERT_TRUE(DeviceTree::writeFile(here + "/200/templates/.hidden", "h"));
    ASSERT_TRUE(DeviceTree::writeFile(here + "/100/templates/T.cardexoTemplate", "t"));
    ASSERT_TRUE(DeviceTree::writeFile(here + "/100_temp/A.cardexo/database.db", "half"));
    ASSERT_TRUE(QDir().mkpath(here + "/notANumber"));

    // Listing backups here needs no worker: the restore view is shown before the call returns, so
    // it is checked without waiting.
    manager->manageBackups(BackupLocation::ThisComputer, QString(), false, 0);
    ASSERT_EQ(view.restoreViews, 1);
    EXPECT_EQ(view.lastRestoreView.title, "Restore from backup");
    EXPECT_FALSE(view.lastRestoreView.deletion);
    const QList<BackupListEntry> list = manager->backupList();
    // Only the two timed folders are listed, in ascending order.
    ASSERT_EQ(list.size(), 2);
    EXPECT_EQ(list[0].name, "100");
    EXPECT_TRUE(list[0].hasTemplates);
    EXPECT_EQ(list[1].name, "200");
    // A templates folder holding only a hidden file does not count as templates.
    EXPECT_FALSE(list[1].hasTemplates);
    EXPECT_EQ(list[1].toMap().value("t").toInt(), 0);
    // The temp folder is removed from disk as well as from the list, while notANumber is only
    // skipped and stays.
    EXPECT_EQ(entriesOf(here), QStringList({"100", "200", "notANumber"}));
    manager->cancelRestore();
    // Cancelling the restore view ends the run once.
    EXPECT_EQ(endings, 1);
}

// Another restore at the same time, by another program or user, stages elsewhere: neither
// removes the other's copies.
TEST_F(SyncManagerTest, aRestoreStagesItsCopiesInAFolderOfItsOwn)
{
    QTemporaryDir temp;
    const QByteArray savedTemp = qgetenv("TMPDIR");
    // Points TMPDIR at an empty folder so the restore's staging can be inspected; it is put back
    // after the run.
    qputenv("TMPDIR", QFile::encodeName(temp.path()));
    // Another run's staging copy under CdxBackup, which this restore must leave alone.
    const QString others = temp.path() + "/CdxBackup/Other.cardexo/database.db";
    ASSERT_TRUE(DeviceTree::writeFile(others, "another run's copy"));
    const QString backup = FolderPaths::thisComputerBackupsPath() + "/100";
    ASSERT_TRUE(DeviceTree::writeFile(backup + "/A.cardexo/database.db", "restored a"));
    manager->manageBackups(BackupLocation::ThisComputer, QString(), false, 0);
    // Restores the only backup without templates.
    manager->restore(0, false);
    ASSERT_TRUE(waitForEnd());
    if (savedTemp.isNull())
        qunsetenv("TMPDIR");
    else
        qputenv("TMPDIR", savedTemp);
    EXPECT_EQ(view.alerts, QStringList({"success Restore successful."}));
    EXPECT_EQ(treeOf(FolderPaths::databasesPath()),
              (QMap<QString, QByteArray>{{"A.cardexo/database.db", "restored a"}}));
    EXPECT_EQ(DeviceTree::readFile(others), "another run's copy");
    // Only the other run's CdxBackup remains, so this restore staged elsewhere and removed its own
    // folder.
    EXPECT_EQ(entriesOf(temp.path()), QStringList{"CdxBackup"}) << "no staging folder is left";
}

TEST_F(SyncManagerTest, aRestoreHereReplacesTheDatabasesAndOnRequestTheTemplates)
{
    const QString backup = FolderPaths::thisComputerBackupsPath() + "/100";
    ASSERT_TRUE(DeviceTree::writeFile(backup + "/A.cardexo/database.db", "restored a"));
    ASSERT_TRUE(DeviceTree::writeFile(backup + "/A.cardexo/images/1", "picture"));
    ASSERT_TRUE(DeviceTree::writeFile(backup + "/templates/T.cardexoTemplate", "t"));
    ASSERT_TRUE(
        DeviceTree::writeFile(FolderPaths::databasesPath() + "/B.cardexo/database.db", "b"));
    ASSERT_TRUE(DeviceTree::writeFile(FolderPaths::modelsPath() + "/Old.cardexoTemplate", "o"));

    // Runs the restore twice, without and then with templates, each with a new manager since a
    // run's end finishes its manager.
    for (const bool templates : {false, true}) {
        endings = 0;
        manager = std::make_unique<SyncManager>(&view);
        QObject::connect(manager.get(), &SyncManager::ended, [this](bool reload) {
            ++endings;
            reloaded = reload;
        });
        view.alerts.clear();
        manager->manageBackups(BackupLocation::ThisComputer, QString(), false, 0);
        manager->restore(0, templates);
        ASSERT_TRUE(waitForEnd());
        EXPECT_EQ(endings, 1);
        // A restore replaces the databases, so ended asks for a reload.
        EXPECT_TRUE(reloaded);
        EXPECT_EQ(view.alerts, QStringList({"success Restore successful."}));
        // B.cardexo is gone after either run: the restore replaces the whole databases folder.
        EXPECT_EQ(treeOf(FolderPaths::databasesPath()),
                  (QMap<QString, QByteArray>{{"A.cardexo/database.db", "restored a"},
                                             {"A.cardexo/images/1", "picture"}}));
        // Without templates the old template stays; with them the models folder holds only the
        // restored one.
        EXPECT_EQ(entriesOf(FolderPaths::modelsPath()),
                  QStringList({templates ? "T.cardexoTemplate" : "Old.cardexoTemplate"}));
    }
}

TEST_F(SyncManagerTest, deletingRemovesTheChosenBackupsOnly)
{
    // Three backups; in the sorted list, indexes 0 and 2 are 100 and 300.
    for (const char* name : {"100", "200", "300"})
        ASSERT_TRUE(
            QDir().mkpath(FolderPaths::thisComputerBackupsPath() + "/" + name + "/A.cardexo"));
    // true asks for the deletion view.
    manager->manageBackups(BackupLocation::ThisComputer, QString(), true, 0);
    EXPECT_TRUE(view.lastRestoreView.deletion);
    EXPECT_EQ(view.lastRestoreView.title, "Delete backup");
    // Deleting finishes before the call returns: endings is already 1 without waiting.
    manager->deleteBackups({0, 2});
    EXPECT_EQ(endings, 1);
    EXPECT_FALSE(reloaded);
    EXPECT_EQ(entriesOf(FolderPaths::thisComputerBackupsPath()), QStringList({"200"}));
}

// --- iCloud backups through the cloud code's interface

class FolderCloud : public CloudBackupSource {
public:
    // Left empty, it stands for no Cloud Folder being set.
    std::optional<QString> folder;
    // Item paths are made from these names whether or not the files exist, which is how a bundle
    // can be listed yet missing.
    QStringList listed;         // what the cloud says each backup holds, by bundle name
    std::function<void()> hold; // when set, downloads wait until it is called

    std::optional<QString> backupsFolder() const override { return folder; }
    void listBackupItems(const QString& backup,
                         std::function<void(const QStringList&)> done) override
    {
        // Answers before returning, so the listing needs no event loop.
        done(items(backup));
    }
    void downloadBackup(const QString& backup,
                        std::function<void(const QStringList&)> done) override
    {
        // When held, the callback and the item list of this moment are kept in hold, so calling
        // hold later completes the download late.
        if (holdDownloads)
            hold = [done, list = items(backup)] { done(list); };
        else
            done(items(backup));
    }
    bool holdDownloads = false;

private:
    QStringList items(const QString& backup) const
    {
        QStringList paths;
        for (const QString& name : listed)
            paths << backup + "/" + name;
        return paths;
    }
};

TEST_F(SyncManagerTest, withoutACloudFolderTheCloudFolderListSaysSo)
{
    FolderCloud cloud;
    manager->setCloudBackups(&cloud);
    manager->manageBackups(BackupLocation::CloudFolder, QString(), false, 0);
    ASSERT_EQ(view.alerts.size(), 1);
    EXPECT_TRUE(view.alerts.first().startsWith("info No Cloud Folder is set"));
    EXPECT_EQ(view.restoreViews, 0);
    EXPECT_EQ(endings, 1);
}

TEST_F(SyncManagerTest, aCloudFolderRestoreNeedsEveryBundleAndDoesNothingAfterStop)
{
    FolderCloud cloud;
    const QString folder = testsupport::homeFolder() + "/cloud/Backups";
    cloud.folder = folder;
    // The cloud claims A and B, but only A is written into the backup, so B is listed yet missing.
    cloud.listed = {"A.cardexo", "B.cardexo"};
    ASSERT_TRUE(DeviceTree::writeFile(folder + "/100/A.cardexo/database.db", "a"));
    ASSERT_TRUE(
        DeviceTree::writeFile(FolderPaths::databasesPath() + "/Live.cardexo/database.db", "l"));
    const auto live = treeOf(FolderPaths::databasesPath());
    manager->setCloudBackups(&cloud);

    // B.cardexo has not arrived: nothing is replaced.
    manager->manageBackups(BackupLocation::CloudFolder, QString(), false, 0);
    EXPECT_EQ(view.lastRestoreView.title, "Restore from Cloud Folder backup");
    manager->restore(0, false);
    // The restore ends through the download callback; once it has ended, the failure alert and the
    // untouched databases are checked.
    ASSERT_TRUE(testsupport::waitUntil([this] { return endings == 1; }));
    EXPECT_EQ(view.alerts, QStringList({"error An error has occurred. / Error during restore. "
                                        "Databases not restored."}));
    EXPECT_EQ(treeOf(FolderPaths::databasesPath()), live);

    // Stopped while downloading: the late completion replaces nothing.
    ASSERT_TRUE(DeviceTree::writeFile(folder + "/100/B.cardexo/database.db", "b"));
    endings = 0;
    view.alerts.clear();
    manager = std::make_unique<SyncManager>(&view);
    QObject::connect(manager.get(), &SyncManager::ended, [this](bool) { ++endings; });
    manager->setCloudBackups(&cloud);
    // The download is held, so the abort below lands before it completes.
    cloud.holdDownloads = true;
    manager->manageBackups(BackupLocation::CloudFolder, QString(), false, 0);
    manager->restore(0, false);
    manager->abort();
    // Stop ends the run at once, without waiting for the held download.
    EXPECT_EQ(endings, 1);
    // Completes the download after the stop, then runs events so any queued work would have
    // happened before the checks.
    cloud.hold();
    testsupport::runEventsFor(100);
    EXPECT_EQ(treeOf(FolderPaths::databasesPath()), live);
    EXPECT_TRUE(view.alerts.isEmpty());
}

} // namespace

namespace {

// The restore's last step replaces the device's databases: a Stop then waits for its end, and
// the sheet says so instead of greying Stop out without a word.
TEST_F(SyncManagerTest, aStopDuringTheRestoresSwapSaysWhatItWaitsFor)
{
    FtpTestServer::Options options;
    // Matches the RNFR that renames the staged New.cardexo_temp, the step that puts the backup in
    // place; "hold" makes the server keep that command until release().
    options.faultPattern = "^RNFR /+New\\.cardexo_temp$";
    options.faultAction = "hold";
    ASSERT_NO_FATAL_FAILURE(startPeer(std::make_unique<FtpTestServer>(options)));
    auto& server = static_cast<FtpTestServer&>(*peer);
    const QString backup = FolderPaths::deviceBackupsPath() + "/100";
    ASSERT_TRUE(DeviceTree::writeFile(backup + "/New.cardexo/database.db", "new database"));
    ASSERT_TRUE(DeviceTree::writeFile(backup + "/New.cardexo/images/7", "picture"));
    view.onRestoreView = [this](const SyncView::RestoreView&) { manager->restore(0, false); };
    manager->manageBackups(BackupLocation::Device, kLocalhost, false, peer->port());
    // Waits until the server holds the rename, so the abort lands during the swap.
    ASSERT_TRUE(testsupport::waitUntil([&server] { return server.held(); }, 15000));
    EXPECT_TRUE(view.events.contains("progress Putting the backup in place on the iOS device…"));
    // Stop stays enabled during the swap rather than being greyed out.
    EXPECT_TRUE(view.abortEnabled);
    // The swap is not interrupted; the sheet only changes its progress text to say what it waits
    // for.
    manager->abort();
    EXPECT_TRUE(
        view.events.contains("progress Stopping once the backup is in place on the iOS device…"));
    // Letting the rename finish lets the run end, with an info alert saying where it stopped.
    server.release();
    ASSERT_TRUE(waitForEnd(30000));
    EXPECT_EQ(view.alerts, QStringList{"info The restore was stopped after the backup was put in "
                                       "place on the iOS device."});
    // The device holds the restored bundle and Templates, with no "_temp" copy left.
    EXPECT_EQ(entriesOf(peer->root()), (QStringList{"New.cardexo", "Templates"}));
    EXPECT_EQ(DeviceTree::readFile(peer->root() + "/New.cardexo/database.db"), "new database");
}

} // namespace
