// Sync runs of SyncManager, headless, against real FTP servers on 127.0.0.1 holding real
// bundles: the companion-like server and, when installed, the strict proftpd. The dialogs are
// answered through the recording view.
#include "BundleTransfer.h"
#include "CopyJournal.h"
#include "CopySide.h"
#include "OpenBundles.h"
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
    const QList<SyncListEntry> joined =
        SyncListEntry::join(SyncListEntry::fromNames({"Contacts.cardexo", "Books.cardexo"},
                                                     SyncListEntry::HereOnly, last),
                            SyncListEntry::fromNames(remote, SyncListEntry::OtherOnly, last));
    const QList<SyncListEntry> expected{
        {"Books.cardexo", "Books.cardexo", SyncListEntry::HereOnly, false},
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

TEST(BundleSwap, theMergedCopyTakesTheBundlesPlaceProvenAndNeverUnderAnOpenWindow)
{
    // The temporary directory and everything made in it are removed when the test ends, so each
    // case starts from an empty tree.
    QTemporaryDir dir;
    const CopyJournal journal(dir.filePath("journal"));
    // The live bundle holds one text, "old"; the staged merged copy holds two texts and a picture,
    // so a successful swap shows in both the texts and the picture.
    const QString live = makeBundle(dir.filePath("Databases"), "Books.cardexo", {"old"});
    const QString merged = makeBundle(dir.filePath("Temp"), "Books.cardexo_merged", {"n1", "n2"});
    ASSERT_TRUE(DeviceTree::writeFile(merged + "/images/5", "picture"));
    // Each call builds a fresh record for a merged swap: the staging folder is the source itself,
    // and the live bundle goes aside under its name plus "_temp2". One LocalCopySide serves as
    // both ends, so every move stays on this computer.
    const auto swap = [&] {
        CopyRecord record;
        record.kind = CopyKind::MergedSwap;
        record.name = "Books";
        record.from = merged;
        record.to = live;
        record.staging = merged;
        record.aside = live + "_temp2";
        LocalCopySide side;
        return BundleTransfer(journal, side, side).placeStaged(record);
    };
    {
        // The window's document is the bundle's one writer.
        const OpenBundles::Hold window(live);
        // While the Hold for the live path exists, placeStaged returns Failed and the live bundle
        // still reads "old".
        EXPECT_EQ(swap(), CopyStep::Failed);
        EXPECT_EQ(textsOf(live), QStringList{"old"});
    }
    // Once the Hold's scope has closed, the same record succeeds. The picture at images/5 arrives
    // with the texts, so the whole folder is placed, not only the database.
    EXPECT_EQ(swap(), CopyStep::Done);
    EXPECT_EQ(textsOf(live), (QStringList{"n1", "n2"}));
    EXPECT_EQ(DeviceTree::readFile(live + "/images/5"), "picture");
    // The staged folder is gone, and the databases folder lists only Books.cardexo, so the
    // "_temp2" aside was removed too.
    EXPECT_FALSE(QFileInfo::exists(merged));
    EXPECT_EQ(entriesOf(dir.filePath("Databases")), QStringList{"Books.cardexo"});
    // A completed swap leaves no pending entry in the journal.
    EXPECT_TRUE(journal.pending().isEmpty());
    // Nothing to put in place: nothing moves.
    EXPECT_EQ(swap(), CopyStep::Failed);
    // A third call finds no staged folder and returns Failed, and the bundle placed by the second
    // call is untouched.
    EXPECT_EQ(textsOf(live), (QStringList{"n1", "n2"}));
}

// --- runs

class SyncRunTest : public SyncManagerTest {
protected:
    // Backups are switched off for every run here; the backup test turns them back on after this
    // SetUp has run.
    void SetUp() override
    {
        SyncManagerTest::SetUp();
        Settings::instance().setValue(SettingsKey::Backup, 0);
        // Tick everything and sync, unless a test says otherwise.
        tickEverything();
    }
    // The wrapped start fails the test fatally when the peer cannot start, so callers wrap this
    // helper in ASSERT_NO_FATAL_FAILURE to stop there too.
    void startServer(FtpTestServer::Options options = {})
    {
        ASSERT_NO_FATAL_FAILURE(startPeer(std::make_unique<FtpTestServer>(options), false));
    }
    // Starts a sync with every entry of the local databases folder, waits up to 30000 ms for it to
    // end, then checks that the run ended cleanly and reloaded. Callers wrap it so that a timeout
    // ends the test.
    void sync()
    {
        manager->startSync(kLocalhost, peer->port(), entriesOf(FolderPaths::databasesPath()));
        ASSERT_TRUE(waitForEnd(30000));
        expectCleanEnd();
        EXPECT_TRUE(reloaded);
    }
    // Both helpers only join paths; "here" is this computer's databases folder and "device" is the
    // peer's root.
    QString here(const QString& name) const { return FolderPaths::databasesPath() + "/" + name; }
    QString device(const QString& name) const { return peer->root() + "/" + name; }
};

// One connection scenario: the server's options and the exact alerts the run must show.
struct ConnectCase {
    const char* name;
    FtpTestServer::Options options;
    QStringList alerts; // empty: the run reaches the sync table
};

// gtest uses this to print a parameter, so failures name the case instead of dumping its fields.
void PrintTo(const ConnectCase& c, std::ostream* os)
{
    *os << c.name;
}

class ConnectTest : public SyncRunTest, public ::testing::WithParamInterface<ConnectCase> {};

// The table is answered with no selection, so nothing is copied and only the connection behaviour
// is tested.
TEST_P(ConnectTest, connectsWithUpToTenRetriesButNotAfterARefusal)
{
    ASSERT_NO_FATAL_FAILURE(startServer(GetParam().options));
    view.onSyncTable = [this](const QList<SyncListEntry>&) {
        manager->syncTableAnswered(std::nullopt);
    };
    ASSERT_NO_FATAL_FAILURE(sync());
    EXPECT_EQ(view.alerts, GetParam().alerts);
    // The sync table is reached exactly in the cases that expect no alert.
    EXPECT_EQ(view.events.contains("syncTable"), GetParam().alerts.isEmpty());
}

// Builds server options that reject the first `logins` logins, and that refuse the user outright
// when `refuse` is set.
FtpTestServer::Options failing(int logins, bool refuse = false)
{
    FtpTestServer::Options options;
    options.failedLogins = logins;
    options.refuseUsers = refuse;
    return options;
}

// A refusal ends the run at the first attempt. 3 or 10 failed logins followed by a success still
// sync, so the eleventh attempt may succeed; 11 failures end with the connection error. The lambda
// names each instance after its case.
INSTANTIATE_TEST_SUITE_P(
    Attempts, ConnectTest,
    ::testing::Values(ConnectCase{"firstAttemptRefused",
                                  failing(0, true),
                                  {"error Sync cancelled. / Connection refused."}},
                      ConnectCase{"threeFailuresThenSuccess", failing(3), {}},
                      ConnectCase{"tenFailuresThenSuccess", failing(10), {}},
                      ConnectCase{
                          "elevenFailures",
                          failing(11),
                          {"error Sync cancelled. / A connection error has occurred. Please try "
                           "again."}}),
    [](const auto& info) { return std::string(info.param.name); });

// Cancelling the table must leave both the device and the saved choice as they were.
TEST_F(SyncRunTest, cancellingTheTableCopiesNothingAndKeepsTheLastChoice)
{
    ASSERT_NO_FATAL_FAILURE(startServer());
    makeBundle(FolderPaths::databasesPath(), "Alpha.cardexo", {"a"});
    // Alpha was chosen at the last sync, so the table offers it ticked.
    Settings::instance().setValue(SettingsKey::LastSyncedDbs, QStringList{"Alpha.cardexo"});
    view.onSyncTable = [this](const QList<SyncListEntry>&) {
        manager->syncTableAnswered(std::nullopt);
    };
    ASSERT_NO_FATAL_FAILURE(sync());
    EXPECT_TRUE(view.lastSyncTable.value(0).checked);
    EXPECT_TRUE(view.alerts.isEmpty()) << view.alerts.join("\n").toStdString();
    // The device root stays empty: a cancelled table copies nothing.
    EXPECT_TRUE(entriesOf(peer->root()).isEmpty());
    EXPECT_EQ(Settings::instance().value(SettingsKey::LastSyncedDbs).toStringList(),
              QStringList{"Alpha.cardexo"});
}

// Only the first answer to the table counts; the cancel and repeated answer that follow must not
// reach a later step or undo the first.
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
    // The run goes on with the first answer: Alpha is copied up and the run ends in success.
    EXPECT_EQ(view.alerts, QStringList{"success Sync successful."});
    EXPECT_EQ(textsOf(device("Alpha.cardexo")), QStringList{"a"});
}

// The companion writes times with more digits than this program stores; a merge here wrote the
// same record again with six.
TEST_F(SyncRunTest, aRecordWhoseCreationTimeHasMoreDigitsOnTheDeviceIsPairedWithItsCopyHere)
{
    ASSERT_NO_FATAL_FAILURE(startServer());
    // The creation time has more significant digits than a six-digit store keeps.
    const double created = 1797156520.48950123;
    // The same bundle with the same record is made on both sides. Both get sync date 1797156600,
    // about 80 seconds after the record's creation at 1797156520, so the record predates the
    // copies' last meeting.
    for (const QString& bundle : {here("People.cardexo"), device("People.cardexo")}) {
        makeBundle(QFileInfo(bundle).path(), "People.cardexo", {"Zoë"}, false, created);
        DBManager db;
        ASSERT_TRUE(db.openDB(bundle));
        EXPECT_TRUE(db.datesAndIcon().setSyncDate(
            DatesAndIconStore::dateFromNumber(1797156600))); // the copies last met then
    }
    // Only the device's copy gets the full-precision time, written with 17 significant digits, as
    // the companion would write it.
    storetest::exec(device("People.cardexo"),
                    QStringLiteral("UPDATE data_table SET create_date = %1, edit_date = %1")
                        .arg(QString::number(created, 'g', 17)));
    ASSERT_NO_FATAL_FAILURE(sync());
    EXPECT_EQ(view.alerts, QStringList{"success Sync successful."});
    // No review means the two records were paired despite their differing digits.
    EXPECT_EQ(view.reviews, 0) << "Zoë was offered as two records";
    EXPECT_EQ(textsOf(here("People.cardexo")), QStringList{"Zoë"});
    EXPECT_EQ(textsOf(device("People.cardexo")), QStringList{"Zoë"});
}

// The device's bundle has a text file where its database should be, but it still has a picture, so
// it looks like a bundle from the listing.
TEST_F(SyncRunTest, anUnreadableCopyIsNotSyncedAndBothCopiesStay)
{
    ASSERT_NO_FATAL_FAILURE(startServer());
    ASSERT_TRUE(DeviceTree::writeFile(device("Books.cardexo/database.db"), "not a database"));
    ASSERT_TRUE(DeviceTree::writeFile(device("Books.cardexo/images/1"), "p"));
    makeBundle(FolderPaths::databasesPath(), "Books.cardexo", {"kept"});
    // A byte-for-byte snapshot of the local bundle, to prove that the run wrote nothing into it.
    const QMap<QString, QByteArray> hereBefore = treeOf(here("Books.cardexo"));
    ASSERT_NO_FATAL_FAILURE(sync());
    EXPECT_EQ(view.alerts,
              QStringList{"error Sync cancelled. / This database has not been synced:\n- Books"});
    EXPECT_EQ(treeOf(here("Books.cardexo")), hereBefore);
    EXPECT_EQ(DeviceTree::readFile(device("Books.cardexo/database.db")), "not a database");
    // The run's temporary folder is gone afterwards.
    EXPECT_FALSE(QFileInfo::exists(FolderPaths::tempFolderPath()));
}

TEST_F(SyncRunTest, anUploadCutOffMidSwapLeavesTheDevicesBundleUnderItsName)
{
    FtpTestServer::Options options;
    options.failStoresAfter = 1; // the merged database file arrives, its first picture fails
    ASSERT_NO_FATAL_FAILURE(startServer(options));
    // The local copy has two texts and the device's has one, so the run merges the two and uploads
    // the result into a swap on the device.
    makeBundle(FolderPaths::databasesPath(), "Contacts.cardexo", {"m1", "m2"}, true);
    makeBundle(peer->root(), "Contacts.cardexo", {"d1"}, true);
    const QMap<QString, QByteArray> deviceBefore = treeOf(device("Contacts.cardexo"));
    ASSERT_NO_FATAL_FAILURE(sync());
    EXPECT_EQ(view.alerts, QStringList{"error Sync cancelled. / This database has not been "
                                       "synced:\n- Contacts"});
    // The device's bundle is unchanged byte for byte, and no "_temp" name is left in its root.
    EXPECT_EQ(treeOf(device("Contacts.cardexo")), deviceBefore);
    EXPECT_TRUE(tempLeftovers(peer->root()).isEmpty())
        << tempLeftovers(peer->root()).join(", ").toStdString();
}

// Every upload fails, so the step that puts the refreshed file back on the device after a copy
// down cannot finish.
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
    EXPECT_EQ(textsOf(here("Beta.cardexo")), QStringList{"b"});
    EXPECT_GT(syncDateOf(here("Beta.cardexo")), 0);
    // The device's database file is byte-identical to before, and the bundle holds only
    // database.db and images, with no temporary name left behind.
    EXPECT_EQ(DeviceTree::readFile(device("Beta.cardexo/database.db")), deviceFile);
    EXPECT_EQ(entriesOf(device("Beta.cardexo")), (QStringList{"database.db", "images"}));
    EXPECT_TRUE(tempLeftovers(FolderPaths::databasesPath()).isEmpty());
}

// The companion replaces its database file by writing the new one beside the old, kept as
// "database_old.db" meanwhile: a bundle caught then holds no database file of its own.
TEST_F(SyncRunTest, aBundleCaughtWhileTheDeviceReplacesItsFileIsNotTakenAndItsOldFileNeverIs)
{
    // Three device bundles cover three moments of the companion's replacement, and Contacts also
    // exists locally so that a merge would be needed.
    ASSERT_NO_FATAL_FAILURE(startServer());
    // Beta: only the old file and the pictures; Gamma: both files; Contacts: on both sides, the
    // device's between its files.
    makeBundle(peer->root(), "Beta.cardexo", {"b"}, true);
    makeBundle(peer->root(), "Gamma.cardexo", {"g"}, true);
    makeBundle(peer->root(), "Contacts.cardexo", {"d"}, true);
    makeBundle(FolderPaths::databasesPath(), "Contacts.cardexo", {"m"});
    ASSERT_TRUE(
        QFile::rename(device("Beta.cardexo/database.db"), device("Beta.cardexo/database_old.db")));
    ASSERT_TRUE(
        QFile::copy(device("Gamma.cardexo/database.db"), device("Gamma.cardexo/database_old.db")));
    ASSERT_TRUE(QFile::rename(device("Contacts.cardexo/database.db"),
                              device("Contacts.cardexo/database_old.db")));
    // Snapshots of both Contacts copies and of Beta on the device, to prove that the run touched
    // none of them.
    const QMap<QString, QByteArray> betaBefore = treeOf(device("Beta.cardexo"));
    const QMap<QString, QByteArray> contactsBefore = treeOf(device("Contacts.cardexo"));
    const QMap<QString, QByteArray> contactsHere = treeOf(here("Contacts.cardexo"));
    ASSERT_NO_FATAL_FAILURE(sync());
    EXPECT_EQ(view.alerts, QStringList{"error Sync cancelled. / These databases have not been "
                                       "synced:\n- Beta\n- Contacts"});
    // Beta, which has only database_old.db, is not copied here at all, and no temporary folder is
    // left in its place.
    EXPECT_FALSE(QFileInfo::exists(here("Beta.cardexo")));
    EXPECT_TRUE(tempLeftovers(FolderPaths::databasesPath()).isEmpty());
    EXPECT_EQ(treeOf(device("Beta.cardexo")), betaBefore);
    EXPECT_EQ(treeOf(here("Contacts.cardexo")), contactsHere);
    EXPECT_EQ(treeOf(device("Contacts.cardexo")), contactsBefore);
    // Gamma, which has both files, is taken through database.db alone; database_old.db is not
    // copied.
    EXPECT_EQ(textsOf(here("Gamma.cardexo")), QStringList{"g"});
    EXPECT_EQ(entriesOf(here("Gamma.cardexo")), (QStringList{"database.db", "images"}));
}

// The device's root gets a ".listing" file of directory listing lines, with CRLF endings, naming
// Beta and a folder called "../Escape.cardexo".
TEST_F(SyncRunTest, anUnsafeNameInTheListingIsNotSyncedAndWritesNothingOutside)
{
    ASSERT_NO_FATAL_FAILURE(startServer());
    makeBundle(peer->root(), "Beta.cardexo", {"b"});
    ASSERT_TRUE(DeviceTree::writeFile(device(".listing"),
                                      "total 2\r\n"
                                      "drwxr-xr-x   1 u g 0 Jan 01 2020 Beta.cardexo\r\n"
                                      "drwxr-xr-x   1 u g 0 Jan 01 2020 ../Escape.cardexo\r\n"));
    ASSERT_NO_FATAL_FAILURE(sync());
    // The parent-relative name is reported as unsynced, while Beta, from the same listing, is
    // still copied down.
    EXPECT_EQ(view.alerts, QStringList{"error Sync cancelled. / This database has not been "
                                       "synced:\n- ../Escape"});
    EXPECT_EQ(textsOf(here("Beta.cardexo")), QStringList{"b"});
    // Nothing is created beside the databases folder, neither under that name nor with the "_temp"
    // suffix.
    EXPECT_FALSE(QFileInfo::exists(FolderPaths::databasesPath() + "/../Escape.cardexo"));
    EXPECT_FALSE(QFileInfo::exists(FolderPaths::databasesPath() + "/../Escape.cardexo_temp"));
}

// The structure dialog is answered with Skip and then with KeepThisComputer; only the first answer
// counts.
TEST_F(SyncRunTest, aCancelledStructureChoiceLeavesTheDatabaseUnsynced)
{
    ASSERT_NO_FATAL_FAILURE(startServer());
    makeBundle(FolderPaths::databasesPath(), "Contacts.cardexo", {"m"}, true);
    makeBundle(peer->root(), "Contacts.cardexo", {"d"});
    QList<StructureRow> hereRows;
    view.onStructure = [&](const QList<StructureRow>& mine, const QList<StructureRow>&) {
        hereRows = mine;
        manager->structureAnswered(StructureChoice::Skip);
        manager->structureAnswered(StructureChoice::KeepThisComputer); // ignored: already answered
    };
    ASSERT_NO_FATAL_FAILURE(sync());
    EXPECT_EQ(view.structureConflicts, 1);
    // The dialog receives two structure rows for this computer's copy.
    EXPECT_EQ(hereRows.size(), 2);
    // No review follows a skipped database, and both copies keep their own texts.
    EXPECT_EQ(view.reviews, 0);
    EXPECT_EQ(textsOf(here("Contacts.cardexo")), QStringList{"m"});
    EXPECT_EQ(textsOf(device("Contacts.cardexo")), QStringList{"d"});
}

// --- Stop and a lost connection while the device's copy is replaced

struct SwapFault {
    const char* name;
    const char* command; // the first command line matching it is carried out, then the fault
    bool stop;           // Stop pressed while its answer is awaited; else the connection drops
};

// Prints only the case name in gtest output.
void PrintTo(const SwapFault& f, std::ostream* os)
{
    *os << f.name;
}

class SwapFaultTest : public SyncRunTest, public ::testing::WithParamInterface<SwapFault> {};

TEST_P(SwapFaultTest, theDeviceKeepsAWholeDatabaseAndTheNextSyncGoesThrough)
{
    FtpTestServer::Options options;
    // The server matches each command line against the pattern. "hold" keeps the matching
    // command's answer back until release(); "hang-up" drops the connection.
    options.faultPattern = GetParam().command;
    options.faultAction = GetParam().stop ? "hold" : "hang-up";
    ASSERT_NO_FATAL_FAILURE(startServer(options));
    // The cast holds because startServer always installs an FtpTestServer.
    auto* server = static_cast<FtpTestServer*>(peer.get());
    makeBundle(FolderPaths::databasesPath(), "Contacts.cardexo", {"m1", "m2"}, true);
    makeBundle(peer->root(), "Contacts.cardexo", {"d1"}, true, 5000);
    // After a fault, the device must hold one of these two complete sets of texts: its own old
    // copy or the merged one.
    const QStringList old{"d1"};
    const QStringList merged{"d1", "m1", "m2"};

    manager->startSync(kLocalhost, peer->port(), entriesOf(FolderPaths::databasesPath()));
    // Stop is pressed only once the server is holding the matched command, and the server is
    // released afterwards, so the answer arrives after the abort.
    if (GetParam().stop) {
        ASSERT_TRUE(testsupport::waitUntil([server] { return server->held(); }, 15000));
        manager->abort();
        server->release();
    }
    ASSERT_TRUE(waitForEnd(30000));
    expectCleanEnd();
    if (GetParam().stop) {
        const QStringList onDevice = textsOf(device("Contacts.cardexo"));
        // Either outcome is accepted, but not a mix of the two or an unreadable copy.
        EXPECT_TRUE(onDevice == old || onDevice == merged) << onDevice.join(",").toStdString();
        // The swap ran to its end (or was undone) and the user hears which.
        EXPECT_TRUE(tempLeftovers(peer->root()).isEmpty());
        ASSERT_EQ(view.alerts.size(), 1);
        EXPECT_TRUE(view.alerts.first().startsWith("info The sync was stopped"))
            << view.alerts.first().toStdString();
        // The stop message mentions "written on both sides" exactly when the device ended up with
        // the merged copy.
        EXPECT_EQ(view.alerts.first().contains("written on both sides"), onDevice == merged);
    }

    // After a lost connection the device may still hold its old copy, whose structure the
    // merged one does not share.
    view.onStructure = [this](const QList<StructureRow>&, const QList<StructureRow>&) {
        manager->structureAnswered(StructureChoice::KeepThisComputer);
    };
    // A second run must succeed from whatever the faulted run left, ending with the merged texts
    // on both sides and three entries under the device's images folder.
    newRun();
    ASSERT_NO_FATAL_FAILURE(sync());
    EXPECT_EQ(view.alerts, QStringList{"success Sync successful."});
    EXPECT_EQ(textsOf(device("Contacts.cardexo")), merged);
    EXPECT_EQ(textsOf(here("Contacts.cardexo")), merged);
    EXPECT_EQ(entriesOf(device("Contacts.cardexo/images")).size(), 3);
    EXPECT_TRUE(tempLeftovers(peer->root()).isEmpty())
        << tempLeftovers(peer->root()).join(", ").toStdString();
}

// One Stop case and one hang-up case for each device command of the swap: rename-from of the
// bundle, rename-to "_temp", making the folder, making images, storing a picture, storing the
// database and removing "_temp". "/+" accepts one or more leading slashes.
INSTANTIATE_TEST_SUITE_P(
    EachStep, SwapFaultTest,
    ::testing::Values(
        SwapFault{"stopAtRenameFrom", "^RNFR /+Contacts\\.cardexo$", true},
        SwapFault{"dropAtRenameFrom", "^RNFR /+Contacts\\.cardexo$", false},
        SwapFault{"stopAtRenameTo", "^RNTO /+Contacts\\.cardexo_temp$", true},
        SwapFault{"dropAtRenameTo", "^RNTO /+Contacts\\.cardexo_temp$", false},
        SwapFault{"stopAtMakeFolder", "^MKD /+Contacts\\.cardexo$", true},
        SwapFault{"dropAtMakeFolder", "^MKD /+Contacts\\.cardexo$", false},
        SwapFault{"stopAtMakeImages", "^MKD /+Contacts\\.cardexo/images$", true},
        SwapFault{"dropAtMakeImages", "^MKD /+Contacts\\.cardexo/images$", false},
        SwapFault{"stopAtPicture", "^STOR /+Contacts\\.cardexo/images/", true},
        SwapFault{"dropAtPicture", "^STOR /+Contacts\\.cardexo/images/", false},
        SwapFault{"stopAtDatabase", "^STOR /+Contacts\\.cardexo/database\\.db$", true},
        SwapFault{"dropAtDatabase", "^STOR /+Contacts\\.cardexo/database\\.db$", false},
        SwapFault{"stopAtRemoveOld", "^RMD /+Contacts\\.cardexo_temp$", true},
        SwapFault{"dropAtRemoveOld", "^RMD /+Contacts\\.cardexo_temp$", false}),
    [](const auto& info) { return std::string(info.param.name); });

// A full run over three databases that must keep Stop enabled throughout, including after the
// review, while the copies are being replaced.
TEST_F(SyncRunTest, stopStaysAvailableAfterTheReviewWhileTheCopiesAreReplaced)
{
    ASSERT_NO_FATAL_FAILURE(startServer());
    ThreeDatabases databases;
    ASSERT_NO_FATAL_FAILURE(databases.make(peer->root()));
    ASSERT_NO_FATAL_FAILURE(sync());
    databases.expectSynced(view);
    // The view counts each time Stop was disabled; zero means it never was.
    EXPECT_EQ(view.abortDisabled, 0);
}

TEST_F(SyncRunTest, aStoppedBackupLeavesNoHalfBackupOnEitherSide)
{
    // Backups are turned on here, after SetUp turned them off.
    Settings::instance().setValue(SettingsKey::Backup, 1);
    FtpTestServer::Options options;
    // The server holds the download of the device's Contacts database, catching the run in the
    // middle of its backup.
    options.faultPattern = "^RETR .*Contacts\\.cardexo/database\\.db$";
    options.faultAction = "hold";
    ASSERT_NO_FATAL_FAILURE(startServer(options));
    auto* server = static_cast<FtpTestServer*>(peer.get());
    makeBundle(FolderPaths::databasesPath(), "Contacts.cardexo", {"m1"}, true);
    makeBundle(peer->root(), "Contacts.cardexo", {"d1"}, true);
    manager->startSync(kLocalhost, peer->port(), entriesOf(FolderPaths::databasesPath()));
    ASSERT_TRUE(testsupport::waitUntil([server] { return server->held(); }, 15000));
    // The backup folder already has an entry while the download is held, so the stop lands
    // mid-backup.
    ASSERT_FALSE(entriesOf(FolderPaths::thisComputerBackupsPath()).isEmpty())
        << "the backup is under way";
    manager->abort();
    server->release();
    ASSERT_TRUE(waitForEnd(30000));
    expectCleanEnd();
    // A stopped backup raises no alert and leaves both backup folders empty; the local copy keeps
    // "m1".
    EXPECT_TRUE(view.alerts.isEmpty()) << view.alerts.join("\n").toStdString();
    EXPECT_EQ(entriesOf(FolderPaths::thisComputerBackupsPath()), QStringList{});
    EXPECT_EQ(entriesOf(FolderPaths::deviceBackupsPath()), QStringList{});
    EXPECT_EQ(textsOf(here("Contacts.cardexo")), QStringList{"m1"});
}

// --- what an interrupted run left on the device, put right by the next one, on each server

// A run against each real server, when it is installed.
class ServerRunTest : public SyncRunTest, public ::testing::WithParamInterface<PeerKind> {
protected:
    // The skip comes before the base SetUp, so nothing is started for a server that is not
    // installed.
    void SetUp() override
    {
        if (!GetParam().installed())
            GTEST_SKIP() << GetParam().name << " is not installed";
        SyncRunTest::SetUp();
        // The parameter supplies the server itself, in place of the companion-like one that
        // startServer would start.
        ASSERT_NO_FATAL_FAILURE(startPeer(GetParam().make(), false));
    }
};

class LeftoverTest : public ServerRunTest {
protected:
    void SetUp() override
    {
        ServerRunTest::SetUp();
        // There is nothing to set up when the test was skipped or the peer failed to start.
        if (IsSkipped() || HasFatalFailure())
            return;
        // A swap cut off after the new folder was made: the old copy waits aside, whole. A copy
        // up cut off early: only its empty folder. A swap cut off at its last step: both whole.
        makeBundle(peer->root(), "Contacts.cardexo_temp", {"d1"}, true, 5000);
        // The device gets the leftovers of three cut-off runs. Contacts is whole under "_temp"
        // with only an empty folder under its own name; Alpha has only an empty "_temp" folder;
        // Books has a whole copy both under its own name and under "_temp".
        ASSERT_TRUE(QDir().mkpath(device("Contacts.cardexo/images")));
        ASSERT_TRUE(QDir().mkpath(device("Alpha.cardexo_temp/images")));
        makeBundle(peer->root(), "Books.cardexo", {"new"});
        makeBundle(peer->root(), "Books.cardexo_temp", {"old"});
    }
    // The aside Contacts copy must be back under its name with its one images entry. Books keeps
    // its "new" copy, and no "_temp" name is left on the device.
    void expectPutRight()
    {
        EXPECT_EQ(textsOf(device("Contacts.cardexo")), QStringList{"d1"});
        EXPECT_EQ(entriesOf(device("Contacts.cardexo/images")).size(), 1);
        EXPECT_EQ(textsOf(device("Books.cardexo")), QStringList{"new"});
        EXPECT_TRUE(tempLeftovers(peer->root()).isEmpty())
            << tempLeftovers(peer->root()).join(", ").toStdString();
    }
};

TEST_P(LeftoverTest, aSyncPutsBackTheCopyMovedAsideAndRemovesTheRest)
{
    // The table lists only Books and Contacts, never a "_temp" name. Ticking nothing shows that
    // the leftovers are put right even when no database is synced.
    view.onSyncTable = [this](const QList<SyncListEntry>& entries) {
        EXPECT_EQ(entries.size(), 2);                       // Books and Contacts, no "_temp" name
        manager->syncTableAnswered(QList<SyncListEntry>{}); // nothing ticked
    };
    ASSERT_NO_FATAL_FAILURE(sync());
    EXPECT_EQ(view.alerts, QStringList{"success Sync successful."});
    expectPutRight();
}

TEST_P(LeftoverTest, aDeviceBackupPutsThemRightFirstAndSavesTheWholeDatabase)
{
    // Template backup is off; the backup is started with an empty list of databases.
    Settings::instance().setValue(SettingsKey::TemplateBackup, 0);
    manager->startBackup(kLocalhost, peer->port(), {});
    ASSERT_TRUE(waitForEnd(30000));
    expectCleanEnd();
    EXPECT_EQ(view.alerts, QStringList{"success Backup successful."});
    expectPutRight();
    // The single device backup holds the restored Contacts copy with its "d1" text and no "_temp"
    // folder.
    const QString backup = onlyBackup(FolderPaths::deviceBackupsPath());
    EXPECT_EQ(textsOf(backup + "/Contacts.cardexo"), QStringList{"d1"});
    EXPECT_FALSE(QFileInfo::exists(backup + "/Contacts.cardexo_temp"));
}

// Each of these tests runs once for every entry in kPeers, named after it.
INSTANTIATE_TEST_SUITE_P(Servers, LeftoverTest, ::testing::ValuesIn(kPeers),
                         [](const auto& info) { return std::string(info.param.name); });

// The same stop during the swap, run against proftpd instead of the companion-like server.
TEST_F(SyncRunTest, aStopDuringTheSwapOnAStrictServerLeavesAWholeCopy)
{
    if (!ProftpdServer::installed())
        GTEST_SKIP() << "proftpd is not installed";
    ASSERT_NO_FATAL_FAILURE(
        startPeer(std::make_unique<ProftpdServer>(SyncManager::ftpUser()), false));
    makeBundle(FolderPaths::databasesPath(), "Contacts.cardexo", {"m1"}, true);
    makeBundle(peer->root(), "Contacts.cardexo", {"d1"}, true, 5000);
    manager->startSync(kLocalhost, peer->port(), entriesOf(FolderPaths::databasesPath()));
    // Stop as soon as the device's copy has gone aside.
    testsupport::waitUntil(
        [this] {
            if (QFileInfo::exists(device("Contacts.cardexo_temp")))
                manager->abort();
            return endings > 0 || manager->isStopping();
        },
        30000);
    ASSERT_TRUE(waitForEnd(30000));
    expectCleanEnd();
    // The device's copy reads as a database: textsOf gives no "<unreadable>" entry for it, and no
    // "_temp" name remains.
    EXPECT_FALSE(textsOf(device("Contacts.cardexo")).contains("<unreadable>"));
    EXPECT_TRUE(tempLeftovers(peer->root()).isEmpty());
    newRun();
    ASSERT_NO_FATAL_FAILURE(sync());
    EXPECT_EQ(view.alerts, QStringList{"success Sync successful."});
    // The next run merges both texts onto the device.
    EXPECT_EQ(textsOf(device("Contacts.cardexo")), (QStringList{"d1", "m1"}));
}

// --- full syncs over each real server

class FullSyncTest : public ServerRunTest {};

// A full sync over each installed server, then a second run with nothing changed.
TEST_P(FullSyncTest, copiesOneSidedDatabasesAndMergesTwoSidedOnesIntoBothTrees)
{
    ThreeDatabases databases;
    ASSERT_NO_FATAL_FAILURE(databases.make(peer->root()));

    ASSERT_NO_FATAL_FAILURE(sync());
    databases.expectSynced(view);
    // The three databases synced are saved as the next run's default choice.
    EXPECT_EQ(Settings::instance().value(SettingsKey::LastSyncedDbs).toStringList(),
              (QStringList{"Alpha.cardexo", "Beta.cardexo", "Contacts.cardexo"}));

    // Nothing changed since: everything pairs, no dialog.
    newRun();
    ASSERT_NO_FATAL_FAILURE(sync());
    EXPECT_EQ(view.alerts, QStringList{"success Sync successful."});
    EXPECT_EQ(view.reviews, 1);
    EXPECT_EQ(textsOf(device("Contacts.cardexo")), (QStringList{"d1", "d2", "m1"}));
}

// Each of these tests runs once for every entry in kPeers, named after it.
INSTANTIATE_TEST_SUITE_P(Servers, FullSyncTest, ::testing::ValuesIn(kPeers),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace
