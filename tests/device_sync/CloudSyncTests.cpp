// Sync runs of SyncManager with the cloud-drive sync folder, headless, over real bundles in a
// temporary cloud folder. The dialogs are answered through the recording view.
#include "SyncBase.h"
#include "SyncManagerFixture.h"

#include "BundleTransfer.h"
#include "Clock.h"
#include "CopyJournal.h"
#include "DeviceTree.h"
#include "FaultPoint.h"

#include <QTemporaryDir>
#include <QThread>

#include <chrono>
#include <condition_variable>
#include <mutex>

#include <atomic>

#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <unistd.h>

namespace {

using namespace syncmanagertest;

// Makes `folder` refuse new entries and renames, also for root (which ignores permissions);
// false where the system does not allow it.
bool setUnwritable(const QString& folder, bool on)
{
    if (geteuid() != 0) {
        const QFile::Permissions base = QFile::ReadOwner | QFile::ExeOwner;
        return QFile::setPermissions(folder, on ? base : base | QFile::WriteOwner);
    }
    const int fd = open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY);
    if (fd < 0)
        return false;
    int flags = 0;
    bool ok = ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0;
    if (ok) {
        flags = on ? flags | FS_IMMUTABLE_FL : flags & ~FS_IMMUTABLE_FL;
        ok = ioctl(fd, FS_IOC_SETFLAGS, &flags) == 0;
    }
    close(fd);
    return ok;
}

void addRecord(const QString& bundle, const QString& text, double created)
{
    DBManager db;
    ASSERT_TRUE(db.openDB(bundle));
    EXPECT_GT(db.records().addRecordToDb(storetest::recordFor(db, {{1, text}}, created, created)),
              0);
}

void setSyncDate(const QString& bundle, double seconds)
{
    DBManager db;
    ASSERT_TRUE(db.openDB(bundle));
    EXPECT_TRUE(db.datesAndIcon().setSyncDate(DatesAndIconStore::dateFromNumber(seconds)));
}

class CloudSyncTest : public SyncManagerTest {
protected:
    void SetUp() override
    {
        SyncManagerTest::SetUp();
        Settings::instance().setValue(SettingsKey::Backup, 0);
        Settings::instance().setValue(SettingsKey::CloudDriveFolder, drive.path());
        ASSERT_TRUE(QDir().mkpath(cloud(QString())));
        view.onSyncTable = [this](const QList<SyncListEntry>& entries) {
            QList<SyncListEntry> ticked = entries;
            for (SyncListEntry& entry : ticked)
                entry.checked = true;
            manager->syncTableAnswered(ticked);
        };
        view.onReview = [this](MergeReview& review) {
            lastReview = review;
            manager->reviewAnswered(true);
        };
    }
    void TearDown() override
    {
        setUnwritable(cloud(QString()), false);
        Settings::instance().remove(SettingsKey::CloudDriveFolder);
    }

    QString cloud(const QString& name) const { return drive.path() + "/Documents/Sync/" + name; }
    QString here(const QString& name) const { return FolderPaths::databasesPath() + "/" + name; }

    void sync()
    {
        manager->syncWithCloudFolder(entriesOf(FolderPaths::databasesPath()));
        ASSERT_TRUE(waitForEnd(30000));
        expectCleanEnd();
        EXPECT_TRUE(reloaded);
    }
    QTemporaryDir drive;
    MergeReview lastReview;
};

TEST_F(CloudSyncTest, copiesOneSidedDatabasesAndMergesTwoSidedOnesIntoBothTrees)
{
    ThreeDatabases databases;
    ASSERT_NO_FATAL_FAILURE(databases.make(cloud(QString())));

    ASSERT_NO_FATAL_FAILURE(sync());
    EXPECT_EQ(manager->syncLocation(), SyncManager::SyncLocation::CloudFolder);
    // No connection: the run starts by gathering the folder's list.
    EXPECT_EQ(view.events.value(0), "progress Gathering Databases list…");
    EXPECT_FALSE(view.events.join('\n').contains("Connect"));
    const QList<SyncListEntry> table{
        {"Alpha.cardexo", "Alpha.cardexo", SyncListEntry::HereOnly, false},
        {"Beta.cardexo", "Beta.cardexo", SyncListEntry::OtherOnly, false},
        {"Contacts.cardexo", "Contacts.cardexo", SyncListEntry::BothSides, false}};
    EXPECT_EQ(view.lastSyncTable, table);
    databases.expectSynced(view);
    EXPECT_EQ(entriesOf(cloud(QString())),
              (QStringList{"Alpha.cardexo", "Beta.cardexo", "Contacts.cardexo"}));

    // Nothing changed since: everything pairs, no dialog, both trees stay alike.
    newRun();
    ASSERT_NO_FATAL_FAILURE(sync());
    EXPECT_EQ(view.alerts, QStringList{"success Sync successful."});
    EXPECT_EQ(view.reviews, 1);
    for (const SyncListEntry& entry : view.lastSyncTable)
        EXPECT_EQ(entry.side, SyncListEntry::BothSides) << entry.name.toStdString();
    for (const QString name : {"Alpha.cardexo", "Beta.cardexo", "Contacts.cardexo"})
        EXPECT_EQ(treeOf(here(name)), treeOf(cloud(name))) << name.toStdString();
    EXPECT_EQ(textsOf(cloud("Contacts.cardexo")), (QStringList{"d1", "d2", "m1"}));
}

// The folder's copy also syncs with other devices. Here another device synced it after this
// computer did and deleted "gone" there; this computer has since made "mac new", which the
// folder has never seen, and the other device "phone".
TEST_F(CloudSyncTest, aRecordThisComputerNeverSentIsKeptAndOneDeletedInTheFolderGoes)
{
    const QString local =
        makeBundle(FolderPaths::databasesPath(), "Contacts.cardexo", {"keep", "gone"});
    const QString folderCopy = makeBundle(cloud(QString()), "Contacts.cardexo", {"keep"});
    ASSERT_NO_FATAL_FAILURE(setSyncDate(local, 1000));
    ASSERT_NO_FATAL_FAILURE(setSyncDate(folderCopy, 1000));
    // Both held "keep" and "gone" when they last met, as this computer keeps it.
    for (const QString& bundle : {local, folderCopy}) {
        DBManager db;
        ASSERT_TRUE(db.openDB(bundle));
        EXPECT_TRUE(db.datesAndIcon().setCreationDate(DatesAndIconStore::dateFromNumber(500)));
    }
    const std::optional<SyncBase> met = SyncBase::fromBundle(local);
    ASSERT_TRUE(met && met->write(SyncBase::pathFor(QStringLiteral("CloudFolder"),
                                                    QStringLiteral("Contacts.cardexo"))));
    ASSERT_NO_FATAL_FAILURE(addRecord(local, "mac new", 2000));
    ASSERT_NO_FATAL_FAILURE(addRecord(folderCopy, "phone", 2500));
    // The other device's merge left the folder's copy its own date, and the meeting with this
    // computer among those it came out of.
    ASSERT_NO_FATAL_FAILURE(setSyncDate(folderCopy, 3000));

    ASSERT_NO_FATAL_FAILURE(sync());
    EXPECT_EQ(view.alerts, QStringList{"success Sync successful."});
    ASSERT_EQ(lastReview.hereOnly.size(), 2);
    EXPECT_EQ(lastReview.hereOnly[0].text, "gone");
    EXPECT_FALSE(lastReview.hereOnly[0].selected);
    EXPECT_EQ(lastReview.hereOnly[1].text, "mac new");
    EXPECT_TRUE(lastReview.hereOnly[1].selected);
    ASSERT_EQ(lastReview.otherOnly.size(), 1);
    EXPECT_TRUE(lastReview.otherOnly[0].selected);
    for (const QString& bundle : {local, folderCopy})
        EXPECT_EQ(textsOf(bundle), (QStringList{"keep", "mac new", "phone"}));
}

TEST_F(CloudSyncTest, aCopyIntoAnUnwritableFolderIsListedAndTheFoldersBundleStays)
{
    makeBundle(FolderPaths::databasesPath(), "Alpha.cardexo", {"a"});
    makeBundle(FolderPaths::databasesPath(), "Contacts.cardexo", {"m"});
    makeBundle(cloud(QString()), "Contacts.cardexo", {"c"}, false, 5000);
    makeBundle(cloud(QString()), "Beta.cardexo", {"b"});
    {
        // Reading a bundle adds the tables it lacks: done once here, as any reader would.
        DBManager db;
        ASSERT_TRUE(db.openDB(cloud("Contacts.cardexo")));
        ASSERT_TRUE(db.records().loadDbData());
        db.groupTable().loadGroupsTable();
    }
    const QMap<QString, QByteArray> folderBefore = treeOf(cloud("Contacts.cardexo"));
    if (!setUnwritable(cloud(QString()), true))
        GTEST_SKIP() << "the folder cannot be made unwritable here";
    if (QDir().mkdir(cloud("probe")))
        GTEST_SKIP() << "the folder stays writable here";

    ASSERT_NO_FATAL_FAILURE(sync());
    // The alert says why, and where.
    ASSERT_EQ(view.alerts.size(), 1);
    EXPECT_EQ(view.alerts.first(),
              "error Sync cancelled. / These databases have not been synced:\n- Alpha\n- "
              "Contacts\n\nThe folder “" +
                  cloud(QString()).chopped(1) + "” cannot be written to.");
    // This computer's copy gets its sync date back; the folder's bundle is as it was.
    EXPECT_EQ(syncDateOf(here("Alpha.cardexo")), -1);
    EXPECT_EQ(treeOf(cloud("Contacts.cardexo")), folderBefore);
    EXPECT_EQ(entriesOf(cloud(QString())), (QStringList{"Beta.cardexo", "Contacts.cardexo"}));
    // The database copied down from the folder went through.
    EXPECT_EQ(textsOf(here("Beta.cardexo")), QStringList{"b"});
    EXPECT_EQ(syncDateOf(here("Beta.cardexo")), syncDateOf(cloud("Beta.cardexo")));
    EXPECT_TRUE(tempLeftovers(FolderPaths::databasesPath()).isEmpty());
}

TEST_F(CloudSyncTest, aLinkInTheFolderIsNotSyncedAndNothingOutsideIsTouched)
{
    QTemporaryDir outside;
    const QString escape = makeBundle(outside.path(), "Escape.cardexo", {"secret"});
    const QMap<QString, QByteArray> escapeBefore = treeOf(escape);
    ASSERT_TRUE(QFile::link(escape, cloud("Escape.cardexo")));
    // A bundle whose picture is a link to a file outside.
    const QString sneaky = makeBundle(cloud(QString()), "Sneaky.cardexo", {"s"});
    ASSERT_TRUE(DeviceTree::writeFile(outside.filePath("private"), "private"));
    ASSERT_TRUE(QFile::link(outside.filePath("private"), sneaky + "/images/9"));
    makeBundle(FolderPaths::databasesPath(), "Sneaky.cardexo", {"m"});
    makeBundle(cloud(QString()), "Beta.cardexo", {"b"});

    ASSERT_NO_FATAL_FAILURE(sync());
    EXPECT_EQ(view.alerts, QStringList{"error Sync cancelled. / These databases have not been "
                                       "synced:\n- Escape\n- Sneaky"});
    EXPECT_EQ(treeOf(escape), escapeBefore);
    EXPECT_FALSE(QFileInfo::exists(here("Escape.cardexo")));
    EXPECT_EQ(textsOf(here("Sneaky.cardexo")), QStringList{"m"});
    EXPECT_EQ(textsOf(here("Beta.cardexo")), QStringList{"b"});
}

TEST_F(CloudSyncTest, anUnreadableCopyInTheFolderIsNotMerged)
{
    makeBundle(FolderPaths::databasesPath(), "Books.cardexo", {"kept"});
    ASSERT_TRUE(DeviceTree::writeFile(cloud("Books.cardexo/database.db"), "not a database"));
    ASSERT_TRUE(QDir().mkpath(cloud("Books.cardexo/images")));
    const QMap<QString, QByteArray> hereBefore = treeOf(here("Books.cardexo"));
    ASSERT_NO_FATAL_FAILURE(sync());
    EXPECT_EQ(view.alerts,
              QStringList{"error Sync cancelled. / This database has not been synced:\n- Books"});
    EXPECT_EQ(treeOf(here("Books.cardexo")), hereBefore);
    EXPECT_EQ(DeviceTree::readFile(cloud("Books.cardexo/database.db")), "not a database");
}

TEST_F(CloudSyncTest, aCopyDownTakesNoBundleWithoutItsDatabaseFileNorTheOldFileBesideIt)
{
    makeBundle(cloud(QString()), "Beta.cardexo", {"b"}, true);
    makeBundle(cloud(QString()), "Gamma.cardexo", {"g"}, true);
    ASSERT_TRUE(
        QFile::rename(cloud("Beta.cardexo/database.db"), cloud("Beta.cardexo/database_old.db")));
    ASSERT_TRUE(
        QFile::copy(cloud("Gamma.cardexo/database.db"), cloud("Gamma.cardexo/database_old.db")));
    ASSERT_NO_FATAL_FAILURE(sync());
    EXPECT_FALSE(QFileInfo::exists(here("Beta.cardexo")));
    EXPECT_TRUE(QFileInfo::exists(cloud("Beta.cardexo/database_old.db")));
    EXPECT_EQ(textsOf(here("Gamma.cardexo")), QStringList{"g"});
    EXPECT_EQ(entriesOf(here("Gamma.cardexo")), (QStringList{"database.db", "images"}));
}

// The folder's copy is staged while the merged copy is checked: a merged copy that fails the
// check takes its staged copy in the folder away again, and both copies stay as they were.
TEST_F(CloudSyncTest, aMergedCopyThatFailsItsCheckReplacesNeitherCopyAndLeavesNothingStaged)
{
    makeBundle(FolderPaths::databasesPath(), "Contacts.cardexo", {"m"}, true);
    makeBundle(cloud(QString()), "Contacts.cardexo", {"c"}, true, 5000);
    makeBundle(FolderPaths::databasesPath(), "Alpha.cardexo", {"a"});
    const QMap<QString, QByteArray> hereBefore = treeOf(here("Contacts.cardexo"));
    const QMap<QString, QByteArray> folderBefore = treeOf(cloud("Contacts.cardexo"));
    const QString staging = cloud("Contacts.cardexo_temp");
    QStringList stagingSteps;
    FaultPoint::setRecorder([&](FaultPoint::Event event, const QString& path, const QString&) {
        if (QDir::cleanPath(path) != staging)
            return;
        if (event == FaultPoint::Event::MadeFolder)
            stagingSteps << "made";
        if (event == FaultPoint::Event::Removed)
            stagingSteps << "removed";
    });
    int damaged = 0;
    FaultPoint::setWaypoint(damageTheMergedCopy(damaged));
    sync();
    FaultPoint::setWaypoint({});
    FaultPoint::setRecorder({});
    ASSERT_EQ(damaged, 1);
    EXPECT_EQ(
        view.alerts,
        QStringList{"error Sync cancelled. / This database has not been synced:\n- Contacts"});
    EXPECT_EQ(treeOf(here("Contacts.cardexo")), hereBefore);
    EXPECT_EQ(treeOf(cloud("Contacts.cardexo")), folderBefore);
    // The staged copy was there, whole by its sizes, and went once the check had failed.
    EXPECT_EQ(stagingSteps, (QStringList{"made", "removed"}));
    EXPECT_TRUE(tempLeftovers(cloud(QString())).isEmpty());
    EXPECT_EQ(entriesOf(cloud(QString())), (QStringList{"Alpha.cardexo", "Contacts.cardexo"}));
    EXPECT_TRUE(CopyJournal().pending().isEmpty());

    // The next sync merges them.
    newRun();
    ASSERT_NO_FATAL_FAILURE(sync());
    EXPECT_EQ(view.alerts, QStringList{"success Sync successful."});
    EXPECT_EQ(textsOf(cloud("Contacts.cardexo")), (QStringList{"c", "m"}));
    EXPECT_EQ(treeOf(here("Contacts.cardexo")), treeOf(cloud("Contacts.cardexo")));
}

// The copy on this computer that the merged one replaced waits under its set-aside name until
// the success is shown and goes after it, so that the person does not wait for its removal; the
// folder's goes at once. A run cut short anywhere in it leaves the merged copies in place, and
// what is left of the old one (with its record) to the next start.
TEST_F(CloudSyncTest, theReplacedCopyGoesOnceTheSuccessIsShownAndACutLeavesItToTheNextStart)
{
    const QStringList setAside{here("Contacts.cardexo_temp2")};
    const auto present = [](const QString& path) { return QFileInfo::exists(path); };
    int cut = 0; // 0: not cut
    for (;; ++cut) {
        SCOPED_TRACE(testing::Message() << "cut after step " << cut << " of the removal");
        ASSERT_TRUE(QDir(FolderPaths::databasesPath()).removeRecursively());
        ASSERT_TRUE(QDir(cloud(QString())).removeRecursively());
        makeDataFolders();
        ASSERT_TRUE(QDir().mkpath(cloud(QString())));
        makeBundle(FolderPaths::databasesPath(), "Contacts.cardexo", {"m"}, true);
        makeBundle(cloud(QString()), "Contacts.cardexo", {"c"}, true, 5000);
        newRun();
        bool asideWhileShown = false;
        view.onAlert = [&](const QString&) {
            asideWhileShown = std::all_of(setAside.cbegin(), setAside.cend(), present);
            if (cut > 0)
                FaultPoint::arm(cut);
        };
        ASSERT_NO_FATAL_FAILURE(sync());
        view.onAlert = {};
        const bool cutShort = FaultPoint::tripped();
        FaultPoint::disarm();
        EXPECT_EQ(view.alerts, QStringList{"success Sync successful."});
        EXPECT_TRUE(asideWhileShown);
        EXPECT_FALSE(QFileInfo::exists(cloud("Contacts.cardexo_temp2")));
        const QMap<QString, QByteArray> merged = treeOf(here("Contacts.cardexo"));
        EXPECT_EQ(textsOf(here("Contacts.cardexo")), (QStringList{"c", "m"}));
        EXPECT_EQ(treeOf(cloud("Contacts.cardexo")), merged);
        if (!cutShort) {
            EXPECT_TRUE(std::none_of(setAside.cbegin(), setAside.cend(), present));
            EXPECT_TRUE(CopyJournal().pending().isEmpty());
            if (cut > 0 || HasFailure())
                break;
            continue;
        }
        // What is left aside has its record.
        if (std::any_of(setAside.cbegin(), setAside.cend(), present)) {
            EXPECT_FALSE(CopyJournal().pending().isEmpty());
        }
        // The next start.
        BundleTransfer::settleThisComputer(CopyJournal());
        EXPECT_TRUE(std::none_of(setAside.cbegin(), setAside.cend(), present));
        EXPECT_TRUE(CopyJournal().pending().isEmpty());
        EXPECT_EQ(treeOf(here("Contacts.cardexo")), merged);
        EXPECT_EQ(treeOf(cloud("Contacts.cardexo")), merged);
        if (HasFailure())
            break;
    }
    // The old copy with its pictures: several files and a flush.
    EXPECT_GT(cut, 2);
}

// The settings file is written again only when the databases ticked differ from the last run's.
TEST_F(CloudSyncTest, theTickedDatabasesAreKeptOnlyWhenTheyChanged)
{
    makeBundle(FolderPaths::databasesPath(), "Alpha.cardexo", {"a"});
    std::atomic<int> written{0};
    auto counting = std::make_unique<QObject>();
    QObject::connect(
        &Settings::instance(), &Settings::valueChanged, counting.get(),
        [&written](const QString& key, const QVariant&) {
            if (key == SettingsKey::LastSyncedDbs)
                ++written;
        },
        Qt::DirectConnection);
    for (const bool newDatabase : {false, false, true}) {
        if (newDatabase)
            makeBundle(FolderPaths::databasesPath(), "Beta.cardexo", {"b"});
        newRun();
        ASSERT_NO_FATAL_FAILURE(sync());
        EXPECT_EQ(view.alerts, QStringList{"success Sync successful."});
    }
    counting.reset();
    // The first run and the one that ticked a new database.
    EXPECT_EQ(written, 2);
    EXPECT_EQ(Settings::instance().value(SettingsKey::LastSyncedDbs).toStringList(),
              (QStringList{"Alpha.cardexo", "Beta.cardexo"}));
}

TEST_F(CloudSyncTest, theFoldersCopyKeepsItsOwnNameAndTheFirstSyncMakesTheFolder)
{
    makeBundle(FolderPaths::databasesPath(), "Contacts.cardexo", {"m"});
    makeBundle(cloud(QString()), "contacts.cardexo", {"c"}, false, 5000);
    ASSERT_NO_FATAL_FAILURE(sync());
    EXPECT_EQ(view.alerts, QStringList{"success Sync successful."});
    EXPECT_EQ(entriesOf(cloud(QString())), QStringList{"contacts.cardexo"});
    EXPECT_EQ(treeOf(here("Contacts.cardexo")), treeOf(cloud("contacts.cardexo")));

    // A cloud folder without a sync folder yet gets one.
    ASSERT_TRUE(QDir(cloud(QString())).removeRecursively());
    newRun();
    ASSERT_NO_FATAL_FAILURE(sync());
    EXPECT_EQ(view.alerts, QStringList{"success Sync successful."});
    EXPECT_EQ(treeOf(here("Contacts.cardexo")), treeOf(cloud("Contacts.cardexo")));
}

TEST_F(CloudSyncTest, theBackupFirstSavesThisComputersSideOnly)
{
    Settings::instance().setValue(SettingsKey::Backup, 1);
    makeBundle(FolderPaths::databasesPath(), "Alpha.cardexo", {"a"});
    makeBundle(cloud(QString()), "Beta.cardexo", {"b"});
    ASSERT_NO_FATAL_FAILURE(sync());
    EXPECT_EQ(view.alerts, QStringList{"success Sync successful."});
    const QString backup = onlyBackup(FolderPaths::thisComputerBackupsPath());
    EXPECT_EQ(entriesOf(backup), (QStringList{"Alpha.cardexo", "templates"}));
    EXPECT_TRUE(entriesOf(FolderPaths::deviceBackupsPath()).isEmpty());
    EXPECT_EQ(textsOf(cloud("Alpha.cardexo")), QStringList{"a"});
}

TEST_F(CloudSyncTest, aBackupThatFailsLeavesBothCopiesAsTheyWereAndSaysWhy)
{
    Settings::instance().setValue(SettingsKey::Backup, 1);
    makeBundle(FolderPaths::databasesPath(), "Contacts.cardexo", {"here"});
    makeBundle(cloud(QString()), "Contacts.cardexo", {"there"}, false, 150);
    const QMap<QString, QByteArray> here0 = treeOf(here("Contacts.cardexo"));
    const QMap<QString, QByteArray> cloud0 = treeOf(cloud("Contacts.cardexo"));
    // A file where the backups go: the backup cannot make its folder.
    const QString backups = FolderPaths::thisComputerBackupsPath();
    ASSERT_TRUE(QDir(backups).removeRecursively());
    ASSERT_TRUE(DeviceTree::writeFile(backups, "in the way"));

    ASSERT_NO_FATAL_FAILURE(sync());
    ASSERT_EQ(view.alerts.size(), 1);
    EXPECT_TRUE(view.alerts.first().startsWith(
        "error Sync cancelled. / There was an error during the sync process."))
        << view.alerts.first().toStdString();
    // The system's reason for the failed write reaches the alert.
    EXPECT_TRUE(view.alerts.first().contains(QDir::toNativeSeparators(backups)))
        << view.alerts.first().toStdString();
    EXPECT_EQ(treeOf(here("Contacts.cardexo")), here0);
    EXPECT_EQ(treeOf(cloud("Contacts.cardexo")), cloud0);
    EXPECT_TRUE(tempLeftovers(FolderPaths::databasesPath()).isEmpty());
    EXPECT_TRUE(tempLeftovers(cloud(QString())).isEmpty());
}

// What a sync with its backup changes on the disk, in order, from every thread: the backup is
// held once its copies are made until the merged copy is being written, or for at most 10 s.
class BackupBesideTest : public CloudSyncTest {
protected:
    void SetUp() override
    {
        CloudSyncTest::SetUp();
        Settings::instance().setValue(SettingsKey::Backup, 1);
        makeBundle(FolderPaths::databasesPath(), "Contacts.cardexo", {"here"});
        makeBundle(cloud(QString()), "Contacts.cardexo", {"there"}, false, 150);
        hereBefore = treeOf(here("Contacts.cardexo"));
        cloudBefore = treeOf(cloud("Contacts.cardexo"));
        // The changes only, each path they touch; flushes change nothing.
        FaultPoint::setRecorder([this](FaultPoint::Event event, const QString& path,
                                       const QString& other) {
            if (event == FaultPoint::Event::FlushedFile ||
                event == FaultPoint::Event::FlushedFolder || event == FaultPoint::Event::FlushedAll)
                return;
            const std::lock_guard lock(mutex);
            step(QDir::cleanPath(path));
            if (!other.isEmpty())
                step(QDir::cleanPath(other));
            if (path.contains("_merged"))
                changed.notify_all();
        });
        FaultPoint::setWaypoint([this](const char* moment) {
            if (std::string_view(moment) != "backup copied")
                return;
            std::unique_lock lock(mutex);
            step("held");
            mergedWhileHeld =
                changed.wait_for(lock, hold, [this] { return steps.filter("_merged").size() > 0; });
            lock.unlock();
            if (onHeld)
                onHeld();
            lock.lock();
            step("released");
        });
    }
    void TearDown() override
    {
        FaultPoint::setWaypoint({});
        FaultPoint::setRecorder({});
        CloudSyncTest::TearDown();
    }
    void step(const QString& what)
    {
        steps << what;
        threads << QThread::currentThreadId();
    }
    // The first step under `path` (the path itself or inside it), or -1.
    qsizetype firstStepAt(const QString& path) const
    {
        for (qsizetype i = 0; i < steps.size(); ++i)
            if (steps[i] == path || steps[i].startsWith(path + "/"))
                return i;
        return -1;
    }
    void expectBothAsTheyWere()
    {
        EXPECT_EQ(treeOf(here("Contacts.cardexo")), hereBefore);
        EXPECT_EQ(treeOf(cloud("Contacts.cardexo")), cloudBefore);
        EXPECT_TRUE(tempLeftovers(FolderPaths::databasesPath()).isEmpty());
        EXPECT_TRUE(tempLeftovers(cloud(QString())).isEmpty());
        EXPECT_TRUE(tempLeftovers(FolderPaths::thisComputerBackupsPath()).isEmpty());
        EXPECT_FALSE(QFileInfo::exists(FolderPaths::tempFolderPath()));
    }

    std::mutex mutex;
    std::condition_variable changed;
    QStringList steps;
    QList<Qt::HANDLE> threads; // each step's
    bool mergedWhileHeld = false;
    std::chrono::seconds hold{10};
    std::function<void()> onHeld;
    QMap<QString, QByteArray> hereBefore;
    QMap<QString, QByteArray> cloudBefore;
};

TEST_F(BackupBesideTest, theBackupRunsBesideTheMergeAndStandsBeforeEitherCopyIsReplaced)
{
    ASSERT_NO_FATAL_FAILURE(sync());
    EXPECT_EQ(view.alerts, QStringList{"success Sync successful."});
    EXPECT_TRUE(mergedWhileHeld) << steps.join('\n').toStdString();
    EXPECT_EQ(textsOf(here("Contacts.cardexo")), (QStringList{"here", "there"}));
    const QString backup = onlyBackup(FolderPaths::thisComputerBackupsPath());
    EXPECT_EQ(textsOf(backup + "/Contacts.cardexo"), QStringList{"here"});
    // The backup takes its name before anything of either copy is touched.
    const qsizetype placed = steps.indexOf(backup);
    ASSERT_GE(placed, 0) << steps.join('\n').toStdString();
    EXPECT_GT(placed, steps.indexOf("released"));
    EXPECT_GT(firstStepAt(here("Contacts.cardexo")), placed);
    EXPECT_GT(firstStepAt(cloud("Contacts.cardexo")), placed);
    // While the backup waited the sheet said what the run was doing, and after it the merge.
    const QStringList progress = view.events.filter("progress ");
    EXPECT_EQ(progress.indexOf("progress Backing up the Databases of this computer…"), 1)
        << progress.join('\n').toStdString();
    EXPECT_EQ(progress.last(), "progress Finishing…");
}

// A backup that fails or is stopped once the merged copy is made: neither copy is replaced,
// nothing of the run is left, and a failure is told as the failure of the sync.
TEST_F(BackupBesideTest, aBackupThatFailsOrIsStoppedBesideTheMergeLeavesBothCopiesAsTheyWere)
{
    const QString backups = FolderPaths::thisComputerBackupsPath();
    const struct {
        const char* name;
        bool stop;
    } cases[] = {{"fails", false}, {"stopped", true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(QDir(backups).removeRecursively() && QDir().mkpath(backups));
        newRun();
        steps.clear();
        onHeld = [this, &c, backups] {
            if (c.stop) {
                QMetaObject::invokeMethod(
                    manager.get(), [this] { manager->abort(); }, Qt::BlockingQueuedConnection);
                return;
            }
            // Another backup took the name meanwhile: this one cannot be placed.
            for (const QString& name : entriesOf(backups))
                QDir().mkpath(backups + "/" + name.chopped(5));
        };
        ASSERT_NO_FATAL_FAILURE(sync());
        EXPECT_TRUE(mergedWhileHeld) << steps.join('\n').toStdString();
        expectBothAsTheyWere();
        if (c.stop) {
            EXPECT_TRUE(view.alerts.isEmpty()) << view.alerts.join('\n').toStdString();
            EXPECT_TRUE(entriesOf(backups).isEmpty());
        } else {
            ASSERT_EQ(view.alerts.size(), 1);
            EXPECT_TRUE(view.alerts.first().startsWith(
                "error Sync cancelled. / There was an error during the sync process."))
                << view.alerts.first().toStdString();
            EXPECT_EQ(entriesOf(backups).size(), 1);
        }
    }
}

// A reader would play back a journal left beside a database, or fold a write-ahead log into it:
// the backup then copies this computer's databases before the run reads them.
TEST_F(BackupBesideTest, aDatabaseThatAReadWouldChangeIsBackedUpBeforeTheMerge)
{
    hold = std::chrono::seconds(0);
    for (const char* leftover : {"database.db-journal", "database.db-wal"}) {
        SCOPED_TRACE(leftover);
        const QString file = here("Contacts.cardexo") + "/" + leftover;
        ASSERT_TRUE(DeviceTree::writeFile(file, ""));
        newRun();
        steps.clear();
        threads.clear();
        ASSERT_NO_FATAL_FAILURE(sync());
        EXPECT_EQ(view.alerts, QStringList{"success Sync successful."});
        // The run's own thread took the backup, and only then made the merged copy.
        const qsizetype held = steps.indexOf("held");
        const qsizetype merged = firstStepAt(FolderPaths::tempFolderPath());
        ASSERT_GE(held, 0);
        ASSERT_GT(merged, held) << steps.join('\n').toStdString();
        EXPECT_EQ(threads[held], threads[merged]);
        QFile::remove(file);
    }
}

TEST_F(CloudSyncTest, stopAtTheTableCopiesNothingAndSaysNothing)
{
    makeBundle(FolderPaths::databasesPath(), "Alpha.cardexo", {"a"});
    makeBundle(cloud(QString()), "Beta.cardexo", {"b"});
    view.onSyncTable = [this](const QList<SyncListEntry>&) { manager->abort(); };
    ASSERT_NO_FATAL_FAILURE(sync());
    EXPECT_TRUE(view.alerts.isEmpty()) << view.alerts.join('\n').toStdString();
    EXPECT_EQ(entriesOf(cloud(QString())), QStringList{"Beta.cardexo"});
    EXPECT_EQ(entriesOf(FolderPaths::databasesPath()), QStringList{"Alpha.cardexo"});
}

TEST_F(CloudSyncTest, withoutACloudFolderNoListCanBeGathered)
{
    makeBundle(FolderPaths::databasesPath(), "Alpha.cardexo", {"a"});
    Settings::instance().remove(SettingsKey::CloudDriveFolder);
    ASSERT_NO_FATAL_FAILURE(sync());
    EXPECT_EQ(view.alerts, QStringList{"error Sync cancelled. / Error gathering Databases list."});
    EXPECT_FALSE(view.events.contains("syncTable"));
    EXPECT_EQ(syncDateOf(here("Alpha.cardexo")), -1);
}

// This computer's clock is behind another's: a sync date it stamps may come before the one of
// an earlier meeting. A copy up to one side that lacked the database must still leave the
// meeting with the other side telling what both held.
struct CopyUpCase {
    const char* name;
    bool upToDevice; // else up to the cloud folder, then the device is met
};

void PrintTo(const CopyUpCase& c, std::ostream* os)
{
    *os << c.name;
}

class ClockBehindTest : public CloudSyncTest, public ::testing::WithParamInterface<CopyUpCase> {
protected:
    void SetUp() override
    {
        CloudSyncTest::SetUp();
        Clock::setOverride([this] { return now; });
        view.onReview = [this](MergeReview& review) {
            for (const RecordPair& pair : review.pairs)
                conflicts += pair.conflict ? 1 : 0;
            manager->reviewAnswered(true);
        };
        ASSERT_NO_FATAL_FAILURE(startPeer(std::make_unique<FtpTestServer>(), false));
    }
    void TearDown() override
    {
        Clock::setOverride(nullptr);
        CloudSyncTest::TearDown();
    }
    void syncAt(double when, bool withDevice)
    {
        now = when;
        newRun();
        if (!withDevice) {
            ASSERT_NO_FATAL_FAILURE(sync());
            return;
        }
        manager->startSync(kLocalhost, peer->port(), entriesOf(FolderPaths::databasesPath()));
        ASSERT_TRUE(waitForEnd(30000));
        expectCleanEnd();
    }
    void editOnlyRecord(const QString& text, double when)
    {
        now = when;
        DBManager db;
        ASSERT_TRUE(db.openDB(here("People.cardexo")));
        ASSERT_TRUE(db.records().loadDbData());
        ASSERT_EQ(db.records().dbData().size(), 1);
        ASSERT_TRUE(db.records().modifyRecordFields({1}, storetest::changeFor(db, {{1, text}}),
                                                    db.records().dbData().first()->recId));
    }

    double now = 0;
    int conflicts = 0;
};

TEST_P(ClockBehindTest, theOtherSidesBaseStillTellsWhichSideChanged)
{
    const bool upToDevice = GetParam().upToDevice;
    // Zoë was last changed at 1900, before both meetings.
    makeBundle(FolderPaths::databasesPath(), "People.cardexo", {"Zoë"}, false, 1900);
    ASSERT_NO_FATAL_FAILURE(syncAt(2000, !upToDevice));
    ASSERT_NO_FATAL_FAILURE(syncAt(1500, upToDevice));
    const QString met = upToDevice ? cloud("People.cardexo") : peer->root() + "/People.cardexo";
    const QString copiedUp =
        upToDevice ? peer->root() + "/People.cardexo" : cloud("People.cardexo");
    ASSERT_EQ(textsOf(copiedUp), QStringList{"Zoë"});

    // Changed here only, by a clock that puts the change before the other side's stamp.
    ASSERT_NO_FATAL_FAILURE(editOnlyRecord("Zoë Martin", 1600));
    ASSERT_NO_FATAL_FAILURE(syncAt(1700, !upToDevice));
    EXPECT_EQ(view.alerts, QStringList{"success Sync successful."});
    EXPECT_EQ(conflicts, 0);
    EXPECT_EQ(textsOf(here("People.cardexo")), QStringList{"Zoë Martin"});
    EXPECT_EQ(textsOf(met), QStringList{"Zoë Martin"});
}

INSTANTIATE_TEST_SUITE_P(CopyUp, ClockBehindTest,
                         ::testing::Values(CopyUpCase{"ToTheDeviceThenTheFolderMet", true},
                                           CopyUpCase{"ToTheFolderThenTheDeviceMet", false}),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace

// Two computers, each with its own data folder, sharing one cloud folder and syncing one after
// the other; each edits Zoë's record between its syncs.
// Zoë's creation time: as this program stores it, or with more digits than the store keeps (a
// file written by another program, such as the companion app).
struct ZoeCreation {
    const char* name;
    double created;
    bool writtenElsewhere;
};

void PrintTo(const ZoeCreation& creation, std::ostream* os)
{
    *os << creation.name;
}

class TwoComputersTest : public CloudSyncTest, public ::testing::WithParamInterface<ZoeCreation> {
protected:
    void SetUp() override
    {
        CloudSyncTest::SetUp();
        dataHome = qEnvironmentVariable("XDG_DATA_HOME");
        Clock::setOverride([this] { return now; });
        view.onReview = [this](MergeReview& review) {
            conflicts.append(0);
            for (const RecordPair& pair : review.pairs)
                if (pair.conflict) {
                    ++conflicts.last();
                    newerTicked.append(pair.here.time > pair.other.time ? pair.here.selected
                                                                        : pair.other.selected);
                }
            manager->reviewAnswered(true);
        };
    }
    void TearDown() override
    {
        Clock::setOverride(nullptr);
        qputenv("XDG_DATA_HOME", dataHome.toLocal8Bit());
        CloudSyncTest::TearDown();
    }
    void onComputer(const QString& name)
    {
        qputenv("XDG_DATA_HOME", (computers.path() + "/" + name).toLocal8Bit());
        for (const QString& folder :
             {FolderPaths::databasesPath(), FolderPaths::modelsPath(),
              FolderPaths::thisComputerBackupsPath(), FolderPaths::deviceBackupsPath(),
              FolderPaths::tempFolderPath()})
            ASSERT_TRUE(QDir().mkpath(folder));
    }
    void syncAt(double when)
    {
        now = when;
        newRun();
        ASSERT_NO_FATAL_FAILURE(sync());
    }
    // Sets one field of Zoë's record at `when`.
    void edit(const QString& field, const QString& value, double when)
    {
        now = when;
        DBManager db;
        ASSERT_TRUE(db.openDB(here("People.cardexo")));
        ASSERT_TRUE(db.records().loadDbData());
        ASSERT_EQ(db.records().dbData().size(), 1);
        qint64 fieldId = -1;
        for (const FieldDefinition& definition : db.structure().dbStructure())
            if (definition.name == field)
                fieldId = definition.id;
        ASSERT_GT(fieldId, 0);
        ASSERT_TRUE(db.records().modifyRecordFields({fieldId},
                                                    storetest::changeFor(db, {{fieldId, value}}),
                                                    db.records().dbData().first()->recId));
    }
    QString valueOf(const QString& bundle, const QString& field)
    {
        DBManager db;
        if (!db.openDB(bundle) || !db.records().loadDbData() || db.records().dbData().size() != 1)
            return "<unreadable>";
        for (const FieldDefinition& definition : db.structure().dbStructure())
            if (definition.name == field)
                return db.records().dbData().first()->value(definition.id).toString();
        return "<no field>";
    }

    QTemporaryDir computers;
    QString dataHome;
    double now = 1000;
    QList<int> conflicts; // per review shown
    QList<bool> newerTicked;
};

TEST_P(TwoComputersTest, editsOfOneRecordOnBothSidesAreShownWithTheNewerTicked)
{
    ASSERT_NO_FATAL_FAILURE(onComputer("A"));
    const QString people = makeBundle(FolderPaths::databasesPath(), "People.cardexo", {"Zoë"},
                                      false, GetParam().created);
    if (GetParam().writtenElsewhere)
        storetest::exec(people, QStringLiteral("UPDATE data_table SET create_date = %1")
                                    .arg(QString::number(GetParam().created, 'g', 17)));
    {
        DBManager db;
        ASSERT_TRUE(db.openDB(people));
        for (const char* field : {"Job Title", "Street", "Notes"})
            ASSERT_GT(db.structure().addDbFieldLabel(field, FieldType::SmallText, QVariantList{}),
                      0);
    }
    ASSERT_NO_FATAL_FAILURE(syncAt(1100));
    ASSERT_NO_FATAL_FAILURE(onComputer("B"));
    ASSERT_NO_FATAL_FAILURE(syncAt(1200));
    ASSERT_EQ(textsOf(here("People.cardexo")), QStringList{"Zoë"});

    ASSERT_NO_FATAL_FAILURE(onComputer("A"));
    ASSERT_NO_FATAL_FAILURE(edit("Job Title", "Engineer", 1300));
    ASSERT_NO_FATAL_FAILURE(syncAt(1400));
    EXPECT_TRUE(conflicts.isEmpty()) << "a change on one side only is taken without a question";

    ASSERT_NO_FATAL_FAILURE(onComputer("B"));
    ASSERT_NO_FATAL_FAILURE(edit("Street", "Rue Haute 5", 1500));
    ASSERT_NO_FATAL_FAILURE(syncAt(1600));
    ASSERT_EQ(conflicts, QList<int>{1}) << "B's sync shows Zoë changed on both sides";

    ASSERT_NO_FATAL_FAILURE(onComputer("A"));
    ASSERT_NO_FATAL_FAILURE(edit("Notes", "Call back", 1700));
    ASSERT_NO_FATAL_FAILURE(syncAt(1800));
    ASSERT_EQ(conflicts, (QList<int>{1, 1})) << "A's sync shows Zoë changed on both sides";
    EXPECT_EQ(newerTicked, (QList<bool>{true, true}));
    // Nothing chosen otherwise: the newer, A's, stands on both sides.
    EXPECT_EQ(valueOf(here("People.cardexo"), "Notes"), "Call back");
    EXPECT_EQ(valueOf(cloud("People.cardexo"), "Notes"), "Call back");
}

INSTANTIATE_TEST_SUITE_P(Creation, TwoComputersTest,
                         ::testing::Values(ZoeCreation{"WholeSecondsFromTheStore", 100, false},
                                           ZoeCreation{"MoreDigitsFromAnotherProgram", 100.48950123,
                                                       true}),
                         [](const auto& info) { return std::string(info.param.name); });
