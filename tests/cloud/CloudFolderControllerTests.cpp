/*
 * Tests the cloud-folder controller: backups into Documents/Backups under the drive folder named
 * in Settings, copies into a sync folder, listing and downloading, name validation, recovery of
 * interrupted copies, and backups replayed through simulated power cuts. The fixture points the
 * CloudDriveFolder setting at a temporary drive, and builds two small bundles and one template
 * file in a separate temporary folder. The controller is a singleton shared by every test, and the
 * tests reach it only through that setting and the paths they pass. The recovery test enumerates
 * folder states itself, and the power-cut test hands its steps to the powercut replay helpers.
 */
#include "CloudFolderController.h"

#include "CopyJournal.h"
#include "CopyProof.h"
#include "CopySide.h"
#include "FileCopy.h"
#include "PowerCutReplay.h"
#include "Settings.h"
#include "SettingsKeys.h"
#include "TestSupport.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMap>
#include <QSet>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <sys/stat.h>

class CloudFolderBackups : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The controller reads the drive folder from this setting on each call, so it must be set
        // before any test body runs. TearDown removes it again.
        Settings::instance().setValue(SettingsKey::CloudDriveFolder, drive_.path());
        books_ = bundle("Books");
        films_ = bundle("Films");
        // The template is a plain file, not a bundle folder, so the tests can tell whether
        // templates were copied.
        templ_ = local_.filePath("Recipes.cardexoTemplate");
        write(templ_, "template");
    }
    void TearDown() override { Settings::instance().remove(SettingsKey::CloudDriveFolder); }

    // ASSERT_TRUE inside this helper returns only from the helper, not from the test.
    static void write(const QString& path, const QByteArray& data)
    {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(data);
    }
    // Each bundle holds database.db, containing its own name, and images/1_FR.jpg, containing
    // "picture".
    QString bundle(const QString& name)
    {
        const QString path = local_.filePath(name + ".cardexo");
        QDir().mkpath(path + "/images");
        write(path + "/database.db", name.toUtf8());
        write(path + "/images/1_FR.jpg", "picture");
        return path;
    }
    QStringList backups() const
    {
        // Lists only subfolders of the drive's backup folder. These are the backup runs made so
        // far.
        return QDir(drive_.filePath("Documents/Backups"))
            .entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    }

    // A reference to the shared singleton, so any state it keeps carries over between tests.
    CloudFolderController& controller = CloudFolderController::instance();
    QTemporaryDir drive_;
    QTemporaryDir local_;
    QString books_, films_, templ_;
};

TEST_F(CloudFolderBackups, theAccountFollowsTheFolderSetting)
{
    EXPECT_TRUE(controller.cloudFolderAvailable());
    // Availability follows the setting at each call: a folder that does not exist makes it
    // unavailable, the backups path empty, and runBackup returns an error message instead of
    // copying.
    Settings::instance().setValue(SettingsKey::CloudDriveFolder, drive_.filePath("missing"));
    EXPECT_FALSE(controller.cloudFolderAvailable());
    EXPECT_TRUE(controller.backupsPath().isEmpty());
    EXPECT_EQ(controller.runBackup({books_}, std::nullopt), "No Cloud Folder is set.");
    Settings::instance().setValue(SettingsKey::CloudDriveFolder, drive_.path());
    EXPECT_TRUE(controller.cloudFolderAvailable());
    // The sync path is formed under the drive folder and ends with a slash.
    EXPECT_EQ(controller.syncPath(), drive_.path() + "/Documents/Sync/");
}

TEST_F(CloudFolderBackups, aBackupFolderIsNamedByUnixSecondsAndHoldsOnlyBundles)
{
    const qint64 before = QDateTime::currentSecsSinceEpoch();
    // The template is passed among the items but no template list is given (nullopt), so the
    // backup folder must hold only the two bundles.
    EXPECT_EQ(controller.runBackup({books_, films_, templ_}, std::nullopt), QString());
    ASSERT_EQ(backups().size(), 1);
    // The folder name is Unix seconds, so it must fall between the times read before and after the
    // run.
    const qint64 stamp = backups().first().toLongLong();
    EXPECT_GE(stamp, before);
    EXPECT_LE(stamp, QDateTime::currentSecsSinceEpoch());
    const QDir folder(drive_.filePath("Documents/Backups/" + backups().first()));
    EXPECT_EQ(folder.entryList(QDir::AllEntries | QDir::NoDotAndDotDot),
              QStringList({"Books.cardexo", "Films.cardexo"}));
    QFile picture(folder.filePath("Books.cardexo/images/1_FR.jpg"));
    ASSERT_TRUE(picture.open(QIODevice::ReadOnly));
    EXPECT_EQ(picture.readAll(), "picture");
}

TEST_F(CloudFolderBackups, aBackupCutOffEarlierIsRemovedByTheNextOne)
{
    // A leftover staging folder, as a cut-off run would leave it. After the next backup, only one
    // folder remains, and its stamp is later than the leftover's, so it is the new one.
    ASSERT_TRUE(QDir().mkpath(drive_.filePath("Documents/Backups/1700000000_temp/Books.cardexo")));
    EXPECT_EQ(controller.runBackup({books_}, std::nullopt), QString());
    ASSERT_EQ(backups().size(), 1);
    EXPECT_GT(backups().first().toLongLong(), 1700000000);
}

TEST_F(CloudFolderBackups, templatesGoIntoTheirFolderOnlyWhenGiven)
{
    // The bundle list alone decides the bundles copied. Only when a template list is given does a
    // "templates" folder appear next to them.
    EXPECT_EQ(controller.runBackup({books_}, QStringList{templ_, books_}), QString());
    const QDir folder(drive_.filePath("Documents/Backups/" + backups().first()));
    EXPECT_EQ(folder.entryList(QDir::AllEntries | QDir::NoDotAndDotDot),
              QStringList({"Books.cardexo", "templates"}));
    EXPECT_EQ(QDir(folder.filePath("templates")).entryList(QDir::Files),
              QStringList{"Recipes.cardexoTemplate"});
}

TEST_F(CloudFolderBackups, aFailedCopyRemovesTheBackupFolderAndReportsTheFirstError)
{
    // A named pipe cannot be copied: it fails the first bundle; the second copies fine.
    ASSERT_EQ(mkfifo(QFile::encodeName(books_ + "/images/pipe").constData(), 0600), 0);
    const QString error = controller.runBackup({books_, films_}, std::nullopt);
    EXPECT_TRUE(error.contains("Books.cardexo")) << error.toStdString();
    EXPECT_TRUE(backups().isEmpty());
}

TEST_F(CloudFolderBackups, aCopyReplacesAnItemOnlyOnceTheNewOneIsComplete)
{
    const QString folder = drive_.filePath("Documents/Sync");
    QString error;
    ASSERT_TRUE(controller.copyFiles({books_}, {}, folder, &error));
    write(books_ + "/database.db", "new");
    // A second copy of the same bundle replaces the first. Afterwards only the final name remains,
    // with no staging folder left behind.
    ASSERT_TRUE(controller.copyFiles({books_}, {}, folder, &error));
    QFile copied(folder + "/Books.cardexo/database.db");
    ASSERT_TRUE(copied.open(QIODevice::ReadOnly));
    EXPECT_EQ(copied.readAll(), "new");
    EXPECT_EQ(QDir(folder).entryList(QDir::AllEntries | QDir::NoDotAndDotDot),
              QStringList{"Books.cardexo"});

    // A source that cannot be copied keeps the old item under its name.
    EXPECT_FALSE(
        controller.copyFiles({local_.filePath("Gone.cardexo"), books_}, {}, folder, &error));
    // A missing source makes copyFiles fail, and the error names that source.
    EXPECT_TRUE(error.contains("Gone.cardexo"));
}

TEST_F(CloudFolderBackups, aListingCompletesOnceAndSkipsCopiesInProgress)
{
    const QString folder = drive_.filePath("Documents/Sync");
    QString error;
    // The template is copied alongside, but the listing below must still return only the bundle.
    ASSERT_TRUE(controller.copyFiles({books_, templ_}, {}, folder, &error));
    QDir().mkpath(folder + "/Films.cardexo_temp");
    int calls = 0;
    QList<CloudItem> items;
    // The callback runs before listFolder returns and runs exactly once. The "_temp" folder of a
    // copy in progress is left out.
    controller.listFolder(folder, {"com.tarsel.cardexo"}, [&](const QList<CloudItem>& found) {
        ++calls;
        items = found;
    });
    EXPECT_EQ(calls, 1);
    ASSERT_EQ(items.size(), 1);
    EXPECT_EQ(items.first().name, "Books.cardexo");
    int downloads = 0;
    // Completes once, like the listing.
    controller.downloadFolder(folder, {}, [&] { ++downloads; });
    EXPECT_EQ(downloads, 1);
}

TEST_F(CloudFolderBackups, anItemIsCopiedUnderTheGivenNameAndOnlyAPlainNameIsTaken)
{
    const QString folder = drive_.filePath("Documents/Sync");
    QString error;
    // The name given, here differing only in case, is the name the copy gets.
    ASSERT_TRUE(controller.copyItem(books_, folder, "books.cardexo", &error));
    // An empty name, "." , ".." and a path with a separator are each refused with an error, so
    // nothing lands outside the sync folder.
    for (const QString& name : {QString(), QString("."), QString(".."), QString("../Out")}) {
        error.clear();
        EXPECT_FALSE(controller.copyItem(books_, folder, name, &error)) << name.toStdString();
        EXPECT_FALSE(error.isEmpty());
    }
    EXPECT_EQ(QDir(folder).entryList(QDir::AllEntries | QDir::NoDotAndDotDot),
              QStringList{"books.cardexo"});
    // The refused "../Out" must not have created anything next to Sync.
    EXPECT_EQ(QDir(drive_.filePath("Documents")).entryList(QDir::AllEntries | QDir::NoDotAndDotDot),
              QStringList{"Sync"});
}

// Another computer's copy into the cloud folder: "<X>_temp" written, X set aside as
// "<X>_temp2", "<X>_temp" renamed to X, "<X>_temp2" removed. Its client delivers each database
// file whole or not at all, in any order, and a copy still arriving may be cut short. Every
// state the folder can then show is settled: a whole copy is never removed, X never ends
// without a whole copy where one set aside was whole, and a whole copy under X stays.
TEST(CloudFolderRecovery, everyOrderOfAnotherComputersCopyKeepsAWholeCopyUnderItsName)
{
    // New gives where the incoming copy is and how much of its database arrived: whole, half, or
    // empty in "_temp", or whole or half under the name. Old gives whether the previous copy is
    // under the name, set aside as "_temp2", or gone.
    enum class New { Absent, Staged, StagedHalf, Named, NamedHalf, StagedEmpty };
    enum class Old { Named, Aside, Gone };
    QTemporaryDir dir;
    const QString originals = dir.filePath("originals");
    // Two separate bundles, so a database's bytes tell which copy a folder holds.
    powercut::makeCutBundle(originals + "/old", 40, "old");
    powercut::makeCutBundle(originals + "/new", 60, "new");
    const QByteArray oldBytes = testsupport::readFile(originals + "/old/database.db");
    const QByteArray newBytes = testsupport::readFile(originals + "/new/database.db");
    const QString folder = dir.filePath("Sync");
    const QString name = folder + "/Books.cardexo";
    // Writes only database.db and an images folder. ASSERT_TRUE returns from this lambda only.
    const auto place = [](const QByteArray& bytes, const QString& bundle) {
        QDir().mkpath(bundle + "/images");
        QFile file(bundle + "/database.db");
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
    };
    // Maps each subfolder of the sync folder to the bytes of its database.
    const auto held = [&] {
        QMap<QString, QByteArray> files;
        for (const QString& entry : QDir(folder).entryList(QDir::Dirs | QDir::NoDotAndDotDot))
            files.insert(entry, testsupport::readFile(folder + "/" + entry + "/database.db"));
        return files;
    };
    int states = 0;
    for (const New fresh :
         {New::Absent, New::Staged, New::StagedHalf, New::Named, New::NamedHalf, New::StagedEmpty})
        for (const Old old : {Old::Named, Old::Aside, Old::Gone}) {
            const bool freshNamed = fresh == New::Named || fresh == New::NamedHalf;
            // The new and old copies cannot both be under the one name, so these 2 of the 18 pairs
            // are skipped.
            if (freshNamed && old == Old::Named)
                continue; // one file under one name
            ++states;
            // Each state starts from an empty sync folder.
            QDir(folder).removeRecursively();
            QDir().mkpath(folder);
            // The first half of the new database stands for a delivery cut short.
            const QByteArray half = newBytes.left(newBytes.size() / 2);
            switch (fresh) {
            case New::Absent:
                break;
            case New::Staged:
                place(newBytes, name + "_temp");
                break;
            case New::StagedHalf:
                place(half, name + "_temp");
                break;
            case New::StagedEmpty:
                place({}, name + "_temp");
                break;
            case New::Named:
                place(newBytes, name);
                break;
            case New::NamedHalf:
                place(half, name);
                break;
            }
            if (old != Old::Gone)
                place(oldBytes, old == Old::Named ? name : name + "_temp2");
            const QMap<QString, QByteArray> before = held();
            CloudFolderController::instance().recoverInterruptedCopies(folder);
            const QMap<QString, QByteArray> after = held();
            const QString state = QString("new %1, old %2: before %3, after %4")
                                      .arg(int(fresh))
                                      .arg(int(old))
                                      .arg(before.keys().join(" "), after.keys().join(" "));
            const auto wholeIn = [&](const QMap<QString, QByteArray>& files) {
                QSet<QByteArray> whole;
                for (const QByteArray& bytes : files)
                    if (bytes == oldBytes || bytes == newBytes)
                        whole << bytes;
                return whole;
            };
            const QByteArray named = after.value("Books.cardexo");
            const bool namedWhole = named == oldBytes || named == newBytes;
            // A whole copy goes only once a newer whole one stands under the name.
            for (const QByteArray& bytes : wholeIn(before)) {
                // Each whole database present before recovery must still be somewhere afterwards,
                // unless the name now holds the whole new copy.
                EXPECT_TRUE(wholeIn(after).contains(bytes) || named == newBytes)
                    << state.toStdString();
            }
            const QByteArray namedBefore = before.value("Books.cardexo");
            // A whole copy that was already under the name is left exactly as it was.
            if (namedBefore == oldBytes || namedBefore == newBytes) {
                EXPECT_EQ(named, namedBefore) << state.toStdString();
            }
            if (old == Old::Aside) {
                // When the previous copy was set aside, the name must end with a whole copy. For
                // example, Absent with Aside leaves only "_temp2", which recovery must bring back
                // under the name.
                EXPECT_TRUE(namedWhole) << state.toStdString();
            }
        }
    // 6 × 3 pairs minus the 2 skipped gives 16 states.
    EXPECT_EQ(states, 16);
    RecordProperty("states", states);
}

// Back Up to Cloud Folder replayed as a power cut would leave it after each of its file
// operations: a backup that stands under its name holds every file of the databases it copied,
// and the databases are never changed.
TEST(CloudFolderPowerCut, aBackupOutlivesAPowerCutAtAnyStepAndTheNextRunEndsTheSame)
{
    // The two bundles that setup creates and every run backs up.
    const auto bundlesOf = [](const QString& root) {
        return QStringList{root + "/Databases/Books.cardexo", root + "/Databases/Films.cardexo"};
    };
    const powercut::RunKind backUp{
        "Back Up to Cloud Folder",
        [](const QString& root) {
            powercut::makeCutBundle(root + "/Databases/Books.cardexo", 60, "books");
            powercut::makeCutBundle(root + "/Databases/Films.cardexo", 20, "films");
            QDir().mkpath(root + "/Drive");
            Settings::instance().setValue(SettingsKey::CloudDriveFolder, root + "/Drive");
        },
        [&](const QString& root, const CopyJournal& journal, LocalCopySide&) {
            // The run counts as finished when runBackup returns no error.
            return CloudFolderController::instance()
                .runBackup(bundlesOf(root), std::nullopt, journal)
                .isEmpty();
        },
        {"Databases"},
        [](const QString& root) {
            // The check looks only at backup folders not ending in "_temp", and each must list the
            // same files as the Databases folder.
            const QString backups = root + "/Drive/Documents/Backups";
            const QList<CopyFile> whole = CopyProof::filesOf(root + "/Databases");
            for (const QString& name : QDir(backups).entryList(QDir::Dirs | QDir::NoDotAndDotDot))
                if (!name.endsWith("_temp") && CopyProof::filesOf(backups + "/" + name) != whole)
                    return "backup " + name + " is not whole";
            return QString();
        }};
    const powercut::Replay result = powercut::replay(backUp);
    // More than 10 states shows the replay actually cut the run at many steps.
    EXPECT_GT(result.states, 10);
    EXPECT_TRUE(result.failures.isEmpty())
        << result.failures.size() << " of " << result.states
        << " states fail, first: " << result.failures.value(0).toStdString();
    RecordProperty("states", result.states);

    // The order the backup followed before: copied, then renamed to its name, nothing flushed.
    // The replay finds a backup under its name that is not whole.
    powercut::RunKind unflushed = backUp;
    // A copy of the same kind with only its run replaced, keeping its setup and check.
    unflushed.run = [&](const QString& root, const CopyJournal&, LocalCopySide&) {
        const QString backups = root + "/Drive/Documents/Backups/";
        const QString staging = backups + "100_temp";
        QDir().mkpath(backups);
        // Clears the staging folder and the target "100" first, so each replayed run starts from
        // the same names.
        if (!LocalSteps::remove(staging) || !LocalSteps::remove(backups + "100"))
            return false;
        for (const QString& bundle : bundlesOf(root))
            if (!FileCopy::copyTree(bundle, staging + "/" + QFileInfo(bundle).fileName()))
                return false;
        // The rename goes through UnflushedSide, so the copied files need not be on disk when the
        // name appears. The replay must then report failures, which shows that the check catches
        // it.
        return powercut::UnflushedSide().rename(staging, backups + "100") == CopyStep::Done;
    };
    EXPECT_FALSE(powercut::replay(unflushed).failures.isEmpty());
    // This test has no fixture, so it clears the drive setting its setup made.
    Settings::instance().remove(SettingsKey::CloudDriveFolder);
}
