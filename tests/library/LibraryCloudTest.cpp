// The library's hand-offs to the cloud storage: the restore's file work on its own, and the
// Dropbox exports, backup, restore and import through the library controller against the fake
// Dropbox on 127.0.0.1, and the cloud-drive backup.
#include "LibraryTestSupport.h"
#include "TemplateTestSupport.h"
#include "TestSupport.h"

#include "CopyJournal.h"
#include "DBList.h"
#include "FaultPoint.h"
#include "ImportCSVWindowController.h"
#include "LibraryCloud.h"
#include "LibraryJob.h"
#include "LibraryList.h"
#include "LibraryRestore.h"
#include "NavigationController.h"
#include "OpenSectionController.h"
#include "RestoreSwap.h"
#include "TemplateLibrary.h"

#include "Alert.h"
#include "CloudFolderController.h"
#include "DBWindow.h"
#include "DBWindowManager.h"
#include "DropboxClient.h"
#include "DropboxExportController.h"
#include "DropboxImportController.h"
#include "DropboxRestoreController.h"
#include "FakeDropboxLink.h"
#include "FolderPaths.h"
#include "MenuCommandTag.h"
#include "Settings.h"
#include "SettingsKeys.h"

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <sys/resource.h>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <functional>

using librarytest::folderEntries;
using testsupport::writeFile;

namespace {

// An unreadable or missing file gives "<missing>", so it never compares equal to an empty file.
QByteArray readAll(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}

// --- The restore's file work ----------------------------------------------------------------

// A bundle-like folder whose only file says which copy it is.
void makeMarkedBundle(const QString& folder, const QString& name, const QByteArray& mark)
{
    // The mark is the whole content of database.db, which mark() reads back.
    writeFile(QDir(folder).filePath(name + QStringLiteral(".cardexo/database.db")), mark);
}

class LibraryRestoreTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        databases = librarytest::freshDatabasesFolder();
        // Both folders lie in the fixture's temporary folder; neither is made here, so the checks
        // that rescue does not exist see only what a restore left.
        downloaded = temp.filePath(QStringLiteral("download"));
        rescue = temp.filePath(QStringLiteral("Mac"));
        // The library holds Books and Notes; the backup holds Books and Films.
        makeMarkedBundle(databases, QStringLiteral("Books"), "old Books");
        makeMarkedBundle(databases, QStringLiteral("Notes"), "old Notes");
        makeMarkedBundle(downloaded, QStringLiteral("Books"), "new Books");
        makeMarkedBundle(downloaded, QStringLiteral("Films"), "new Films");
    }

    // What the library lists after its rebuild, which deletes every other entry.
    QStringList listedAfterRebuild() const
    {
        LibraryList list;
        // Each folder name becomes a plain DBEntry, so the rebuilt list shows exactly the names in
        // the databases folder.
        list.rebuild([](const QString&, const QString& name) { return DBEntry{name}; },
                     LibraryList::ByName);
        return list.names();
    }
    QByteArray mark(const QString& bundle) const
    {
        return readAll(QDir(databases).filePath(bundle + QStringLiteral("/database.db")));
    }

    QTemporaryDir temp;
    QString databases;
    QString downloaded;
    QString rescue;
};

TEST_F(LibraryRestoreTest, theLibraryEndsWithExactlyTheBundlesOfTheBackup)
{
    // The library ends as the backup: Notes gone, Films added, Books holding the backup's mark,
    // and no rescue folder left behind.
    const LibraryRestore::Result result = LibraryRestore::restore(downloaded, databases, rescue);
    EXPECT_TRUE(result.restored());
    EXPECT_EQ(listedAfterRebuild(), QStringList({"Books.cardexo", "Films.cardexo"}));
    EXPECT_EQ(mark("Books.cardexo"), "new Books");
    EXPECT_EQ(mark("Films.cardexo"), "new Films");
    EXPECT_FALSE(QFileInfo::exists(rescue));
}

TEST_F(LibraryRestoreTest, aBackupHoldingABundleWithATriggerChangesNothing)
{
    const QString films = QDir(downloaded).filePath(QStringLiteral("Films.cardexo"));
    QDir(films).removeRecursively();
    librarytest::makeBundle(downloaded, QStringLiteral("Films.cardexo"));
    // A real bundle carrying a trigger replaces the marked Films; the restore refuses it, names it
    // in result.foreign and leaves the old library as it was.
    librarytest::exec(films, "CREATE TRIGGER keep BEFORE UPDATE ON data_table BEGIN SELECT "
                             "RAISE(IGNORE); END");
    const LibraryRestore::Result result = LibraryRestore::restore(downloaded, databases, rescue);
    EXPECT_FALSE(result.restored());
    EXPECT_EQ(result.foreign, QStringList{"Films.cardexo"});
    EXPECT_EQ(listedAfterRebuild(), QStringList({"Books.cardexo", "Notes.cardexo"}));
    EXPECT_EQ(mark("Books.cardexo"), "old Books");
}

// Cut short after each file operation in turn, then started again: the library lists either
// its old bundles or the backup's, each whole, and the next restore ends with the backup's.
TEST_F(LibraryRestoreTest, aRestoreCutShortAnywhereLeavesTheOldLibraryOrTheRestoredOne)
{
    const QStringList before = listedAfterRebuild();
    // Armed at 0, the restore runs through, and FaultPoint::steps() gives how many cut points it
    // passed; the loop below then cuts at each of them, 1 to points.
    FaultPoint::arm(0);
    ASSERT_TRUE(LibraryRestore::restore(downloaded, databases, rescue).restored());
    const int points = FaultPoint::steps();
    FaultPoint::disarm();
    ASSERT_GT(points, 4);
    // Removes the library and the _temp and .replaced folders a cut restore may leave beside it,
    // then rebuilds the old library, so each cut starts from the same state.
    const auto reset = [&] {
        QDir(databases).removeRecursively();
        QDir(databases + "_temp").removeRecursively();
        QDir(databases + ".replaced").removeRecursively();
        makeMarkedBundle(databases, QStringLiteral("Books"), "old Books");
        makeMarkedBundle(databases, QStringLiteral("Notes"), "old Notes");
    };
    for (int n = 1; n <= points; ++n) {
        SCOPED_TRACE(n);
        reset();
        FaultPoint::arm(n, FaultPoint::Mode::Freeze);
        LibraryRestore::restore(downloaded, databases, rescue);
        FaultPoint::disarm();
        // The recovery a start after the cut would run, before the library is read.
        RestoreSwap::recover({databases}, rescue);
        const QStringList listed = listedAfterRebuild();
        // Either outcome is accepted, but the marks must show it whole: no mix of old and new
        // bundles.
        if (listed == before) {
            EXPECT_EQ(mark("Books.cardexo"), "old Books");
            EXPECT_EQ(mark("Notes.cardexo"), "old Notes");
        } else {
            EXPECT_EQ(listed, QStringList({"Books.cardexo", "Films.cardexo"}));
            EXPECT_EQ(mark("Books.cardexo"), "new Books");
            EXPECT_EQ(mark("Films.cardexo"), "new Films");
        }
        // A restore run after any cut must still complete and leave neither the .replaced folder
        // nor the rescue folder.
        EXPECT_TRUE(LibraryRestore::restore(downloaded, databases, rescue).restored());
        EXPECT_EQ(listedAfterRebuild(), QStringList({"Books.cardexo", "Films.cardexo"}));
        EXPECT_FALSE(QFileInfo::exists(databases + ".replaced"));
        EXPECT_FALSE(QFileInfo::exists(rescue));
    }
}

TEST_F(LibraryRestoreTest, aSetAsideLibraryNoRecordExplainsIsKeptInThisComputersBackups)
{
    // An earlier restore, cut short with its record lost, left the person's bundles aside.
    ASSERT_TRUE(QDir().rename(databases, databases + ".replaced"));
    ASSERT_TRUE(QDir().mkpath(databases));
    EXPECT_TRUE(LibraryRestore::restore(downloaded, databases, rescue).restored());
    EXPECT_EQ(listedAfterRebuild(), QStringList({"Books.cardexo", "Films.cardexo"}));
    // The set-aside library is moved into the rescue folder under one entry, named by a positive
    // number, with both old bundles whole.
    const QStringList kept = QDir(rescue).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    ASSERT_EQ(kept.size(), 1);
    EXPECT_GT(kept.first().toLongLong(), 0); // Unix seconds, as a backup's name
    EXPECT_EQ(readAll(rescue + "/" + kept.first() + "/Books.cardexo/database.db"), "old Books");
    EXPECT_EQ(readAll(rescue + "/" + kept.first() + "/Notes.cardexo/database.db"), "old Notes");
}

// --- Through the library controller, against the fake Dropbox --------------------------------

class LibraryCloudTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // A temporary folder of this case's own, so that the folders it leaves can be counted.
        oldTemp = qgetenv("TMPDIR");
        // TMPDIR, which QDir::tempPath reads on Unix, is pointed at this case's own folder, so
        // temporaryFolders counts only what this case leaves; the old value is kept for TearDown.
        QDir().mkpath(ownTemp.filePath(QStringLiteral("tmp")));
        qputenv("TMPDIR", ownTemp.filePath(QStringLiteral("tmp")).toUtf8());
        folder = librarytest::freshDatabasesFolder();
        models = templatetest::useBuiltTemplates();
        Settings::instance().remove(SettingsKey::Sorting);
        Settings::instance().setValue(SettingsKey::ExportCSV, false);
        Settings::instance().setValue(SettingsKey::Protect, false);
        Alert::TestHook::reset();
        // The animation and pauses are cut so the tests don't wait on them.
        NavigationController::setAnimationDuration(0);
        LibraryJob::setFinishPause(0);
        DropboxProgressWindow::setStopPause(10);
        link = std::make_unique<FakeDropboxLink>();
        // The fake server must be up before the controller is built; if it fails to start, its
        // error text is printed.
        ASSERT_TRUE(link->start()) << link->errorText().toStdString();
        librarytest::makeBundle(folder, QStringLiteral("Books.cardexo"), 1000, 2000);
        librarytest::makeBundle(folder, QStringLiteral("Notes.cardexo"), 1000, 3000);
        window.resize(900, 600);
        controller = std::make_unique<OpenSectionController>(&window, nullptr);
        window.show();
        // The window must be exposed before the controller's sheets and alerts are attached to it.
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&window, testsupport::scaled(5000)));
    }

    void TearDown() override
    {
        // Waits for database loads to end before the controller goes, then keeps running deferred
        // deletions until every database window is gone.
        EXPECT_TRUE(testsupport::waitUntil([] { return DBWindowManager::runningLoads() == 0; }));
        controller.reset();
        EXPECT_TRUE(testsupport::waitUntil([] {
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
            return DBWindow::allWindows().isEmpty();
        }));
        // The fake server is stopped only after every window that could still talk to it is gone.
        link.reset();
        Settings::instance().remove(SettingsKey::ExportCSV);
        // qgetenv gives a null array when TMPDIR was unset, in which case it is unset again rather
        // than set to empty.
        if (oldTemp.isNull())
            qunsetenv("TMPDIR");
        else
            qputenv("TMPDIR", oldTemp);
    }

    DBEntry* entry(const QString& name) const { return controller->entryNamed(name); }
    // The fake server keeps its files under a local root, so a test reads an upload straight from
    // disk.
    QString remote(const QString& path) const { return link->server().root() + path; }
    QStringList listed() const
    {
        QStringList names = controller->databasesList();
        names.sort();
        return names;
    }
    static QStringList alertTexts()
    {
        QStringList texts;
        for (const AlertRequest& request : Alert::TestHook::shown())
            texts << request.messageText;
        return texts;
    }
    // Top-level widgets of one type; export, import and restore windows are found this way.
    template <typename Window> static QList<Window*> windows()
    {
        QList<Window*> found;
        for (QWidget* widget : QApplication::topLevelWidgets())
            if (auto* w = qobject_cast<Window*>(widget))
                found << w;
        return found;
    }
    // Runs until every Dropbox export window has reported its end and gone.
    static bool exportsEnded()
    {
        // Deferred deletions are run on each poll because the export windows delete themselves
        // later; waits up to 15000 ms.
        return testsupport::waitUntil(
            [] {
                QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
                return windows<DropboxExportController>().isEmpty();
            },
            15000);
    }
    bool validate(int tag) const
    {
        // The QAction is scratch: only whether the command target enables the menu tag is kept.
        QAction action;
        return controller->commandTarget()->validate(tag, action);
    }
    // Temporary folders of this program now in the temporary folder.
    static QStringList temporaryFolders()
    {
        return QDir(QDir::tempPath())
            .entryList({QStringLiteral("cardexo-*")}, QDir::Dirs | QDir::NoDotAndDotDot);
    }

    QTemporaryDir ownTemp;
    QByteArray oldTemp;
    std::unique_ptr<FakeDropboxLink> link;
    QString folder;
    QString models;
    QWidget window;
    std::unique_ptr<OpenSectionController> controller;
};

TEST_F(LibraryCloudTest, aBundleExportLocksTheDatabaseUntilItsWindowEnds)
{
    // The upload is held 400 ms, so the export still runs when the open is tried.
    ASSERT_TRUE(link->server().delay(QStringLiteral("/2/files/upload"), 400));
    DBEntry* books = entry(QStringLiteral("Books.cardexo"));
    controller->exportDBDropbox(books, 0);
    ASSERT_TRUE(testsupport::waitUntil([&] { return books->isLocked(); }));
    controller->openDB(books);
    EXPECT_FALSE(books->isOpen());
    // Opening a locked database is refused with this alert, and the database stays closed.
    EXPECT_EQ(Alert::TestHook::shown().last().informativeText,
              "“Books” database cannot be opened because is in use by another process.");
    ASSERT_TRUE(exportsEnded());
    EXPECT_FALSE(books->isLocked());
    EXPECT_EQ(Alert::TestHook::shown().last().messageText, "Success!");
    // The uploaded database must be byte for byte the library's one.
    EXPECT_EQ(readAll(remote("/Cardexo/Cardexo Exports/Books.cardexo/database.db")),
              readAll(folder + "/Books.cardexo/database.db"));
}

// The pictures are cleaned on a worker before an export starts; the database may go meanwhile,
// and so may the library.
TEST_F(LibraryCloudTest, anExportWhoseDatabaseOrLibraryWentMeanwhileStartsNothing)
{
    controller->exportDBDropbox(entry(QStringLiteral("Books.cardexo")), 0);
    // Books is removed while the worker prepares its export, so when the worker ends, no export
    // window opens.
    LibraryList::removeFolderEntry(folder, QStringLiteral("Books.cardexo"));
    controller->reloadDbArray();
    testsupport::waitForBackgroundWork();
    QCoreApplication::processEvents();
    EXPECT_TRUE(windows<DropboxExportController>().isEmpty());

    controller->exportDBDropbox(entry(QStringLiteral("Notes.cardexo")), 0);
    // Then an export and a backup are started and the controller destroyed at once: neither opens
    // a window, and the server log shows no request.
    controller->backupToDBox();
    controller.reset();
    testsupport::waitForBackgroundWork();
    QCoreApplication::processEvents();
    EXPECT_TRUE(windows<DropboxExportController>().isEmpty());
    EXPECT_TRUE(link->server().log().isEmpty());
}

TEST_F(LibraryCloudTest, aStoppedBundleExportAlsoUnlocks)
{
    // A 1500 ms delay holds the upload; waiting for the first logged request means abort lands on
    // an upload under way.
    ASSERT_TRUE(link->server().delay(QStringLiteral("/2/files/upload"), 1500));
    DBEntry* books = entry(QStringLiteral("Books.cardexo"));
    controller->exportDBDropbox(books, 0);
    ASSERT_TRUE(
        testsupport::waitUntil([] { return windows<DropboxExportController>().size() == 1; }));
    ASSERT_TRUE(testsupport::waitUntil([&] { return !link->server().log().isEmpty(); }));
    windows<DropboxExportController>().first()->abort();
    ASSERT_TRUE(exportsEnded());
    EXPECT_FALSE(books->isLocked());
}

TEST_F(LibraryCloudTest, twoTemplateExportsInARowBothUploadAndLeaveNoTemporaryFile)
{
    const QStringList before = temporaryFolders();
    for (int round = 0; round < 2; ++round) {
        // Answers the next alert with its first button; the hook isn't reset between rounds, so
        // each round's two alerts start at index round × 2.
        Alert::TestHook::pushAnswer(0); // "Upload"
        controller->exportDBDropbox(entry(QStringLiteral("Books.cardexo")), 2);
        ASSERT_TRUE(testsupport::waitUntil(
            [round] { return Alert::TestHook::shown().size() > round * 2; }));
        ASSERT_TRUE(exportsEnded());
        EXPECT_EQ(alertTexts().mid(round * 2), QStringList({"Success", "Success!"}));
        EXPECT_EQ(Alert::TestHook::shown().at(round * 2).informativeText,
                  "Database template created successfully");
    }
    EXPECT_TRUE(QFileInfo(remote("/Cardexo/Template Exports/Books.cardexoTemplate")).isFile());
    // Both rounds together leave no cardexo- folder in the temporary folder.
    EXPECT_EQ(temporaryFolders(), before);
}

TEST_F(LibraryCloudTest, aCsvExportUploadsTheFileAndRemovesItsCopy)
{
    const QStringList before = temporaryFolders();
    // Mode 1 writes a CSV copy; mode 0 exports the bundle and mode 2 a template, as the remote
    // files checked in the other tests show.
    controller->exportDBDropbox(entry(QStringLiteral("Books.cardexo")), 1);
    // The file is written off the main thread before its export window opens.
    ASSERT_TRUE(testsupport::waitUntil(
        [this] { return QFileInfo(remote("/Cardexo/Cardexo Exports/Books.csv")).isFile(); },
        15000));
    ASSERT_TRUE(exportsEnded());
    EXPECT_TRUE(QFileInfo(remote("/Cardexo/Cardexo Exports/Books.csv")).isFile());
    EXPECT_EQ(temporaryFolders(), before);
}

TEST_F(LibraryCloudTest, withoutALinkAnExportOnlyOffersTheSettings)
{
    link->client().unlink();
    // Declines the offer to open the settings: the export stops there, with no window and no lock.
    Alert::TestHook::pushAnswer(1); // "Cancel"
    controller->exportDBDropbox(entry(QStringLiteral("Books.cardexo")), 0);
    EXPECT_EQ(alertTexts(), QStringList{"Dropbox connection is not set or expired."});
    EXPECT_TRUE(windows<DropboxExportController>().isEmpty());
    EXPECT_FALSE(entry(QStringLiteral("Books.cardexo"))->isLocked());
}

TEST_F(LibraryCloudTest, theDropboxItemsFollowTheLink)
{
    // With the link, the three Dropbox items are enabled; once unlinked, every Dropbox item is
    // off, while the cloud-folder backup stays on.
    for (int tag : {MenuImportFromDropbox, MenuBackUpToDropbox, MenuRestoreFromDropbox})
        EXPECT_TRUE(validate(tag)) << tag;
    link->client().unlink();
    for (int tag :
         {MenuImportFromDropbox, MenuBackUpToDropbox, MenuRestoreFromDropbox,
          MenuExportDatabaseToDropbox, MenuExportCSVToDropbox, MenuExportTemplateToDropbox})
        EXPECT_FALSE(validate(tag)) << tag;
    EXPECT_TRUE(validate(MenuBackUpToCloudFolder));
}

// Backs the library up, changes it, and restores the backup through the restore window.
TEST_F(LibraryCloudTest, aBackupRestoredReplacesTheWholeLibrary)
{
    controller->backupToDBox();
    ASSERT_TRUE(testsupport::waitUntil([] { return !alertTexts().isEmpty(); }, 15000));
    ASSERT_TRUE(exportsEnded());
    EXPECT_EQ(alertTexts(), QStringList{"Backup succeeded"});
    // The database as backed up, compared after the restore to show that the later insert is
    // undone.
    const QByteArray books = readAll(folder + "/Books.cardexo/database.db");

    // The library is changed three ways after the backup: a row added to Books, Films added, Notes
    // removed.
    librarytest::exec(folder + "/Books.cardexo", "INSERT INTO data_table VALUES (1, 5, 6)");
    librarytest::makeBundle(folder, QStringLiteral("Films.cardexo"));
    LibraryList::removeFolderEntry(folder, QStringLiteral("Notes.cardexo"));
    controller->reloadDbArray();
    ASSERT_EQ(listed(), QStringList({"Books.cardexo", "Films.cardexo"}));

    Alert::TestHook::reset();
    Alert::TestHook::pushAnswer(0); // "Proceed to restore"
    controller->DBoxRestore();
    ASSERT_EQ(windows<DropboxRestoreController>().size(), 1);
    DropboxRestoreController* restore = windows<DropboxRestoreController>().first();
    // The restore window lists the backups on the server; only the one made above is there.
    ASSERT_TRUE(testsupport::waitUntil([&] { return restore->table()->rowCount() == 1; }));
    restore->table()->selectRow(0);
    restore->ok();
    ASSERT_TRUE(testsupport::waitUntil([&] { return listed().contains("Notes.cardexo"); }, 15000));
    EXPECT_EQ(listed(), QStringList({"Books.cardexo", "Notes.cardexo"}));
    EXPECT_EQ(readAll(folder + "/Books.cardexo/database.db"), books);
    EXPECT_EQ(folderEntries(folder), QStringList({"Books.cardexo", "Notes.cardexo"}));
    // After the reset above, the only alert is the question answered with its first button.
    EXPECT_EQ(alertTexts(), QStringList{"Info"}); // a successful restore says nothing more
    EXPECT_FALSE(controller->cloud()->isRestoring());
}

TEST_F(LibraryCloudTest, cancelAtTheOpenDatabasesQuestionRestoresNothingAndKeepsTheWindow)
{
    DBEntry* books = entry(QStringLiteral("Books.cardexo"));
    // Books is opened and loaded so the restore finds an open database and must ask first.
    controller->openDB(books);
    ASSERT_TRUE(
        testsupport::waitUntil([&] { return books->manager && books->manager->isLoaded(); }));
    QTemporaryDir download;
    makeMarkedBundle(download.path(), QStringLiteral("Films"), "new Films");
    Alert::TestHook::pushAnswer(1); // "Cancel"
    controller->cloud()->restoreFrom(download.path());
    EXPECT_EQ(alertTexts(), QStringList{"Restore cannot be done if there are open databases"});
    EXPECT_TRUE(books->isOpen());
    EXPECT_EQ(listed(), QStringList({"Books.cardexo", "Notes.cardexo"}));
    // Even when cancelled, the restore removes the download folder it was handed.
    EXPECT_FALSE(QFileInfo::exists(download.path()));
}

TEST_F(LibraryCloudTest, continueAtTheQuestionClosesTheWindowsAndRestores)
{
    DBEntry* books = entry(QStringLiteral("Books.cardexo"));
    controller->openDB(books);
    ASSERT_TRUE(
        testsupport::waitUntil([&] { return books->manager && books->manager->isLoaded(); }));
    QTemporaryDir download;
    // The restore removes the download folder itself, as the last check shows.
    download.setAutoRemove(false);
    librarytest::makeBundle(download.path(), QStringLiteral("Films.cardexo"));
    Alert::TestHook::pushAnswer(0); // "Continue"
    controller->cloud()->restoreFrom(download.path());
    ASSERT_TRUE(testsupport::waitUntil([&] { return !controller->cloud()->isRestoring(); }));
    EXPECT_EQ(listed(), QStringList{"Films.cardexo"});
    EXPECT_FALSE(QFileInfo::exists(download.path()));
}

// A file stands where a folder a run needs must be: the alert keeps the run's own words and adds
// which entry is in the way, whether the run failed on the main thread or on a worker.
TEST_F(LibraryCloudTest, aFailedRunSaysWhichEntryStandsWhereAFolderMustBe)
{
    const QString drive = ownTemp.filePath(QStringLiteral("drive"));
    QDir().mkpath(drive + "/Documents");
    Settings::instance().setValue(SettingsKey::CloudDriveFolder, drive);
    writeFile(remote("/Cardexo/Cardexo Exports/list.csv"), "Name\nAda\n");
    // Blocking this folder with a file makes the restore fail before it touches the library.
    const QString journal = CopyJournal::defaultFolder();
    const QString ownTempPath = QDir::tempPath();
    // The temporary folder itself in the way: a file its setting names.
    const QString temp = ownTemp.filePath(QStringLiteral("blocked"));
    QTemporaryDir download;
    download.setAutoRemove(false);
    makeMarkedBundle(download.path(), QStringLiteral("Films"), "new Films");
    const auto importCsv = [] {
        ASSERT_EQ(windows<DropboxImportController>().size(), 1);
        DropboxImportController* import = windows<DropboxImportController>().first();
        // Tab 1 lists the CSV file written to the fake server above, its only row.
        ASSERT_TRUE(testsupport::waitUntil([&] { return import->table(1)->rowCount() == 1; }));
        import->table(1)->selectRow(0);
        import->ok();
    };
    const struct {
        const char* name;
        QString blocked; // made a file for the run
        std::function<void()> run;
        const char* words;
    } cases[] = {
        {"restore", journal, [&] { controller->cloud()->restoreFrom(download.path()); },
         "Error during restore."},
        {"bundle export", temp,
         [&] { controller->exportDBDropbox(entry(QStringLiteral("Books.cardexo")), 0); },
         "The database could not be copied for the export."},
        {"template export", temp,
         [&] { controller->exportDBDropbox(entry(QStringLiteral("Books.cardexo")), 2); },
         "Error during database template creation"},
        {"cloud folder backup", drive + "/Documents/Backups",
         [&] { controller->backupToCloudFolder(); }, "the folder could not be created"},
        {"import", temp,
         [&] {
             controller->importFromDropbox();
             importCsv();
         },
         "Error creating destination folder"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Alert::TestHook::reset();
        // Whatever folder stands at the path is replaced by a file, so a run that needs a folder
        // there fails.
        QDir(c.blocked).removeRecursively();
        writeFile(c.blocked, "not a folder");
        if (c.blocked == temp)
            qputenv("TMPDIR", temp.toUtf8());
        c.run();
        const auto said = [&c] {
            for (const AlertRequest& request : Alert::TestHook::shown())
                if (request.informativeText.contains(QLatin1String(c.words)))
                    return request.informativeText;
            return QString();
        };
        // The wait is done first, and TMPDIR and the folder put back before the ASSERT below, so a
        // case that never shows its alert still leaves the next case unblocked.
        const bool shown = testsupport::waitUntil([&] { return !said().isEmpty(); }, 15000);
        qputenv("TMPDIR", ownTempPath.toUtf8());
        QFile::remove(c.blocked);
        QDir().mkpath(c.blocked);
        ASSERT_TRUE(shown) << alertTexts().join(" | ").toStdString();
        // The alert keeps the run's own words and adds two new lines and the quoted path of the
        // blocking file.
        EXPECT_TRUE(said().contains(QStringLiteral("\n\n“%1” is not a folder").arg(c.blocked)))
            << said().toStdString();
        // An import window left open would break the next case's check for exactly one window.
        for (auto* window : windows<DropboxImportController>())
            window->cancel();
    }
    // None of the failed runs changed the library or left a restore running.
    EXPECT_EQ(listed(), QStringList({"Books.cardexo", "Notes.cardexo"}));
    EXPECT_FALSE(controller->cloud()->isRestoring());
    Settings::instance().remove(SettingsKey::CloudDriveFolder);
}

// Files past 16 kB refused while it stands, as a full disk refuses them.
class SmallFileLimit {
public:
    // The soft limit is 16 << 10 = 16384 bytes; the hard limit is kept so the destructor can raise
    // the soft one again.
    SmallFileLimit()
    {
        ::getrlimit(RLIMIT_FSIZE, &before_);
        // With SIGXFSZ ignored, a write past the limit fails with EFBIG rather than ending the
        // process.
        handler_ = std::signal(SIGXFSZ, SIG_IGN);
        const rlimit small{16 << 10, before_.rlim_max};
        ::setrlimit(RLIMIT_FSIZE, &small);
    }
    ~SmallFileLimit()
    {
        ::setrlimit(RLIMIT_FSIZE, &before_);
        std::signal(SIGXFSZ, handler_);
    }
    // Copies are deleted: two objects would each put back the limits and the handler.
    SmallFileLimit(const SmallFileLimit&) = delete;
    SmallFileLimit& operator=(const SmallFileLimit&) = delete;

private:
    rlimit before_{};
    sighandler_t handler_ = nullptr;
};

// A downloaded file the disk refuses to hold: the alert of the import and of the restore names
// the download folder and the cause under its own words.
TEST_F(LibraryCloudTest, aDownloadThatCannotBeWrittenSaysWhereAndWhy)
{
    // 64 << 10 = 65536 bytes, four times the limit, on both the CSV and a picture in Books, so the
    // backup's files are too big for the limit too.
    writeFile(remote("/Cardexo/Cardexo Exports/list.csv"),
              "Name\n" + QByteArray(64 << 10, 'a') + "\n");
    writeFile(folder + "/Books.cardexo/images/big", QByteArray(64 << 10, 'p'));
    // The backup is made before any limit stands; only the download that follows runs under it.
    controller->backupToDBox();
    ASSERT_TRUE(testsupport::waitUntil([] { return !alertTexts().isEmpty(); }, 15000));
    ASSERT_TRUE(exportsEnded());
    ASSERT_EQ(alertTexts(), QStringList{"Backup succeeded"});

    const auto pickImport = [] {
        DropboxImportController* import = windows<DropboxImportController>().value(0);
        if (!import || !testsupport::waitUntil([&] { return import->table(1)->rowCount() == 1; }))
            return false;
        import->table(1)->selectRow(0);
        // The limit stands from OK until the lambda returns, covering the download and the wait
        // for its alert.
        SmallFileLimit limit;
        import->ok();
        return testsupport::waitUntil([] { return !Alert::TestHook::shown().isEmpty(); }, 15000);
    };
    const auto pickRestore = [] {
        DropboxRestoreController* restore = windows<DropboxRestoreController>().value(0);
        if (!restore || !testsupport::waitUntil([&] { return restore->table()->rowCount() == 1; }))
            return false;
        restore->table()->selectRow(0);
        SmallFileLimit limit;
        restore->ok();
        return testsupport::waitUntil([] { return !Alert::TestHook::shown().isEmpty(); }, 15000);
    };
    const struct {
        const char* name;
        std::function<void()> open;
        std::function<bool()> pick;
        const char* words;
        const char* folder;
    } cases[] = {
        {"import", [this] { controller->importFromDropbox(); }, pickImport,
         "These files have not been downloaded: list\n\n", "cardexo-imports-"},
        {"restore", [this] { controller->DBoxRestore(); }, pickRestore,
         "Error during the download process.\n\n", "cardexo-backup_imports-"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Alert::TestHook::reset();
        c.open();
        ASSERT_TRUE(c.pick());
        const QString said = Alert::TestHook::shown().first().informativeText;
        EXPECT_TRUE(said.startsWith(QLatin1String(c.words))) << said.toStdString();
        // The alert names the download folder under the temporary folder by its prefix, and gives
        // the system's own words for EFBIG.
        EXPECT_TRUE(said.contains(
            QStringLiteral("The folder “%1/%2").arg(QDir::tempPath(), QLatin1String(c.folder))))
            << said.toStdString();
        EXPECT_TRUE(said.contains(QString::fromLocal8Bit(std::strerror(EFBIG))))
            << said.toStdString();
        // Windows left open are cancelled so the next case finds only its own.
        for (auto* window : windows<DropboxImportController>())
            window->cancel();
        for (auto* window : windows<DropboxRestoreController>())
            window->cancel();
    }
    EXPECT_EQ(listed(), QStringList({"Books.cardexo", "Notes.cardexo"}));
}

// A bundle, a template and a CSV file picked in the import window, in that order.
TEST_F(LibraryCloudTest, anImportTakesInABundleThenATemplateThenOpensTheCsvSheet)
{
    librarytest::makeBundle(remote("/Cardexo/Cardexo Exports"), QStringLiteral("Films.cardexo"));
    // The template is the empty database's file, stored under a template name.
    writeFile(remote("/Cardexo/Template Exports/Kitchen.cardexoTemplate"),
              readAll(TemplateLibrary::emptyDatabasePath() + "/database.db"));
    writeFile(remote("/Cardexo/Cardexo Exports/list.csv"), "Name,Year\nAda,1815\n");

    Alert::TestHook::pushAnswer(0); // "Proceed to import"
    controller->importFromDropbox();
    ASSERT_EQ(windows<DropboxImportController>().size(), 1);
    DropboxImportController* import = windows<DropboxImportController>().first();
    ASSERT_TRUE(testsupport::waitUntil([&] { return import->table(0)->rowCount() == 1; }));
    // One row is picked in each of the three tabs, so the import takes all three files in one run.
    for (int tab = 0; tab < 3; ++tab)
        import->table(tab)->selectRow(0);
    import->ok();
    ImportCSVWindowController* sheet = nullptr;
    // The CSV sheet is a child of the main window, found by polling for up to 15000 ms.
    ASSERT_TRUE(testsupport::waitUntil(
        [&] {
            const auto sheets = window.findChildren<ImportCSVWindowController*>();
            sheet = sheets.isEmpty() ? nullptr : sheets.first();
            return sheet != nullptr;
        },
        15000));
    EXPECT_EQ(listed(), QStringList({"Books.cardexo", "Films.cardexo", "Notes.cardexo"}));
    EXPECT_TRUE(QFileInfo(models + "/Kitchen.cardexoTemplate").isFile());
    // The question answered above, then one success alert per item, naming Films and then Kitchen.
    EXPECT_EQ(alertTexts(), QStringList({"Info", "Success", "Success"}));
    EXPECT_TRUE(Alert::TestHook::shown().at(1).informativeText.contains("Films"));
    EXPECT_TRUE(Alert::TestHook::shown().at(2).informativeText.contains("Kitchen"));

    // The CSV sheet reads its file again when its options change: the download stays until
    // the sheet goes.
    const QStringList downloads = temporaryFolders();
    EXPECT_FALSE(downloads.isEmpty());
    // Deleting the sheet, with its deferred deletions run, removes the download it kept.
    delete sheet;
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_LT(temporaryFolders().size(), downloads.size());
}

// The name becomes the test's name suffix; templateBackup is the setting each run is made with.
struct DriveCase {
    const char* name;
    bool templateBackup;
};

class CloudDriveBackup : public LibraryCloudTest, public ::testing::WithParamInterface<DriveCase> {
protected:
    void SetUp() override
    {
        LibraryCloudTest::SetUp();
        // Set after the base setup, which doesn't touch this setting; TearDown removes it and the
        // template setting before the base TearDown.
        Settings::instance().setValue(SettingsKey::CloudDriveFolder, drive.path());
    }
    void TearDown() override
    {
        Settings::instance().remove(SettingsKey::CloudDriveFolder);
        Settings::instance().remove(SettingsKey::TemplateBackup);
        LibraryCloudTest::TearDown();
    }
    QTemporaryDir drive;
};

TEST_P(CloudDriveBackup, copiesTheBundlesAndTheTemplatesOnlyWhenAsked)
{
    Settings::instance().setValue(SettingsKey::TemplateBackup, GetParam().templateBackup ? 1 : 0);
    // A template of the person's own, which the backup copies into a templates folder only when
    // the setting asks.
    writeFile(models + "/Mine.cardexoTemplate",
              readAll(TemplateLibrary::emptyDatabasePath() + "/database.db"));
    ASSERT_TRUE(CloudFolderController::instance().cloudFolderAvailable());
    controller->backupToCloudFolder();
    ASSERT_TRUE(testsupport::waitUntil([] { return !Alert::TestHook::shown().isEmpty(); }, 15000));
    EXPECT_EQ(alertTexts(), QStringList{"Backup in the Cloud Folder succeeded"})
        << alertTexts().join(" | ").toStdString();
    const QString backups = drive.filePath("Documents/Backups");
    // Exactly one backup folder, named by a positive number, holding the two bundles and, when
    // asked, the templates folder.
    const QStringList made = folderEntries(backups);
    ASSERT_EQ(made.size(), 1);
    EXPECT_GT(made.first().toLongLong(), 0); // named by Unix seconds
    const QString backup = backups + "/" + made.first();
    QStringList expected{"Books.cardexo", "Notes.cardexo"};
    if (GetParam().templateBackup)
        expected << "templates";
    EXPECT_EQ(folderEntries(backup), expected);
    if (GetParam().templateBackup) {
        EXPECT_EQ(folderEntries(backup + "/templates"), QStringList{"Mine.cardexoTemplate"});
    }
}

INSTANTIATE_TEST_SUITE_P(Templates, CloudDriveBackup,
                         ::testing::Values(DriveCase{"WithTemplates", true},
                                           DriveCase{"WithoutTemplates", false}),
                         [](const ::testing::TestParamInfo<DriveCase>& info) {
                             return std::string(info.param.name);
                         });

} // namespace
