// Sync runs of SyncManager, headless, against real FTP servers on 127.0.0.1 holding real
// bundles: the companion-like server and, when installed, the strict proftpd. The dialogs are
// answered through the recording view.
#include "BackupFolders.h"
#include "SyncListEntry.h"
#include "SyncManagerFixture.h"

#include <QFile>
#include <QTemporaryDir>

namespace {

using namespace syncmanagertest;

// --- the sync list

TEST(SyncList, joinsBothSidesByNameIgnoringCaseAndSorts)
{
    const RemoteDirEntry folder{"x", RemoteDirEntry::Folder, RemoteDirEntry::noDate()};
    QList<RemoteDirEntry> listing;
    for (const char* name : {"contacts.cardexo", "Zoo.cardexo", "X.CARDEXO", "Films.cardexo"}) {
        RemoteDirEntry entry = folder;
        entry.name = name;
        listing << entry;
    }
    RemoteDirEntry file = folder;
    file.name = "Loose.cardexo";
    file.type = RemoteDirEntry::RegularFile;
    listing << file;
    const QStringList remote = SyncListEntry::remoteDatabaseNames(listing);
    EXPECT_EQ(remote, (QStringList{"contacts.cardexo", "Zoo.cardexo", "Films.cardexo"}));

    const QStringList last{"Contacts.cardexo", "Zoo.cardexo"};
    const QList<SyncListEntry> joined = SyncListEntry::join(
        SyncListEntry::fromNames({"Contacts.cardexo", "Books.cardexo"}, SyncListEntry::MacOnly,
                                 last),
        SyncListEntry::fromNames(remote, SyncListEntry::OtherOnly, last));
    const QList<SyncListEntry> expected{
        {"Books.cardexo", "Books.cardexo", SyncListEntry::MacOnly, false},
        {"Contacts.cardexo", "contacts.cardexo", SyncListEntry::BothSides, true},
        {"Films.cardexo", "Films.cardexo", SyncListEntry::OtherOnly, false},
        // Ticked last time, but only on the other side: offered unticked.
        {"Zoo.cardexo", "Zoo.cardexo", SyncListEntry::OtherOnly, false},
    };
    EXPECT_EQ(joined, expected);
}

TEST(SyncList, theEndMessageListsEachUnsyncedDatabaseOnItsOwnLine)
{
    EXPECT_EQ(SyncListEntry::notSyncedMessage({}), QString());
    EXPECT_EQ(SyncListEntry::notSyncedMessage({"A.cardexo"}),
              "This database has not been synced:\n- A");
    EXPECT_EQ(SyncListEntry::notSyncedMessage({"A.cardexo", "My.Books.cardexo"}),
              "These databases have not been synced:\n- A\n- My.Books");
}

TEST(BundleSwap, theNewCopyTakesTheBundlesPlaceInOneExchange)
{
    QTemporaryDir dir;
    const QString live = dir.filePath("Databases/Books.cardexo");
    const QString merged = dir.filePath("Temp/Books.cardexo_merged");
    ASSERT_TRUE(DeviceTree::writeFile(live + "/database.db", "old"));
    ASSERT_TRUE(DeviceTree::writeFile(merged + "/database.db", "new"));
    ASSERT_TRUE(DeviceTree::writeFile(merged + "/images/5", "picture"));
    ASSERT_TRUE(BackupFolders::swapInFolder(live, merged));
    EXPECT_EQ(treeOf(live), (QMap<QString, QByteArray>{{"database.db", "new"},
                                                       {"images/5", "picture"}}));
    EXPECT_FALSE(QFileInfo::exists(merged));
    EXPECT_EQ(entriesOf(dir.filePath("Databases")), QStringList{"Books.cardexo"});
    // Nothing to replace, or nothing to put in place: nothing moves.
    EXPECT_FALSE(BackupFolders::swapInFolder(dir.filePath("Databases/None.cardexo"), live));
    EXPECT_FALSE(BackupFolders::swapInFolder(live, merged));
    EXPECT_EQ(DeviceTree::readFile(live + "/database.db"), "new");
}

// --- runs

class SyncRunTest : public SyncManagerTest {
protected:
    void SetUp() override
    {
        SyncManagerTest::SetUp();
        Settings::instance().setValue(SettingsKey::Backup, 0);
        // Tick everything and sync, unless a test says otherwise.
        view.onSyncTable = [this](const QList<SyncListEntry>& entries) {
            QList<SyncListEntry> ticked = entries;
            for (SyncListEntry& entry : ticked)
                entry.checked = true;
            manager->syncTableAnswered(ticked);
        };
        view.onReview = [this](MergeReview&) { manager->reviewAnswered(true); };
    }
    void startServer(FtpTestServer::Options options = {})
    {
        ASSERT_NO_FATAL_FAILURE(startPeer(std::make_unique<FtpTestServer>(options), false));
    }
    void sync()
    {
        manager->startSync(kLocalhost, peer->port(), entriesOf(FolderPaths::databasesPath()));
        ASSERT_TRUE(waitForEnd(30000));
        expectCleanEnd();
        EXPECT_TRUE(reloaded);
    }
    QString mac(const QString& name) const { return FolderPaths::databasesPath() + "/" + name; }
    QString device(const QString& name) const { return peer->root() + "/" + name; }
};

struct ConnectCase {
    const char* name;
    FtpTestServer::Options options;
    QStringList alerts; // empty: the run reaches the sync table
};

void PrintTo(const ConnectCase& c, std::ostream* os)
{
    *os << c.name;
}

class ConnectTest : public SyncRunTest, public ::testing::WithParamInterface<ConnectCase> {};

TEST_P(ConnectTest, connectsWithUpToTenRetriesButNotAfterARefusal)
{
    ASSERT_NO_FATAL_FAILURE(startServer(GetParam().options));
    view.onSyncTable = [this](const QList<SyncListEntry>&) {
        manager->syncTableAnswered(std::nullopt);
    };
    ASSERT_NO_FATAL_FAILURE(sync());
    EXPECT_EQ(view.alerts, GetParam().alerts);
    EXPECT_EQ(view.events.contains("syncTable"), GetParam().alerts.isEmpty());
}

FtpTestServer::Options failing(int logins, bool refuse = false)
{
    FtpTestServer::Options options;
    options.failedLogins = logins;
    options.refuseUsers = refuse;
    return options;
}

INSTANTIATE_TEST_SUITE_P(
    Attempts, ConnectTest,
    ::testing::Values(
        ConnectCase{"firstAttemptRefused", failing(0, true),
                    {"error Sync cancelled. / Connection refused."}},
        ConnectCase{"threeFailuresThenSuccess", failing(3), {}},
        ConnectCase{"tenFailuresThenSuccess", failing(10), {}},
        ConnectCase{"elevenFailures", failing(11),
                    {"error Sync cancelled. / A connection error has occurred. Please try "
                     "again."}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(SyncRunTest, cancellingTheTableCopiesNothingAndKeepsTheLastChoice)
{
    ASSERT_NO_FATAL_FAILURE(startServer());
    makeBundle(FolderPaths::databasesPath(), "Alpha.cardexo", {"a"});
    Settings::instance().setValue(SettingsKey::LastSyncedDbs, QStringList{"Alpha.cardexo"});
    view.onSyncTable = [this](const QList<SyncListEntry>&) {
        manager->syncTableAnswered(std::nullopt);
    };
    ASSERT_NO_FATAL_FAILURE(sync());
    EXPECT_TRUE(view.lastSyncTable.value(0).checked);
    EXPECT_TRUE(view.alerts.isEmpty()) << view.alerts.join("\n").toStdString();
    EXPECT_TRUE(entriesOf(peer->root()).isEmpty());
    EXPECT_EQ(Settings::instance().value(SettingsKey::LastSyncedDbs).toStringList(),
              QStringList{"Alpha.cardexo"});
}

TEST_F(SyncRunTest, aSecondAnswerToTheTableDoesNotReleaseALaterStep)
{
    ASSERT_NO_FATAL_FAILURE(startServer());
    makeBundle(FolderPaths::databasesPath(), "Alpha.cardexo", {"a"});
    view.onSyncTable = [this](const QList<SyncListEntry>& entries) {
        QList<SyncListEntry> ticked = entries;
        ticked[0].checked = true;
        manager->syncTableAnswered(ticked);
        manager->syncTableAnswered(std::nullopt); // a late second answer
        manager->syncTableAnswered(ticked);
    };
    ASSERT_NO_FATAL_FAILURE(sync());
    EXPECT_EQ(view.alerts, QStringList{"success Sync successful."});
    EXPECT_EQ(textsOf(device("Alpha.cardexo")), QStringList{"a"});
}

TEST_F(SyncRunTest, anUnreadableCopyIsNotSyncedAndBothCopiesStay)
{
    ASSERT_NO_FATAL_FAILURE(startServer());
    ASSERT_TRUE(DeviceTree::writeFile(device("Books.cardexo/database.db"), "not a database"));
    ASSERT_TRUE(DeviceTree::writeFile(device("Books.cardexo/images/1"), "p"));
    makeBundle(FolderPaths::databasesPath(), "Books.cardexo", {"kept"});
    const QMap<QString, QByteArray> macBefore = treeOf(mac("Books.cardexo"));
    ASSERT_NO_FATAL_FAILURE(sync());
    EXPECT_EQ(view.alerts,
              QStringList{"error Sync cancelled. / This database has not been synced:\n- Books"});
    EXPECT_EQ(treeOf(mac("Books.cardexo")), macBefore);
    EXPECT_EQ(DeviceTree::readFile(device("Books.cardexo/database.db")), "not a database");
    EXPECT_FALSE(QFileInfo::exists(FolderPaths::tempFolderPath()));
}

TEST_F(SyncRunTest, anUploadCutOffMidSwapLeavesTheDevicesBundleUnderItsName)
{
    FtpTestServer::Options options;
    options.failStoresAfter = 1; // the merged database file arrives, its first picture fails
    ASSERT_NO_FATAL_FAILURE(startServer(options));
    makeBundle(FolderPaths::databasesPath(), "Contacts.cardexo", {"m1", "m2"}, true);
    makeBundle(peer->root(), "Contacts.cardexo", {"d1"}, true);
    const QMap<QString, QByteArray> deviceBefore = treeOf(device("Contacts.cardexo"));
    ASSERT_NO_FATAL_FAILURE(sync());
    EXPECT_EQ(view.alerts, QStringList{"error Sync cancelled. / This database has not been "
                                       "synced:\n- Contacts"});
    EXPECT_EQ(treeOf(device("Contacts.cardexo")), deviceBefore);
    EXPECT_TRUE(tempLeftovers(peer->root()).isEmpty()) << tempLeftovers(peer->root()).join(", ")
                                                              .toStdString();
}

TEST_F(SyncRunTest, aCopyDownWhoseRefreshUploadFailsKeepsTheDevicesFileUnderItsName)
{
    FtpTestServer::Options options;
    options.failStoresAfter = 0; // the device takes no file
    ASSERT_NO_FATAL_FAILURE(startServer(options));
    makeBundle(peer->root(), "Beta.cardexo", {"b"});
    const QByteArray deviceFile = DeviceTree::readFile(device("Beta.cardexo/database.db"));
    ASSERT_NO_FATAL_FAILURE(sync());
    // The copy on this computer stands; the device's file is back under its name.
    EXPECT_EQ(view.alerts, QStringList{"success Sync successful."});
    EXPECT_EQ(textsOf(mac("Beta.cardexo")), QStringList{"b"});
    EXPECT_GT(syncDateOf(mac("Beta.cardexo")), 0);
    EXPECT_EQ(DeviceTree::readFile(device("Beta.cardexo/database.db")), deviceFile);
    EXPECT_EQ(entriesOf(device("Beta.cardexo")), (QStringList{"database.db", "images"}));
    EXPECT_TRUE(tempLeftovers(FolderPaths::databasesPath()).isEmpty());
}

TEST_F(SyncRunTest, anUnsafeNameInTheListingIsNotSyncedAndWritesNothingOutside)
{
    ASSERT_NO_FATAL_FAILURE(startServer());
    makeBundle(peer->root(), "Beta.cardexo", {"b"});
    ASSERT_TRUE(DeviceTree::writeFile(
        device(".listing"),
        "total 2\r\n"
        "drwxr-xr-x   1 u g 0 Jan 01 2020 Beta.cardexo\r\n"
        "drwxr-xr-x   1 u g 0 Jan 01 2020 ../Escape.cardexo\r\n"));
    ASSERT_NO_FATAL_FAILURE(sync());
    EXPECT_EQ(view.alerts, QStringList{"error Sync cancelled. / This database has not been "
                                       "synced:\n- ../Escape"});
    EXPECT_EQ(textsOf(mac("Beta.cardexo")), QStringList{"b"});
    EXPECT_FALSE(QFileInfo::exists(FolderPaths::databasesPath() + "/../Escape.cardexo"));
    EXPECT_FALSE(QFileInfo::exists(FolderPaths::databasesPath() + "/../Escape.cardexo_temp"));
}

TEST_F(SyncRunTest, aCancelledStructureChoiceLeavesTheDatabaseUnsynced)
{
    ASSERT_NO_FATAL_FAILURE(startServer());
    makeBundle(FolderPaths::databasesPath(), "Contacts.cardexo", {"m"}, true);
    makeBundle(peer->root(), "Contacts.cardexo", {"d"});
    QList<StructureRow> macRows;
    view.onStructure = [&](const QList<StructureRow>& mine, const QList<StructureRow>&) {
        macRows = mine;
        manager->structureAnswered(StructureChoice::Skip);
        manager->structureAnswered(StructureChoice::KeepMac); // ignored: already answered
    };
    ASSERT_NO_FATAL_FAILURE(sync());
    EXPECT_EQ(view.structureConflicts, 1);
    EXPECT_EQ(macRows.size(), 2);
    EXPECT_EQ(view.reviews, 0);
    EXPECT_EQ(textsOf(mac("Contacts.cardexo")), QStringList{"m"});
    EXPECT_EQ(textsOf(device("Contacts.cardexo")), QStringList{"d"});
}

// --- full syncs over each real server

class FullSyncTest : public SyncRunTest, public ::testing::WithParamInterface<PeerKind> {
protected:
    void SetUp() override
    {
        if (!GetParam().installed())
            GTEST_SKIP() << GetParam().name << " is not installed";
        SyncRunTest::SetUp();
        ASSERT_NO_FATAL_FAILURE(startPeer(GetParam().make(), false));
    }
};

TEST_P(FullSyncTest, copiesOneSidedDatabasesAndMergesTwoSidedOnesIntoBothTrees)
{
    ThreeDatabases databases;
    ASSERT_NO_FATAL_FAILURE(databases.make(peer->root()));

    ASSERT_NO_FATAL_FAILURE(sync());
    databases.expectSynced(view);
    EXPECT_EQ(Settings::instance().value(SettingsKey::LastSyncedDbs).toStringList(),
              (QStringList{"Alpha.cardexo", "Beta.cardexo", "Contacts.cardexo"}));

    // Nothing changed since: everything pairs, no dialog.
    newRun();
    ASSERT_NO_FATAL_FAILURE(sync());
    EXPECT_EQ(view.alerts, QStringList{"success Sync successful."});
    EXPECT_EQ(view.reviews, 1);
    EXPECT_EQ(textsOf(device("Contacts.cardexo")), (QStringList{"d1", "d2", "m1"}));
}

INSTANTIATE_TEST_SUITE_P(Servers, FullSyncTest, ::testing::ValuesIn(kPeers),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace
