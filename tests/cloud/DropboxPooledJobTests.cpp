// The jobs whose independent requests run a few at a time, against the fake Dropbox with
// 20 ms added to every request.
#include "CloudTestSupport.h"

#include "TestSupport.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

using cloudtest::anyTemp;
using cloudtest::tree;

namespace {

// Every backUp call writes into this one folder, so after a failed or stopped batch the tests
// check that it does not exist at all.
const QString kBackup = QStringLiteral("/Cardexo/Cardexo Backups/5 March 2024 09_07 Mac");

QString pictureName(int n)
{
    // Pads n to two digits with zeros, so 5 gives "p05.jpg" and 10 gives "p10.jpg".
    return QStringLiteral("p%1.jpg").arg(n, 2, 10, QLatin1Char('0'));
}

// The requests to `endpoint` so far, and the most the server answered at once among them.
struct Requests {
    int count = 0;
    int mostAtOnce = 0;
};

// Scans the whole server log on every call, so counts taken at two moments can be compared. With
// no matching entries, both fields stay 0.
Requests requests(FakeDropbox& server, const QString& endpoint)
{
    Requests seen;
    for (const QJsonValue& entry : server.log()) {
        // The endpoint must match exactly, so requests logged under a longer endpoint name are not
        // counted here.
        if (entry[QStringLiteral("endpoint")] != endpoint)
            continue;
        ++seen.count;
        // in_flight is the number the fake server logged for each request; the largest one seen
        // shows how far the client overlapped its requests.
        seen.mostAtOnce = qMax(seen.mostAtOnce, entry[QStringLiteral("in_flight")].toInt());
    }
    return seen;
}

} // namespace

class DropboxPooledJobs : public DropboxTest {
protected:
    void SetUp() override
    {
        DropboxTest::SetUp();
        // The 20 ms added to every request keeps requests open long enough to overlap. A failed
        // control call ends SetUp, and the test body does not run.
        ASSERT_TRUE(server_->control(QStringLiteral("latency"), {{"ms", 20}}));
    }

    // Bundles "B0" … with `pictures` pictures each ("p01.jpg" …).
    QList<UploadItem> library(int bundles, int pictures)
    {
        QList<UploadItem> items;
        // Every bundle gets the same picture names, so bundles differ only by name. library(6, 10)
        // gives six bundles of ten pictures each, or 66 files counting the databases.
        for (int b = 0; b < bundles; ++b) {
            QStringList names;
            for (int p = 1; p <= pictures; ++p)
                names << pictureName(p);
            items.append({makeBundle(QStringLiteral("B%1").arg(b), names)});
        }
        return items;
    }

    // No request is being answered any more: what a cancelled one did has landed.
    bool serverIdle()
    {
        // Polls for up to 10 s and returns false on timeout, so callers can assert on it.
        return testsupport::waitUntil([this] { return server_->busy() == 0; }, 10000);
    }

    // Runs the backup and waits for requests that were cancelled mid-way to be answered.
    void backUp(const QList<UploadItem>& items,
                const std::function<void(DropboxController&)>& during = {})
    {
        auto g = gateway();
        g->setImportDelegate(nullptr); // each message once
        g->backupFiles(kBackup, items);
        // `during` runs right after the backup starts and before finish waits, so it can act on
        // the job mid-way, for example to stop it.
        if (during)
            during(*g);
        ASSERT_TRUE(finish(*g, 60000));
        // The controller can end before a cancelled request has been answered; waiting here lets
        // that request's effects reach the fake server's disk before the tree is checked.
        ASSERT_TRUE(serverIdle());
        // Delivers any queued signals so the delegate's records are final before the test reads
        // them.
        QCoreApplication::processEvents();
    }
};

TEST_F(DropboxPooledJobs, aBackupOfManyFilesOverlapsItsUploadsAndGivesTheSameTree)
{
    QList<UploadItem> items = library(4, 8);
    // Inserting the empty bundle at index 2 checks that a bundle without pictures is handled in
    // order between the others. The items become B0, B1, Empty, B2, B3.
    items.insert(2, {makeBundle(QStringLiteral("Empty"), {})});
    backUp(items);
    ASSERT_EQ(delegate_.reports, QStringList{"backup"});

    QStringList expected;
    QStringList names;
    for (const UploadItem& item : items) {
        // The expected paths are relative to the backup folder, for example "/B3.cardexo". `name`
        // drops only the last suffix, giving "B3".
        const QString bundle = QStringLiteral("/") + QFileInfo(item.source).fileName();
        const QString name = QFileInfo(item.source).completeBaseName();
        // Each bundle gives its folder, its database and its images folder. The database is one
        // more transfer, so `names` gets one entry for it.
        expected << bundle << bundle + "/database.db" << bundle + "/images";
        names << name;
        // The pictures are read back from disk, so the expected tree follows whatever the bundle
        // really holds.
        for (const QString& picture : QDir(item.source + "/images").entryList(QDir::Files)) {
            expected << bundle + "/images/" + picture;
            names << name;
        }
    }
    // The paths are built bundle by bundle, so they are sorted before being compared with the
    // listing.
    expected.sort();
    EXPECT_EQ(tree(remote(kBackup)), expected);
    // items[4] is B3, because Empty sits at index 2.
    EXPECT_EQ(contents(remote(kBackup + "/B3.cardexo/images/p07.jpg")),
              contents(items[4].source + "/images/p07.jpg"));
    EXPECT_FALSE(anyTemp(tree(server_->root())));

    // One message a file, bundle by bundle, counting up; each transfer's increases add to 1.
    EXPECT_EQ(delegate_.names, names);
    // 4 bundles × (1 database + 8 pictures) + 1 empty bundle's database = 37 files, so the
    // reported values must run 1 to 37 even though the uploads overlap.
    QList<qint64> counts;
    for (int i = 1; i <= names.size(); ++i)
        counts << i;
    EXPECT_EQ(delegate_.values, counts);
    EXPECT_NEAR(delegate_.increase, double(names.size()), 1e-6);

    const Requests uploads = requests(*server_, "/2/files/upload");
    EXPECT_EQ(uploads.count, names.size());
    // A maximum above 1 shows the uploads did overlap. The upper bound shows the pool never
    // exceeded its size.
    EXPECT_GT(uploads.mostAtOnce, 1);
    EXPECT_LE(uploads.mostAtOnce, DropboxController::kTransfersInFlight);
}

TEST_F(DropboxPooledJobs, aFailureInTheMiddleOfABatchIsReportedOnceAndStopsTheRest)
{
    const QList<UploadItem> items = library(6, 10);
    // The 39th of 66 uploads: B3's database file is the 34th.
    ASSERT_TRUE(server_->fail("/2/files/upload", 500, "B3.cardexo/images/p05.jpg"));
    backUp(items);
    EXPECT_EQ(delegate_.reports, QStringList{"backupErrors"});
    // The refused upload was a picture, yet the message names the bundle's database.
    EXPECT_EQ(delegate_.message, "Error uploading \"B3.cardexo\" database");
    // Uploads already in flight when the failure is seen may still be sent, bounded by the pool
    // size.
    EXPECT_LE(requests(*server_, "/2/files/upload").count,
              39 + DropboxController::kTransfersInFlight);
    // Nothing past the failing bundle is announced; B5 is the last of the six.
    EXPECT_FALSE(delegate_.names.contains("B5"));
    EXPECT_FALSE(QFileInfo::exists(remote(kBackup)));
    EXPECT_FALSE(anyTemp(tree(server_->root())));
}

TEST_F(DropboxPooledJobs, aFailedBatchWaitsForTheUploadsInFlightBeforeRemovingItsTempFolder)
{
    const QList<UploadItem> items = library(2, 6);
    // B0's second picture is still being stored when its fourth one fails.
    ASSERT_TRUE(server_->delay("/2/files/upload", 600, "B0.cardexo/images/p02.jpg"));
    ASSERT_TRUE(server_->fail("/2/files/upload", 500, "B0.cardexo/images/p04.jpg"));
    backUp(items);
    EXPECT_EQ(delegate_.reports, QStringList{"backupErrors"});
    EXPECT_FALSE(QFileInfo::exists(remote(kBackup)));
    EXPECT_FALSE(anyTemp(tree(server_->root())));
}

TEST_F(DropboxPooledJobs, stopInTheMiddleCancelsWhatIsInFlightAndReportsNothingAfter)
{
    const QList<UploadItem> items = library(6, 10);
    // The last upload is held, so a slow test thread still stops the batch before its end.
    ASSERT_TRUE(server_->delay("/2/files/upload", 5000, "B5.cardexo/images/p10.jpg"));
    // Starts at -1, so if the callback returns early on a failed assertion, the size comparison
    // below fails too.
    qsizetype shownAtStop = -1;
    int uploadsAtStop = 0;
    backUp(items, [&](DropboxController& g) {
        // A failed ASSERT here returns only from the lambda; backUp still waits for the job to
        // finish.
        ASSERT_TRUE(testsupport::waitUntil(
            [&] { return requests(*server_, "/2/files/upload").count >= 12; }, 20000));
        g.stop();
        // Snapshots taken right after stop(): later checks require that no further file messages
        // arrived, and that at most one pool's worth of further uploads reached the server.
        shownAtStop = delegate_.names.size();
        uploadsAtStop = requests(*server_, "/2/files/upload").count;
    });
    EXPECT_EQ(delegate_.reports, QStringList{"backupAborted"});
    EXPECT_EQ(delegate_.names.size(), shownAtStop);
    EXPECT_LE(requests(*server_, "/2/files/upload").count,
              uploadsAtStop + DropboxController::kTransfersInFlight);
    EXPECT_FALSE(QFileInfo::exists(remote(kBackup)));
    EXPECT_FALSE(anyTemp(tree(server_->root())));
}

class PagedPooledListings : public DropboxPooledJobs {
protected:
    // A page size of 2 makes the fake server split any folder of more than two entries across
    // pages, so the client's paging is exercised on every folder.
    FakeDropbox::Options serverOptions() const override { return withPageSize(2); }

    // A file of `size` bytes under the fake Dropbox's root.
    void put(const QString& path, int size)
    {
        // The fake server's files live on local disk under remote(), so parent folders must exist
        // before a deep file can be written.
        QDir().mkpath(QFileInfo(remote(path)).path());
        QFile file(remote(path));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(QByteArray(size, 'x'));
    }

    // Backups "1 …" to "5 …": backup k holds k bundles, each with a database of 1000 bytes
    // and k pictures of 100 bytes; the second bundle of each has a nested folder too.
    void backups()
    {
        const QString root = QStringLiteral("/Cardexo/Cardexo Backups/");
        for (int k = 1; k <= 5; ++k) {
            for (int b = 0; b < k; ++b) {
                const QString bundle =
                    root + QStringLiteral("%1 March 2024 Mac/B%2.cardexo").arg(k).arg(b);
                put(bundle + "/database.db", 1000);
                for (int p = 1; p <= k; ++p)
                    put(bundle + "/images/" + pictureName(p), 100);
                // b is 1 only in backups with k ≥ 2, so four backups each get the 7-byte file, two
                // folder levels down from images.
                if (b == 1)
                    put(bundle + "/images/deeper/more/x.jpg", 7);
            }
        }
        // A plain file beside the backup folders, listed as a row of its own.
        put(root + "notes.txt", 2048);
    }

    QStringList shown() const
    {
        QStringList rows;
        for (const DropboxListEntry& entry : delegate_.list)
            rows << QStringLiteral("%1 | %2 | %3")
                        .arg(entry.displayName(), entry.sizeText)
                        .arg(entry.files);
        return rows;
    }
};

TEST_F(PagedPooledListings, theBackupsListingReadsTheSizesTogetherAndKeepsTheOrder)
{
    backups();
    auto g = gateway();
    g->getBackupList();
    ASSERT_TRUE(finish(*g, 30000));
    ASSERT_EQ(delegate_.reports, QStringList{"list"});
    // k bundles of 1000 + 100 k bytes and 1 + k files, and 7 bytes in one more file from k = 2.
    EXPECT_EQ(shown(),
              QStringList({"1 March 2024 Mac | 1 KB | 2", "2 March 2024 Mac | 2.4 KB | 7",
                           "3 March 2024 Mac | 3.8 KB | 13", "4 March 2024 Mac | 5.5 KB | 21",
                           "5 March 2024 Mac | 7.3 KB | 31", "notes.txt | 2 KB | 1"}));
    // For example, k = 2 gives 2 × (1000 + 200) + 7 = 2407 bytes, about 2.35 KB, shown as "2.4
    // KB", and 2 × 3 + 1 = 7 files. The path comes back in lower case while the display name keeps
    // its case.
    EXPECT_EQ(delegate_.list[0].path, "/cardexo/cardexo backups/1 march 2024 mac");
    const Requests listings = requests(*server_, "/2/files/list_folder");
    // 1 listing of the backups folder, 1 for each of the 5 backups, and 2 for each of the 15
    // bundles (the bundle and its images), plus 2 nested folders in each of 4 bundles: 44
    // listings.
    EXPECT_EQ(listings.count, 1 + 5 + 15 * 2 + 4 * 2);
    EXPECT_GT(listings.mostAtOnce, 1);
}

TEST_F(PagedPooledListings, aFolderWhoseSizeCannotBeReadShowsZeroBytesOrFailsTheExportsListing)
{
    backups();
    // Only backup 3's tree touches this folder, so the other rows must keep their full sizes.
    ASSERT_TRUE(server_->fail("/2/files/list_folder", 500, "3 March 2024 Mac/B2.cardexo/images"));
    auto g = gateway();
    g->getBackupList();
    ASSERT_TRUE(finish(*g, 30000));
    ASSERT_EQ(delegate_.reports, QStringList{"list"});
    ASSERT_EQ(delegate_.list.size(), 6);
    EXPECT_EQ(delegate_.list[1].sizeText, "2.4 KB");
    EXPECT_EQ(delegate_.list[2].sizeText, "0 bytes");
    EXPECT_EQ(delegate_.list[3].sizeText, "5.5 KB");

    put("/Cardexo/Cardexo Exports/Books.cardexo/database.db", 10);
    put("/Cardexo/Cardexo Exports/Films.cardexo/images/1.jpg", 10);
    // For the exports listing, the same kind of failure fails the whole job instead of showing
    // zero.
    ASSERT_TRUE(server_->fail("/2/files/list_folder", 500, "Films.cardexo/images"));
    // Cleared so that only the second job's report is checked.
    delegate_.reports.clear();
    auto e = gateway();
    e->getExportedList();
    ASSERT_TRUE(finish(*e, 30000));
    EXPECT_EQ(delegate_.reports, QStringList{"listError"});
}

TEST_F(PagedPooledListings, aStopWhileSizesAreReadStillListsTheBackupsButAbortsTheExports)
{
    backups();
    const auto stopAfterListings = [this](DropboxController& g, int count) {
        ASSERT_TRUE(testsupport::waitUntil(
            [&] { return requests(*server_, "/2/files/list_folder").count >= count; }, 20000));
        g.stop();
    };
    auto g = gateway();
    g->getBackupList();
    // After 8 listings (1 root listing and 5 backup listings, then 2 more), the stop comes while
    // the bundle trees are still being read.
    stopAfterListings(*g, 8);
    ASSERT_TRUE(finish(*g, 30000));
    ASSERT_EQ(delegate_.reports, QStringList{"list"});
    ASSERT_EQ(delegate_.list.size(), 6);
    // The last backup's tree was not read whole; the stray file needs no listing.
    EXPECT_EQ(delegate_.list[4].sizeText, "0 bytes");
    EXPECT_EQ(delegate_.list[5].sizeText, "2 KB");

    put("/Cardexo/Cardexo Exports/Books.cardexo/images/1.jpg", 10);
    put("/Cardexo/Cardexo Exports/Films.cardexo/images/1.jpg", 10);
    delegate_.reports.clear();
    ASSERT_TRUE(server_->control(QStringLiteral("reset")));
    // Latency is set again after the reset, so the exports listing runs with the same 20 ms delay
    // as the rest.
    ASSERT_TRUE(server_->control(QStringLiteral("latency"), {{"ms", 20}}));
    auto e = gateway();
    e->getExportedList();
    stopAfterListings(*e, 2);
    ASSERT_TRUE(finish(*e, 30000));
    // As in backUp, the requests cut off by the stop are answered and the queued signals delivered
    // before the report is checked.
    ASSERT_TRUE(serverIdle());
    QCoreApplication::processEvents();
    EXPECT_EQ(delegate_.reports, QStringList{"listAborted"});
}

TEST_F(DropboxPooledJobs, aRequestRefusedAsTooBusyIsTriedAgainAFewTimes)
{
    // A short pause keeps the retries quick. It is set back to 1000 at the end.
    DropboxController::setBusyPause(20);
    const QList<UploadItem> items = library(2, 6);
    // This picture is refused twice and a folder creation once; both are retried, so the first
    // backup still succeeds.
    ASSERT_TRUE(server_->fail("/2/files/upload", 429, "B1.cardexo/images/p03.jpg", 2));
    ASSERT_TRUE(server_->fail("/2/files/create_folder_v2", 503, "B0.cardexo/images"));
    backUp(items);
    EXPECT_EQ(delegate_.reports, QStringList{"backup"});
    EXPECT_EQ(contents(remote(kBackup + "/B1.cardexo/images/p03.jpg")),
              contents(items[1].source + "/images/p03.jpg"));
    // 2 bundles × (1 database + 6 pictures) = 14: the retried transfers still add exactly 1 each.
    EXPECT_NEAR(delegate_.increase, 14.0, 1e-6);

    // Still refused after every retry: the backup fails, naming that bundle.
    delegate_.reports.clear();
    // One refusal more than the retry count leaves no successful attempt.
    ASSERT_TRUE(server_->fail("/2/files/upload", 429, "B0.cardexo/images/p02.jpg",
                              DropboxController::kBusyRetries + 1));
    backUp(items);
    EXPECT_EQ(delegate_.reports, QStringList{"backupErrors"});
    EXPECT_EQ(delegate_.message, "Error uploading \"B0.cardexo\" database");
    DropboxController::setBusyPause(1000);
}
