// Backups and restores on this computer, cut short after every file operation in turn (the
// run's files stay as a kill would leave them), then started again: every database stays
// readable, the next start leaves one whole set, and the next run ends clean.
#include "BackupFolders.h"
#include "CopyJournal.h"
#include "FaultPoint.h"
#include "FolderPaths.h"
#include "RestoreSwap.h"
#include "SyncManager.h"
#include "SyncManagerFixture.h"
#include "TestSupport.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <sqlite3.h>

#include <gtest/gtest.h>

namespace {

using namespace syncmanagertest;

// Makes a bundle whose database has a general_info table holding one row with `mark`, plus
// `pictures` image files named 1 to n. File p holds 500*p bytes of 'p' followed by the mark, so
// three pictures give 500, 1000 and 1500 bytes before the mark. A failed ASSERT returns from this
// function early.
void makeDatabase(const QString& bundle, const QByteArray& mark, int pictures)
{
    ASSERT_TRUE(QDir().mkpath(bundle + "/images"));
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(QFile::encodeName(bundle + "/database.db"), &db), SQLITE_OK);
    const QByteArray sql =
        "CREATE TABLE general_info(v TEXT); INSERT INTO general_info VALUES('" + mark + "');";
    ASSERT_EQ(sqlite3_exec(db, sql.constData(), nullptr, nullptr, nullptr), SQLITE_OK);
    sqlite3_close(db);
    for (int p = 1; p <= pictures; ++p)
        ASSERT_TRUE(DeviceTree::writeFile(bundle + QStringLiteral("/images/%1").arg(p),
                                          QByteArray(500 * p, 'p') + mark));
}

// True only when the file opens, the SELECT prepares and its first step yields a row. Each step is
// skipped once an earlier one has failed.
bool readable(const QString& database)
{
    sqlite3* db = nullptr;
    // Opened read-only, so a missing database fails the check instead of being created empty.
    bool ok = sqlite3_open_v2(QFile::encodeName(database), &db, SQLITE_OPEN_READONLY, nullptr) ==
              SQLITE_OK;
    sqlite3_stmt* statement = nullptr;
    ok = ok &&
         sqlite3_prepare_v2(db, "SELECT v FROM general_info", -1, &statement, nullptr) ==
             SQLITE_OK &&
         sqlite3_step(statement) == SQLITE_ROW;
    // Finalize and close run whatever `ok` is, so a failed check leaves no handle open.
    sqlite3_finalize(statement);
    sqlite3_close(db);
    return ok;
}

class ComputerCrashPoints : public SyncManagerTest {
protected:
    // The fault point is disarmed before the base teardown, so that teardown runs with no cut
    // armed.
    void TearDown() override
    {
        FaultPoint::disarm();
        SyncManagerTest::TearDown();
    }

    // The library holds Books and Notes and one template.
    void freshLibrary()
    {
        for (const QString& folder :
             {FolderPaths::databasesPath(), FolderPaths::modelsPath(), FolderPaths::backupsPath()})
            QDir(folder).removeRecursively();
        QDir(CopyJournal::defaultFolder()).removeRecursively();
        makeDataFolders();
        makeDatabase(FolderPaths::databasesPath() + "/Books.cardexo", "Books", 3);
        makeDatabase(FolderPaths::databasesPath() + "/Notes.cardexo", "Notes", 0);
        ASSERT_TRUE(DeviceTree::writeFile(FolderPaths::modelsPath() + "/W.cardexoTemplate", "t"));
    }

    // Backs up both databases to this computer: an empty host and port 0, as the device is not
    // involved.
    void backUp()
    {
        newRun();
        manager->startBackup(QString(), 0, {"Books.cardexo", "Notes.cardexo"});
        ASSERT_TRUE(waitForEnd());
    }

    // Lists this computer's backups first, then restores the first one listed.
    void restoreFirst()
    {
        newRun();
        manager->manageBackups(BackupLocation::ThisComputer, QString(), false, 0);
        manager->restore(0, true);
        ASSERT_TRUE(waitForEnd());
    }

    // What the program's next start and its backup list do.
    void nextStart()
    {
        // Recovery of an interrupted swap runs before the backup list is read, in the order the
        // program's start does them.
        RestoreSwap::recover({FolderPaths::databasesPath(), FolderPaths::modelsPath()},
                             FolderPaths::thisComputerBackupsPath());
        BackupFolders::listBackups(FolderPaths::thisComputerBackupsPath(),
                                   BackupLocation::ThisComputer);
    }

    // `filter` matches by substring, so every entry whose name contains ".cardexo" is opened and
    // checked.
    void expectEveryDatabaseReadable(const QString& folder)
    {
        for (const QString& bundle : entriesOf(folder).filter(".cardexo"))
            EXPECT_TRUE(readable(folder + "/" + bundle + "/database.db")) << bundle.toStdString();
    }

    // A run ended clean has no temporary entries in the three folders, no ".replaced" folder
    // beside the data or template folder, and no pending journal entry.
    void expectNothingHalfLeft()
    {
        for (const QString& folder :
             {FolderPaths::databasesPath(), FolderPaths::modelsPath(), FolderPaths::backupsPath()})
            EXPECT_TRUE(tempLeftovers(folder).isEmpty())
                << tempLeftovers(folder).join(", ").toStdString();
        EXPECT_FALSE(QFileInfo::exists(FolderPaths::databasesPath() + ".replaced"));
        EXPECT_FALSE(QFileInfo::exists(FolderPaths::modelsPath() + ".replaced"));
        EXPECT_TRUE(CopyJournal().pending().isEmpty());
    }

    // Runs `run` once counting its file operations, then cut short after each of them in turn.
    int everyPoint(const std::function<void()>& prepare, const std::function<void()>& run,
                   const std::function<void()>& check)
    {
        // At each point, after the cut: the next start, the case's own check, a full uncut run,
        // and then the check that nothing is half left. The returned count is the number of points
        // tried.
        return testsupport::everyFaultPoint(prepare, run, [&] {
            nextStart();
            check();
            run(); // started again
            expectNothingHalfLeft();
        });
    }
};

TEST_F(ComputerCrashPoints, aBackupCutShortAnywhereLeavesNoHalfBackupAndTheNextOneIsWhole)
{
    const QString here = FolderPaths::thisComputerBackupsPath();
    const int points =
        everyPoint([this] { freshLibrary(); }, [this] { backUp(); },
                   [&] {
                       expectEveryDatabaseReadable(FolderPaths::databasesPath());
                       // A backup stands whole or not at all.
                       for (const QString& backup : entriesOf(here)) {
                           EXPECT_FALSE(backup.contains("_temp"));
                           expectEveryDatabaseReadable(here + "/" + backup);
                           EXPECT_EQ(entriesOf(here + "/" + backup),
                                     QStringList({"Books.cardexo", "Notes.cardexo", "templates"}));
                       }
                   });
    // More than 8 points shows the sweep went through a real run and not one that stopped at once.
    EXPECT_GT(points, 8);
    RecordProperty("interruption_points", points);
}

TEST_F(ComputerCrashPoints, aRestoreCutShortAnywhereLeavesTheWholeOldSetOrTheWholeRestoredOne)
{
    const QString databases = FolderPaths::databasesPath();
    QMap<QString, QByteArray> oldSet;
    QMap<QString, QByteArray> restoredSet;
    const auto prepare = [&] {
        freshLibrary();
        // The backup holds another Books and Films.
        const QString backup = FolderPaths::thisComputerBackupsPath() + "/100";
        makeDatabase(backup + "/Books.cardexo", "Books then", 1);
        makeDatabase(backup + "/Films.cardexo", "Films", 2);
        ASSERT_TRUE(DeviceTree::writeFile(backup + "/templates/R.cardexoTemplate", "r"));
        oldSet = treeOf(databases);
        restoredSet = treeOf(backup);
        // Only the databases folder is compared with this set, and the restored template goes to
        // the templates folder, so its entry is dropped.
        restoredSet.remove("templates/R.cardexoTemplate");
    };
    const int points = everyPoint(
        prepare, [this] { restoreFirst(); },
        [&] {
            const QMap<QString, QByteArray> standing = treeOf(databases);
            // The databases folder must match one whole set exactly; a mix of old and restored
            // bundles fails.
            EXPECT_TRUE(standing == oldSet || standing == restoredSet)
                << QStringList(standing.keys()).join(", ").toStdString();
            expectEveryDatabaseReadable(databases);
            const QStringList templates = entriesOf(FolderPaths::modelsPath());
            // Exactly one template stands, the old one or the restored one, never both and never
            // none.
            EXPECT_TRUE(templates == QStringList{"W.cardexoTemplate"} ||
                        templates == QStringList{"R.cardexoTemplate"});
        });
    // Each point ends with an uncut restore, so after the sweep the restored set is the one
    // standing.
    EXPECT_EQ(treeOf(databases), restoredSet);
    EXPECT_GT(points, 8);
    RecordProperty("interruption_points", points);
}

} // namespace
