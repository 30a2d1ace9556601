/*
 * Drives the export, import and restore windows end to end against the fake Dropbox, recording and
 * answering alerts through Alert::TestHook. Helpers set up the account first: a bundle exported
 * through the export window, one backup made through a controller, or a CSV file written straight
 * into the server's folder. Each test then opens a controller, waits on its table or signals,
 * presses its buttons and checks the alerts, the files handed on, and that closing or stopping
 * mid-job reports nothing further.
 */
#include "CloudTestSupport.h"

#include "Alert.h"
#include "CloudServices.h"
#include "DropboxExportController.h"
#include "DropboxImportController.h"
#include "DropboxRestoreController.h"
#include "TestSupport.h"

#include <QDir>
#include <QFile>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QTabWidget>
#include <QTableWidget>

class DropboxWindows : public DropboxTest {
protected:
    void SetUp() override
    {
        DropboxTest::SetUp();
        // Alerts recorded by earlier tests are cleared so each test counts only its own.
        Alert::TestHook::reset();
        DropboxProgressWindow::setStopPause(10);
    }

    // Exports the bundle "Contacts" with two pictures, through the export window.
    void exportContacts()
    {
        const QString bundle = makeBundle("Contacts", {"1.jpg", "1_FR.jpg"});
        DropboxExportController window;
        // The database plus two pictures make three files.
        EXPECT_EQ(DropboxExportController::fileCount({{bundle, {}}}), 3);
        bool ended = false;
        QObject::connect(&window, &DropboxExportController::exportDidEnd, [&] { ended = true; });
        window.exportFiles({{bundle, DropboxPaths::bundleExport("Contacts")}});
        // The status is set synchronously when exportFiles starts.
        EXPECT_EQ(window.statusText(), "Uploading…");
        ASSERT_TRUE(testsupport::waitUntil([&] { return ended; }));
    }
    // One backup in the account, of a bundle "Books" with one picture.
    void backUpBooks()
    {
        const QString books = makeBundle("Books", {"7.jpg"});
        auto backup = gateway();
        backup->backupFiles(DropboxPaths::backupFolder(QDateTime(QDate(2024, 1, 2), QTime(3, 4))),
                            {{books}});
        ASSERT_TRUE(finish(*backup));
    }
    // A CSV file in the export folder, as an export leaves it.
    void exportedCsv(const QString& name)
    {
        // Written directly into the server's folder, with no upload request.
        QFile csv(remote("/Cardexo/Cardexo Exports/" + name));
        ASSERT_TRUE(csv.open(QIODevice::WriteOnly));
        csv.write("a;b\n");
    }
};

TEST_F(DropboxWindows, anExportEndsWithTheSuccessAlertAndItsEnd)
{
    exportContacts();
    ASSERT_EQ(Alert::TestHook::shown().size(), 1);
    EXPECT_EQ(Alert::TestHook::shown().first().messageText, "Success!");
    EXPECT_TRUE(
        QFileInfo::exists(remote("/Cardexo/Cardexo Exports/Contacts.cardexo/images/1_FR.jpg")));
}

TEST_F(DropboxWindows, theImportWindowListsThreeKindsAndHandsOnTheDownloads)
{
    exportContacts();
    ASSERT_NO_FATAL_FAILURE(exportedCsv("List.csv"));
    // Clears the export's success alert so that only the import's alert is counted.
    Alert::TestHook::reset();

    auto* window = new DropboxImportController;
    QStringList imported;
    QObject::connect(window, &DropboxImportController::didImportFiles,
                     [&](DropboxImportController*, const QStringList& paths) { imported = paths; });
    window->display();
    // Table 0 holds bundles, table 1 CSV files and table 2 a third kind, which stays empty here.
    ASSERT_TRUE(testsupport::waitUntil([&] { return window->table(0)->rowCount() == 1; }));
    EXPECT_EQ(window->table(0)->item(0, 0)->text(), "Contacts");
    EXPECT_EQ(window->table(1)->item(0, 0)->text(), "List");
    EXPECT_EQ(window->table(2)->rowCount(), 0);
    // OK stays off until a row is chosen; rows chosen in two tabs are imported together.
    EXPECT_FALSE(window->okButton()->isEnabled());
    window->table(0)->selectRow(0);
    window->table(1)->selectRow(0);
    EXPECT_TRUE(window->okButton()->isEnabled());
    EXPECT_EQ(window->tabs()->tabText(0), "Cardexo - 1");
    window->ok();
    ASSERT_TRUE(testsupport::waitUntil([&] { return !imported.isEmpty(); }));
    ASSERT_EQ(Alert::TestHook::shown().size(), 1);
    EXPECT_EQ(Alert::TestHook::shown().first().informativeText,
              "All files have been downloaded successfully!");
    const QString folder = window->downloadFolder();
    // The paths handed on follow table order, bundle first and then the CSV, all inside
    // downloadFolder.
    EXPECT_EQ(imported, QStringList({folder + "/Contacts.cardexo", folder + "/List.csv"}));
    EXPECT_TRUE(QFileInfo::exists(folder + "/Contacts.cardexo/images/1_FR.jpg"));
    delete window;
    QDir(folder).removeRecursively();
}

TEST_F(DropboxWindows, anImportWithAFailedDownloadSaysWhatIsImportedOrThatNothingIs)
{
    exportContacts();
    ASSERT_NO_FATAL_FAILURE(exportedCsv("Imp.csv"));
    // Downloads of Imp.csv are refused for the next ten requests, so every attempt during this
    // test fails.
    ASSERT_TRUE(server_->fail("/2/files/download", 500, "Imp.csv", 10));
    Alert::TestHook::reset();

    auto* window = new DropboxImportController;
    QList<QStringList> imported;
    QObject::connect(
        window, &DropboxImportController::didImportFiles,
        [&](DropboxImportController*, const QStringList& paths) { imported << paths; });
    window->display();
    ASSERT_TRUE(testsupport::waitUntil([&] { return window->table(1)->rowCount() == 1; }));
    // Only the file that fails: nothing to go on with, and the list comes back.
    window->table(1)->selectRow(0);
    window->ok();
    ASSERT_TRUE(testsupport::waitUntil([&] { return !Alert::TestHook::shown().isEmpty(); }));
    const AlertRequest nothing = Alert::TestHook::shown().first();
    EXPECT_EQ(nothing.messageText, "Nothing has been imported.");
    EXPECT_EQ(nothing.informativeText, "These files have not been downloaded: Imp");
    EXPECT_EQ(nothing.buttons, QStringList{"OK"});
    EXPECT_TRUE(imported.isEmpty());
    // The window stays up with OK visible, so the user can pick again.
    EXPECT_TRUE(window->okButton()->isVisible());

    // With the bundle too: the alert names what will be imported.
    Alert::TestHook::reset();
    // The CSV row is still chosen from before; adding the bundle gives one file to import, so the
    // handed-on list holds only Contacts.
    window->table(0)->selectRow(0);
    window->ok();
    ASSERT_TRUE(testsupport::waitUntil([&] { return !imported.isEmpty(); }));
    ASSERT_EQ(Alert::TestHook::shown().size(), 1);
    EXPECT_EQ(Alert::TestHook::shown().first().informativeText,
              "These files have not been downloaded: Imp\n\nThese files will be imported: "
              "Contacts");
    ASSERT_EQ(imported.size(), 1);
    EXPECT_EQ(imported.first().size(), 1);
    const QString folder = window->downloadFolder();
    delete window;
    QDir(folder).removeRecursively();
}

TEST_F(DropboxWindows, closingTheImportWindowMidListingStopsTheJobAndReportsNothing)
{
    // Listings are held for 1 s, so the window is still listing when it is closed.
    ASSERT_TRUE(server_->delay("/2/files/list_folder", 1000));
    auto* window = new DropboxImportController;
    int cancels = 0;
    QObject::connect(window, &DropboxImportController::importDidCancel, [&] { ++cancels; });
    // QPointer becomes null once the controller is destroyed; the wait below checks that closing
    // the window really ends the job's object.
    QPointer<DropboxController> gateway(window->gateway());
    window->display();
    ASSERT_TRUE(testsupport::waitUntil([&] { return !server_->log().isEmpty(); }));
    window->close();
    // Closing emits importDidCancel exactly once, before the window is deleted.
    EXPECT_EQ(cancels, 1);
    delete window;
    ASSERT_TRUE(testsupport::waitUntil([&] { return gateway.isNull(); }, 10000));
    EXPECT_TRUE(Alert::TestHook::shown().isEmpty());
}

TEST_F(DropboxWindows, theRestoreWindowDownloadsTheChosenBackup)
{
    ASSERT_NO_FATAL_FAILURE(backUpBooks());

    DropboxRestoreController window;
    QString folder;
    QObject::connect(&window, &DropboxRestoreController::didDownloadFilesTo,
                     [&](DropboxRestoreController*, const QString& f) { folder = f; });
    window.display();
    ASSERT_TRUE(testsupport::waitUntil([&] { return window.table()->rowCount() == 1; }));
    // The row that shows as chosen is chosen.
    EXPECT_EQ(window.table()->selectionModel()->selectedRows().size(), 1);
    EXPECT_TRUE(window.okButton()->isEnabled());
    window.ok();
    ASSERT_TRUE(testsupport::waitUntil([&] { return !folder.isEmpty(); }));
    EXPECT_EQ(QDir(folder).entryList(QDir::Dirs | QDir::NoDotAndDotDot),
              QStringList{"Books.cardexo"});
    EXPECT_TRUE(QFileInfo::exists(folder + "/Books.cardexo/images/7.jpg"));
    QDir(folder).removeRecursively();
}

TEST_F(DropboxWindows, theRestoreWindowClosedUnderItsLastQuestionRestoresNothingAndLeavesNoDownload)
{
    ASSERT_NO_FATAL_FAILURE(backUpBooks());

    // QPointer lets the test see the deletion that happens inside the message-box hook.
    QPointer<DropboxRestoreController> window = new DropboxRestoreController;
    bool handedOn = false;
    QObject::connect(window, &DropboxRestoreController::didDownloadFilesTo,
                     [&] { handedOn = true; });
    window->display();
    ASSERT_TRUE(testsupport::waitUntil([&] { return window->table()->rowCount() == 1; }));
    // "Proceed to restore?" is up when the window goes, as when the library closes it.
    const auto close = testsupport::onceShown("QMessageBox", [&](QWidget*) { delete window; });
    window->ok();
    ASSERT_TRUE(testsupport::waitUntil([&] { return window.isNull(); }, 20000));
    QCoreApplication::processEvents();
    EXPECT_FALSE(handedOn);
    // No download folder with this prefix may remain in the temp folder once the restore is
    // abandoned.
    EXPECT_TRUE(QDir::temp()
                    .entryList({"cardexo-backup_imports-*"}, QDir::Dirs | QDir::NoDotAndDotDot)
                    .isEmpty());
}

TEST_F(DropboxWindows, withoutALinkTheAccountCheckOffersTheSettings)
{
    client_->unlink();
    int shown = 0;
    CloudServices::setShowDropboxSettings([&] { ++shown; });
    // Answer 0 declines and answer 1 opens the settings, so the callback runs once; checkAccount
    // returns false both times.
    Alert::TestHook::pushAnswer(0);
    EXPECT_FALSE(CloudServices::checkAccount());
    Alert::TestHook::pushAnswer(1);
    EXPECT_FALSE(CloudServices::checkAccount());
    EXPECT_EQ(shown, 1);
    ASSERT_EQ(Alert::TestHook::shown().size(), 2);
    EXPECT_EQ(Alert::TestHook::shown().first().messageText,
              "Dropbox connection is not set or expired.");
    // Clears the callback so later tests do not count into a dead variable.
    CloudServices::setShowDropboxSettings({});
}

TEST_F(DropboxWindows, aBackupSheetFollowsTheBundlesAndAfterStopShowsOnlyStopping)
{
    // Latency keeps the backup running long enough to see its statuses change.
    ASSERT_TRUE(server_->control(QStringLiteral("latency"), {{"ms", 20}}));
    QList<UploadItem> items;
    for (int b = 0; b < 4; ++b) {
        QStringList pictures;
        for (int p = 0; p < 10; ++p)
            pictures << QStringLiteral("%1.jpg").arg(p);
        items.append({makeBundle(QStringLiteral("B%1").arg(b), pictures)});
    }
    QWidget library;
    library.resize(600, 400);
    library.show();
    auto* window = new DropboxExportController;
    QPointer<DropboxExportController> alive(window);
    bool ended = false;
    QObject::connect(window, &DropboxExportController::exportDidEnd, [&] { ended = true; });
    window->backupWithFiles(items, &library);
    // 4 bundles × (1 database + 10 pictures) = 44 files, counted in thousandths.
    EXPECT_EQ(window->bar()->maximum(), 44 * 1000); // in thousandths of a file
    ASSERT_TRUE(testsupport::waitUntil(
        [&] { return window->statusText() == "Uploading “B1” database…"; }, 20000));
    // By the time B1's database is named, the bar stands at 12 files or more: B0's 11 and B1's
    // database.
    EXPECT_GE(window->bar()->value(), 12 * 1000);

    window->stopButton()->click();
    QStringList shown;
    ASSERT_TRUE(testsupport::waitUntil(
        [&] {
            // The window may delete itself once stopped, so its status is read only while it is
            // alive.
            if (alive)
                shown << window->statusText();
            return ended;
        },
        10000));
    shown.removeDuplicates();
    // Every status seen after the stop is "Stopping…", with no bundle names and no alert.
    EXPECT_EQ(shown, QStringList{"Stopping…"});
    EXPECT_TRUE(Alert::TestHook::shown().isEmpty());
    // Deletes the window if it still exists; deleting a null pointer does nothing.
    delete alive.data();
}
