/*
 * Runs the gateway's jobs (export, list, download, backup) against the fake Dropbox server. Each
 * test builds local bundles, starts one job on a fresh gateway from the fixture, waits with
 * finish(), and then checks the delegate's reports, lists and outcome alongside the fake's file
 * tree. Failures are injected with the server's fail, delay and control calls, some matched on
 * part of a path. Many tests end by checking that no temporary copy is left anywhere on the server
 * after success, failure, stop or release. Token refresh and unlinking are checked through
 * accountChecks_, the client and the token store.
 */
#include "CloudTestSupport.h"

#include "TestSupport.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>

namespace {
// What would reach standard error: a message that passes its category's filter.
QStringList g_said;
struct StandardErrorCapture {
    // The member initializer installs the handler before the constructor body clears the list.
    // Capture therefore lasts exactly the object's lifetime, and the earlier handler comes back on
    // destruction.
    QtMessageHandler previous = qInstallMessageHandler(
        [](QtMsgType, const QMessageLogContext&, const QString& text) { g_said << text; });
    StandardErrorCapture() { g_said.clear(); }
    ~StandardErrorCapture() { qInstallMessageHandler(previous); }
};
} // namespace

using cloudtest::anyTemp;
using cloudtest::requested;
using cloudtest::tree;

class DropboxJobs : public DropboxTest {
protected:
    // Exports a bundle with three pictures (one full-size "_FR") and a CSV file.
    void exportContacts()
    {
        // The bundle also holds database.db besides the three pictures, as the export tree below
        // shows.
        bundle_ = makeBundle(
            QStringLiteral("Contacts"),
            {QStringLiteral("12.jpg"), QStringLiteral("12_FR.jpg"), QStringLiteral("13.jpg")});
        QFile csv(localFolder() + QStringLiteral("/Contacts.csv"));
        ASSERT_TRUE(csv.open(QIODevice::WriteOnly));
        csv.write("Name;Phone\nAda;1\n");
        csv.close();
        auto g = gateway();
        // Each entry pairs a local path with its remote destination.
        g->exportFiles({{bundle_, DropboxPaths::bundleExport(QStringLiteral("Contacts"))},
                        {csv.fileName(), DropboxPaths::csvExport(QStringLiteral("Contacts"))}});
        ASSERT_TRUE(finish(*g));
        // Reports are cleared after the check, so a test sees only the reports of its own later
        // jobs.
        ASSERT_EQ(delegate_.reports, QStringList{"export"});
        delegate_.reports.clear();
    }

    // The local path of the exported bundle.
    QString bundle_;
};

TEST_F(DropboxJobs, exportWritesTheBundleAndTheCsvFileIntoTheExportFolder)
{
    exportContacts();
    const QString exports = QStringLiteral("/Cardexo/Cardexo Exports");
    EXPECT_EQ(tree(remote(exports)),
              QStringList({"/Contacts.cardexo", "/Contacts.cardexo/database.db",
                           "/Contacts.cardexo/images", "/Contacts.cardexo/images/12.jpg",
                           "/Contacts.cardexo/images/12_FR.jpg", "/Contacts.cardexo/images/13.jpg",
                           "/Contacts.csv"}));
    EXPECT_EQ(contents(remote(exports + "/Contacts.cardexo/images/12_FR.jpg")),
              contents(bundle_ + "/images/12_FR.jpg"));
    // An export also creates the template and backup folders next to the exports folder.
    EXPECT_TRUE(QDir(remote("/Cardexo/Template Exports")).exists());
    EXPECT_TRUE(QDir(remote("/Cardexo/Cardexo Backups")).exists());
    // Each transfer's increases add up to one file.
    EXPECT_NEAR(delegate_.increase, 5.0, 1e-6);
}

TEST_F(DropboxJobs, exportsAreListedWithSizesAndDownloadBackIdenticalWithTheirCaseKept)
{
    exportContacts();
    QFile templ(remote("/Cardexo/Template Exports/Books.cardexoTemplate"));
    ASSERT_TRUE(templ.open(QIODevice::WriteOnly));
    // 1536 bytes, which the list shows as 1536 / 1024 = "1.5 KB".
    templ.write(QByteArray(1536, 'x'));
    templ.close();
    // A plain folder in the template exports is not listed, which keeps the list at three entries.
    QDir().mkpath(remote("/Cardexo/Template Exports/stray folder"));

    auto g = gateway();
    g->getExportedList();
    ASSERT_TRUE(finish(*g));
    ASSERT_EQ(delegate_.reports, QStringList{"list"});
    ASSERT_EQ(delegate_.list.size(), 3);
    // path is lower case, while displayName and displayPath keep the original case.
    EXPECT_EQ(delegate_.list[0].path, "/cardexo/cardexo exports/contacts.cardexo");
    EXPECT_EQ(delegate_.list[0].displayName(), "Contacts.cardexo");
    // The database and three pictures make 4 files.
    EXPECT_EQ(delegate_.list[0].files, 4);
    EXPECT_EQ(delegate_.list[1].displayName(), "Contacts.csv");
    // "Name;Phone\nAda;1\n" is 17 bytes.
    EXPECT_EQ(delegate_.list[1].sizeText, "17 bytes");
    EXPECT_EQ(delegate_.list[2].displayName(), "Books.cardexoTemplate");
    EXPECT_EQ(delegate_.list[2].sizeText, "1.5 KB");

    QTemporaryDir imports;
    delegate_.reports.clear();
    auto d = gateway();
    // The download is asked by displayPath, so the imported names keep their case.
    d->downloadFiles({delegate_.list[0].displayPath, delegate_.list[1].displayPath},
                     imports.path());
    ASSERT_TRUE(finish(*d));
    ASSERT_EQ(delegate_.reports, QStringList{"import"});
    EXPECT_EQ(delegate_.outcome.imported, QStringList({imports.filePath("Contacts.cardexo"),
                                                       imports.filePath("Contacts.csv")}));
    for (const QString& file :
         {QStringLiteral("database.db"), QStringLiteral("images/12.jpg"),
          QStringLiteral("images/12_FR.jpg"), QStringLiteral("images/13.jpg")})
        EXPECT_EQ(contents(imports.filePath("Contacts.cardexo/" + file)),
                  contents(bundle_ + "/" + file))
            << file.toStdString();
    EXPECT_EQ(contents(imports.filePath("Contacts.csv")), QByteArray("Name;Phone\nAda;1\n"));
}

TEST_F(DropboxJobs, backupIsListedAndDownloadsBackWhole)
{
    const QString books = makeBundle(QStringLiteral("Books"), {QStringLiteral("1.jpg")});
    // Films has a database but no pictures.
    makeBundle(QStringLiteral("Films"), {});
    const QString folder = DropboxPaths::backupFolder(QDateTime(QDate(2024, 3, 5), QTime(9, 7)));
    auto g = gateway();
    {
        // A first backup finds no folder of its own there yet: nothing to say on standard error.
        const StandardErrorCapture capture;
        // The capture covers only this job, so later jobs' messages are not checked.
        g->backupFiles(folder, {{books}, {localFolder() + "/Films.cardexo"}});
        ASSERT_TRUE(finish(*g));
        EXPECT_TRUE(g_said.isEmpty()) << g_said.join(QLatin1Char('\n')).toStdString();
    }
    ASSERT_EQ(delegate_.reports, QStringList{"backup"});
    EXPECT_FALSE(anyTemp(tree(server_->root())));

    delegate_.reports.clear();
    auto l = gateway();
    l->getBackupList();
    ASSERT_TRUE(finish(*l));
    ASSERT_EQ(delegate_.list.size(), 1);
    EXPECT_EQ(delegate_.list[0].displayPath, folder);
    // Two databases and one picture make 3 files.
    EXPECT_EQ(delegate_.list[0].files, 3);

    QTemporaryDir restore;
    delegate_.reports.clear();
    auto d = gateway();
    d->downloadBackup(delegate_.list[0].path, restore.path());
    ASSERT_TRUE(finish(*d));
    ASSERT_EQ(delegate_.reports, QStringList{"backupImported"});
    EXPECT_EQ(QDir(restore.path()).entryList(QDir::Dirs | QDir::NoDotAndDotDot),
              QStringList({"Books.cardexo", "Films.cardexo"}));
    EXPECT_EQ(contents(restore.filePath("Books.cardexo/images/1.jpg")),
              contents(books + "/images/1.jpg"));
}

TEST_F(DropboxJobs, anUnfinishedBackupIsNeverListedAndTheNextBackupRemovesIt)
{
    const QString books = makeBundle(QStringLiteral("Books"), {QStringLiteral("1.jpg")});
    // A backup folder ending in "_temp" stands for a backup that never finished.
    const QString cutOff =
        DropboxPaths::backupFolder(QDateTime(QDate(2026, 12, 13), QTime(8, 0))) + "_temp";
    ASSERT_TRUE(QDir().mkpath(remote(cutOff + "/Books.cardexo/images")));
    QFile partial(remote(cutOff + "/Books.cardexo/database.db"));
    ASSERT_TRUE(partial.open(QIODevice::WriteOnly));
    partial.write("part of a database");
    partial.close();

    auto l = gateway();
    l->getBackupList();
    ASSERT_TRUE(finish(*l));
    EXPECT_TRUE(delegate_.list.isEmpty()) << delegate_.list.value(0).displayPath.toStdString();

    // A backup of a later minute, so its folder differs from the unfinished one it must remove.
    const QString folder = DropboxPaths::backupFolder(QDateTime(QDate(2026, 12, 13), QTime(9, 0)));
    auto g = gateway();
    g->backupFiles(folder, {{books}});
    ASSERT_TRUE(finish(*g));
    EXPECT_FALSE(QFileInfo::exists(remote(cutOff)));
    EXPECT_FALSE(anyTemp(tree(server_->root())));
    delegate_.list.clear();
    auto again = gateway();
    again->getBackupList();
    ASSERT_TRUE(finish(*again));
    ASSERT_EQ(delegate_.list.size(), 1);
    EXPECT_EQ(delegate_.list[0].displayPath, folder);
}

TEST_F(DropboxJobs, stopDuringAnUploadLeavesNoTemporaryCopy)
{
    const QString bundle = makeBundle(QStringLiteral("Notes"), {QStringLiteral("1.jpg")});
    // Only an upload whose path contains "database.db" is held, for 3 s, so the stop arrives while
    // that upload is pending.
    ASSERT_TRUE(server_->delay("/2/files/upload", 3000, "database.db"));
    auto g = gateway();
    g->exportFiles({{bundle, DropboxPaths::bundleExport(QStringLiteral("Notes"))}});
    ASSERT_TRUE(testsupport::waitUntil([&] { return requested(*server_, "/2/files/upload"); }));
    g->stop();
    // The longer wait allows for the held upload and the clean-up after it.
    ASSERT_TRUE(finish(*g, 10000));
    EXPECT_EQ(delegate_.reports, QStringList{"exportAborted"});
    // The held upload lands after the stop; the clean-up step waits for its own answer.
    ASSERT_TRUE(testsupport::waitUntil([&] { return !anyTemp(tree(server_->root())); }, 6000));
    // The stopped export leaves nothing at its final place either.
    EXPECT_FALSE(QFileInfo::exists(remote("/Cardexo/Cardexo Exports/Notes.cardexo")));
}

// A request the server holds far longer than the test: a Stop ends the job at once with its
// abort, and the window dropping its gateway ends it at once without a report.
class HeldRequestJobs : public DropboxJobs, public ::testing::WithParamInterface<bool> {};

TEST_P(HeldRequestJobs, endTheJobAtOnce)
{
    // true drops the gateway, and false stops it.
    const bool dropped = GetParam();
    // The listing is held for 20 s, so the job can only end quickly by being cut short.
    ASSERT_TRUE(server_->delay("/2/files/list_folder", 20000));
    auto g = gateway();
    g->getBackupList();
    ASSERT_TRUE(
        testsupport::waitUntil([&] { return requested(*server_, "/2/files/list_folder"); }));
    QElapsedTimer timer;
    timer.start();
    if (dropped) {
        g.reset();
        // Lets queued events, such as deferred deletions, run before the reports are checked.
        QCoreApplication::processEvents();
    } else {
        g->stop();
        ASSERT_TRUE(finish(*g, 5000));
    }
    EXPECT_LT(timer.elapsed(), 3000);
    EXPECT_EQ(delegate_.reports, dropped ? QStringList() : QStringList{"listAborted"});
}

INSTANTIATE_TEST_SUITE_P(Endings, HeldRequestJobs, ::testing::Bool(), [](const auto& info) {
    return std::string(info.param ? "gatewayDropped" : "stopped");
});

TEST_F(DropboxJobs, aFailedMoveKeepsTheEarlierBackupOfTheSameMinute)
{
    const QString books = makeBundle(QStringLiteral("Books"), {QStringLiteral("1.jpg")});
    const QString folder = DropboxPaths::backupFolder(QDateTime(QDate(2024, 3, 5), QTime(9, 7)));
    auto first = gateway();
    first->backupFiles(folder, {{books}});
    ASSERT_TRUE(finish(*first));
    const QByteArray before = contents(remote(folder + "/Books.cardexo/database.db"));

    // The database is removed and the bundle rebuilt, then "changed" is appended, so the second
    // backup's database differs from the first.
    QFile(books + "/database.db").remove();
    makeBundle(QStringLiteral("Books"), {});
    QFile db(books + "/database.db");
    ASSERT_TRUE(db.open(QIODevice::Append));
    db.write("changed");
    db.close();
    delegate_.reports.clear();
    // The move of the new backup into place fails.
    ASSERT_TRUE(server_->fail("/2/files/move_v2", 500, folder + "_temp"));
    auto second = gateway();
    second->backupFiles(folder, {{books}});
    ASSERT_TRUE(finish(*second));
    EXPECT_EQ(delegate_.reports, QStringList{"backupErrors"});
    EXPECT_EQ(delegate_.message, "Error during cleanup.");
    // The earlier backup of the same minute keeps its old database.
    EXPECT_EQ(contents(remote(folder + "/Books.cardexo/database.db")), before);
    EXPECT_FALSE(anyTemp(tree(server_->root())));
}

TEST_F(DropboxJobs, aSecondBackupOfTheSameMinuteReplacesTheFirst)
{
    const QString books = makeBundle(QStringLiteral("Books"), {});
    const QString films = makeBundle(QStringLiteral("Films"), {});
    const QString folder = DropboxPaths::backupFolder(QDateTime(QDate(2024, 3, 5), QTime(9, 7)));
    auto first = gateway();
    first->backupFiles(folder, {{books}, {films}});
    ASSERT_TRUE(finish(*first));
    auto second = gateway();
    second->backupFiles(folder, {{books}});
    ASSERT_TRUE(finish(*second));
    EXPECT_EQ(delegate_.reports, QStringList({"backup", "backup"}));
    // Only Books remains, so the second backup replaced the first folder rather than merging into
    // it.
    EXPECT_EQ(QDir(remote(folder)).entryList(QDir::Dirs | QDir::NoDotAndDotDot),
              QStringList{"Books.cardexo"});
    EXPECT_FALSE(anyTemp(tree(server_->root())));
}

TEST_F(DropboxJobs, aFailedPictureUploadEndsTheExportAndKeepsTheOldCopy)
{
    exportContacts();
    // Only the upload whose path contains "13.jpg" fails.
    ASSERT_TRUE(server_->fail("/2/files/upload", 500, "13.jpg"));
    auto g = gateway();
    g->exportFiles({{bundle_, DropboxPaths::bundleExport(QStringLiteral("Contacts"))}});
    ASSERT_TRUE(finish(*g));
    EXPECT_EQ(delegate_.reports, QStringList{"exportErrors"});
    // The whole bundle counts as not exported, even though its other files uploaded.
    EXPECT_TRUE(delegate_.exported.isEmpty());
    ASSERT_EQ(delegate_.notExported.size(), 1);
    // The copy from the earlier export survives unchanged.
    EXPECT_EQ(contents(remote("/Cardexo/Cardexo Exports/Contacts.cardexo/images/13.jpg")),
              contents(bundle_ + "/images/13.jpg"));
    EXPECT_FALSE(anyTemp(tree(server_->root())));
}

TEST_F(DropboxJobs, aRefusedLinkShowsTheAccountAlertOncePerJob)
{
    const QString books = makeBundle(QStringLiteral("Books"), {});
    // Up to 100 refusals, so every retry after a refresh is refused too.
    ASSERT_TRUE(server_->fail("/2/files/create_folder_v2", 401, {}, 100));
    auto g = gateway();
    g->backupFiles(DropboxPaths::backupFolder(QDateTime::currentDateTime()), {{books}});
    ASSERT_TRUE(finish(*g));
    EXPECT_EQ(delegate_.reports, QStringList{"backupErrors"});
    ASSERT_TRUE(testsupport::waitUntil([&] { return accountChecks_ > 0; }));
    // Lets any further account checks arrive, so the count proves there was exactly one.
    QCoreApplication::processEvents();
    EXPECT_EQ(accountChecks_, 1);
    EXPECT_FALSE(client_->isLinked());
    EXPECT_TRUE(store_->token().isEmpty());
}

TEST_F(DropboxJobs, anExpiredAccessTokenIsRenewedWithoutAnAlert)
{
    const QString books = makeBundle(QStringLiteral("Books"), {});
    auto g = gateway();
    g->backupFiles(DropboxPaths::backupFolder(QDateTime::currentDateTime()), {{books}});
    ASSERT_TRUE(finish(*g));
    // Expires the access token on the server, so the next job has to refresh it.
    ASSERT_TRUE(server_->control(QStringLiteral("expire")));
    auto again = gateway();
    again->getBackupList();
    ASSERT_TRUE(finish(*again));
    EXPECT_EQ(delegate_.reports, QStringList({"backup", "list"}));
    EXPECT_EQ(accountChecks_, 0);
    EXPECT_TRUE(client_->isLinked());
}

TEST_F(DropboxJobs, aReleasedGatewayReportsNothingAndFinishesItsCleanUp)
{
    const QString bundle = makeBundle(QStringLiteral("Notes"), {QStringLiteral("1.jpg")});
    ASSERT_TRUE(server_->delay("/2/files/upload", 1500, "database.db"));
    // Ownership leaves the unique_ptr. The QPointer turns null once the controller deletes itself.
    auto* g = gateway().release();
    QPointer<DropboxController> alive(g);
    g->exportFiles({{bundle, DropboxPaths::bundleExport(QStringLiteral("Notes"))}});
    ASSERT_TRUE(testsupport::waitUntil([&] { return requested(*server_, "/2/files/upload"); }));
    // This is the controller's own release, after which it is expected to delete itself without
    // reporting.
    g->release();
    ASSERT_TRUE(testsupport::waitUntil([&] { return alive.isNull(); }, 10000));
    EXPECT_TRUE(delegate_.reports.isEmpty());
    // The clean-up still runs after the controller is gone.
    ASSERT_TRUE(testsupport::waitUntil([&] { return !anyTemp(tree(server_->root())); }, 6000));
}

TEST_F(DropboxJobs, aBundleIsNotDownloadedOverAnExistingFolder)
{
    exportContacts();
    QTemporaryDir imports;
    // An existing folder with the bundle's name at the destination blocks the bundle.
    QDir().mkpath(imports.filePath("Contacts.cardexo"));
    auto d = gateway();
    d->downloadFiles(
        {"/Cardexo/Cardexo Exports/Contacts.cardexo", "/Cardexo/Cardexo Exports/Contacts.csv"},
        imports.path());
    ASSERT_TRUE(finish(*d));
    EXPECT_EQ(delegate_.reports, QStringList{"importErrors"});
    // Two errors are expected, one for each asked path, including the CSV.
    EXPECT_EQ(delegate_.outcome.errors.size(), 2);
}

class PagedDropboxJobs : public DropboxTest {
protected:
    // The fake returns at most 2 entries per listing page.
    FakeDropbox::Options serverOptions() const override { return withPageSize(2); }
};

TEST_F(PagedDropboxJobs, aListingOfThreePagesComesBackWhole)
{
    // Five files at two per page need 2 + 2 + 1, so the listing takes two continue calls.
    for (const char* name : {"a", "b", "c", "d", "e"}) {
        QFile file(remote(QStringLiteral("/Cardexo/Cardexo Exports/%1.csv").arg(name)));
        QDir().mkpath(QFileInfo(file).path());
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(name);
    }
    auto g = gateway();
    g->getExportedList();
    ASSERT_TRUE(finish(*g));
    QStringList names;
    for (const DropboxListEntry& entry : delegate_.list)
        names << entry.displayName();
    EXPECT_EQ(names, QStringList({"a.csv", "b.csv", "c.csv", "d.csv", "e.csv"}));
    int continues = 0;
    for (const QJsonValue& entry : server_->log())
        continues +=
            entry[QStringLiteral("endpoint")] == QStringLiteral("/2/files/list_folder/continue");
    EXPECT_EQ(continues, 2); // the exports in three pages; the empty template folder in one
}
