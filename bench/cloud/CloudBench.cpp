// Dropbox transfers against the fake Dropbox on 127.0.0.1 beside curl doing the same requests,
// a Dropbox backup and a backup listing with added latency, and the cloud-drive backup beside
// `cp -r`. Run in a throwaway home (run_bench.sh).
#include "BenchFiles.h"
#include "CloudFolderController.h"
#include "DropboxClient.h"
#include "DropboxController.h"
#include "DropboxDelegates.h"
#include "FakeDropboxLink.h"

#include "Settings.h"
#include "SettingsKeys.h"

#include <QCoreApplication>
#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <cstdlib>

using BenchFiles::timedProcess;
using BenchFiles::writeFile;

namespace {

// Seconds one request of the client takes; -1 when it failed.
double timedRequest(DropboxRequest* request)
{
    // Waits on a local event loop for the request's finished report, so the time runs from here to
    // that report and not from when the request object was made.
    QEventLoop loop;
    // Stays false unless the finished report says the request succeeded, so only a successful
    // request yields a time.
    bool ok = false;
    QObject::connect(request, &DropboxRequest::finished, &loop, [&](const DropboxResult& result) {
        ok = result.ok;
        if (!ok)
            std::fprintf(stderr, "request failed: %s\n", qPrintable(result.describe()));
        loop.quit();
    });
    QElapsedTimer timer;
    timer.start();
    loop.exec();
    // Nanoseconds to seconds: 2,500,000,000 ns gives 2.5.
    return ok ? timer.nsecsElapsed() / 1e9 : -1;
}

// The reports of one gateway job.
class JobEnd : public DropboxImportDelegate, public DropboxExportDelegate {
public:
    // Every end report, whether success, error or abort, quits this loop, so the exec in timedJob
    // returns however the job ends.
    QEventLoop loop;
    // Set only by the successful list, backup and backup-download reports.
    bool ok = false;
    // The number of entries in a successful list report; the listing step expects 20.
    int listed = 0;
    // Progress reports are ignored: only the whole job is timed.
    void updateProgressNameAndValue(const QString&, qint64) override {}
    void updateProgressIncrease(double) override {}
    void dropboxControllerGetListError(DropboxController*) override { loop.quit(); }
    void dropboxControllerGetListAborted(DropboxController*) override { loop.quit(); }
    void dropboxControllerDidGetList(DropboxController*,
                                     const QList<DropboxListEntry>& entries) override
    {
        ok = true;
        listed = int(entries.size());
        loop.quit();
    }
    void dropboxControllerDidExport(DropboxController*) override { loop.quit(); }
    void dropboxControllerDidExportWithErrors(DropboxController*, const QStringList&,
                                              const QList<UploadItem>&) override
    {
        loop.quit();
    }
    void dropboxControllerDidExportAborted(DropboxController*) override { loop.quit(); }
    void dropboxControllerDidBackup(DropboxController*) override
    {
        ok = true;
        loop.quit();
    }
    void dropboxControllerDidBackupWithErrors(DropboxController*, const QString& m) override
    {
        std::fprintf(stderr, "backup failed: %s\n", qPrintable(m));
        loop.quit();
    }
    void dropboxControllerDidBackupAborted(DropboxController*) override { loop.quit(); }
    void dropboxControllerDidImportBackup(DropboxController*, const QString&) override
    {
        ok = true;
        loop.quit();
    }
    void dropboxControllerDidImportBackupWithErrors(DropboxController*, const QString&) override
    {
        std::fprintf(stderr, "backup download failed\n");
        loop.quit();
    }
    void dropboxControllerDidImportBackupAborted(DropboxController*, const QString&) override
    {
        loop.quit();
    }
};

// Runs one job on a fresh controller that sends all its reports to `end`, and times it from the
// start call to the job's end report.
double timedJob(const std::function<void(DropboxController&)>& start, JobEnd& end)
{
    DropboxController gateway;
    gateway.setImportDelegate(&end);
    gateway.setExportDelegate(&end);
    QElapsedTimer timer;
    timer.start();
    start(gateway);
    end.loop.exec();
    // Read before waiting for the worker, so the wait below is not part of the time.
    const double seconds = timer.nsecsElapsed() / 1e9;
    // The worker ends just after its report.
    while (gateway.isRunning())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    // The controller is destroyed on return, only after the loop above has seen its worker stop,
    // waking at most every 20 ms to handle events.
    return end.ok ? seconds : -1;
}

// The middle value; -1 when any failed.
double median(QList<double> values)
{
    // Sorting puts any -1 first, so one failure makes the median -1: {2.1, -1, 1.9} sorts to {-1,
    // 1.9, 2.1} and gives -1, while {2.1, 2.0, 1.9} gives the middle value 2.0 at index 3 / 2 = 1.
    // An empty list also gives -1.
    std::sort(values.begin(), values.end());
    return values.isEmpty() || values.first() < 0 ? -1 : values[values.size() / 2];
}

// The API requests the fake server answered since its log was last reset.
struct Traffic {
    // One for each log entry.
    int requests = 0;
    // The largest in_flight value any entry recorded; an entry without that field counts as 0.
    int mostAtOnce = 0;
};

// Reads the server's log as it stands; the callers reset the log before a job so that the counts
// belong to that job alone.
Traffic traffic(FakeDropbox& server)
{
    Traffic seen;
    for (const QJsonValue& entry : server.log()) {
        ++seen.requests;
        seen.mostAtOnce = qMax(seen.mostAtOnce, entry[QStringLiteral("in_flight")].toInt());
    }
    return seen;
}

// Counts regular files in every subfolder but not the folders: a backed-up bundle of one database
// and 50 pictures counts 51.
int filesUnder(const QString& folder)
{
    int files = 0;
    QDirIterator it(folder, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        it.next();
        ++files;
    }
    return files;
}

// A yardstick of zero or less prints our time alone; otherwise the ratio is ours over theirs, so
// 3.0 s against 2.0 s prints 1.50, and a ratio above 1 means ours was slower.
void printRow(const char* what, double ours, double yardstick, const char* tool)
{
    if (yardstick > 0)
        std::printf("%-46s %8.2f s  %-6s %8.2f s  ratio %.2f\n", what, ours, tool, yardstick,
                    ours / yardstick);
    else
        std::printf("%-46s %8.2f s\n", what, ours);
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    // Exits with 2 rather than 1, so a launch outside the throwaway home is told apart from a
    // failed measurement.
    if (!qEnvironmentVariable("XDG_DATA_HOME").startsWith(QStringLiteral("/tmp/"))) {
        std::fprintf(stderr, "run through run_bench.sh: it needs a throwaway home\n");
        return 2;
    }
    // Sizes come in MB: with no argument the file is 100 × 1024 × 1024 = 104,857,600 bytes. An
    // argument that is not a number reads as 0 through atoll.
    const qint64 bigSize = (argc > 1 ? std::atoll(argv[1]) : 100) * 1024 * 1024;
    // The cloud-drive library in MB, 1024 by default, which is 1 GiB.
    const qint64 driveSize = (argc > 2 ? std::atoll(argv[2]) : 1024) * 1024 * 1024;
    // Only the large file up and down, for quick rounds while tuning transfers.
    const bool transfersOnly = argc > 3 && qstrcmp(argv[3], "transfers") == 0;
    FakeDropboxLink link;
    if (!link.start()) {
        std::fprintf(stderr, "fake Dropbox: %s\n", qPrintable(link.errorText()));
        return 1;
    }
    FakeDropbox& server = link.server();
    QTemporaryDir work(QDir::tempPath() + QStringLiteral("/cardexo-cloudbench-XXXXXX"));

    // --- One large file up and down, beside curl with a token of its own.
    const QString big = work.filePath(QStringLiteral("big.bin"));
    if (!writeFile(big, bigSize, 3))
        return 1;
    // curl gets an access token of its own through a refresh-token grant against the fake server,
    // so its requests never share the client's session.
    QProcess token;
    token.start(QStringLiteral("curl"),
                {QStringLiteral("-s"), QStringLiteral("-d"),
                 QStringLiteral("grant_type=refresh_token&refresh_token=test-refresh-token&"
                                "client_id=testappkey12345"),
                 server.address() + QStringLiteral("/oauth2/token")});
    token.waitForFinished();
    // An answer that is not JSON or lacks access_token leaves this empty, and curl's requests then
    // go out with an empty bearer.
    const QString access = QJsonDocument::fromJson(token.readAllStandardOutput())
                               .object()
                               .value("access_token")
                               .toString();
    const QString bearer = QStringLiteral("Authorization: Bearer ") + access;
    // The median of three rounds, ours and curl's taken in turn, as other work on the machine
    // can slow any single transfer.
    QList<double> ups, downs, curlUps, curlDowns;
    // Three rounds, so after sorting the median is the value at index 1. Ours and curl's alternate
    // within each round.
    for (int round = 0; round < 3; ++round) {
        ups << timedRequest(link.client().upload(big, QStringLiteral("/bench/big.bin")));
        downs << timedRequest(
            link.client().download(QStringLiteral("/bench/big.bin"), work.filePath("back.bin")));
        // With -f, curl fails on an HTTP error status; the overwrite mode lets every round write
        // to the same path.
        curlUps << timedProcess(
            QStringLiteral("curl"),
            {QStringLiteral("-s"), QStringLiteral("-f"), QStringLiteral("-o"),
             QStringLiteral("/dev/null"), QStringLiteral("-H"), bearer, QStringLiteral("-H"),
             QStringLiteral("Content-Type: application/octet-stream"), QStringLiteral("-H"),
             QStringLiteral(
                 "Dropbox-API-Arg: {\"path\": \"/bench/curl.bin\", \"mode\": \"overwrite\"}"),
             QStringLiteral("--data-binary"), QLatin1Char('@') + big,
             server.address() + QStringLiteral("/2/files/upload")});
        // The download is a POST with no body and its path in the Dropbox-API-Arg header, the same
        // request the client makes.
        curlDowns << timedProcess(
            QStringLiteral("curl"),
            {QStringLiteral("-s"), QStringLiteral("-f"), QStringLiteral("-o"),
             work.filePath("curl.bin"), QStringLiteral("-X"), QStringLiteral("POST"),
             QStringLiteral("-H"), bearer, QStringLiteral("-H"),
             QStringLiteral("Dropbox-API-Arg: {\"path\": \"/bench/curl.bin\"}"),
             server.address() + QStringLiteral("/2/files/download")});
    }
    const double up = median(ups), down = median(downs);
    const double curlUp = median(curlUps), curlDown = median(curlDowns);
    // The downloaded copy must be full size, or the times would not be of a whole transfer.
    if (up < 0 || down < 0 || curlUp < 0 || curlDown < 0 ||
        QFileInfo(work.filePath("back.bin")).size() != bigSize)
        return 1;
    // Bytes to MB for the row labels: 104,857,600 bytes gives 100.
    const double mb = bigSize / 1048576.0;
    // Quick mode stops here, before any backup, listing or cloud-drive files are written.
    if (transfersOnly) {
        std::printf("\n");
        printRow(qPrintable(QStringLiteral("upload of %1 MB").arg(mb)), up, curlUp, "curl");
        printRow(qPrintable(QStringLiteral("download of %1 MB").arg(mb)), down, curlDown, "curl");
        return 0;
    }

    // --- A backup of 20 bundles of 50 pictures of 30 kB, 20 ms added to every request.
    QList<UploadItem> items;
    // Each bundle gets a 256 kB database and 50 pictures of 30 kB, about 1.7 MB, so the 20 bundles
    // hold 1,020 files.
    for (int b = 0; b < 20; ++b) {
        const QString bundle = work.filePath(QStringLiteral("lib/DB%1.cardexo").arg(b));
        if (!writeFile(bundle + QStringLiteral("/database.db"), 256 * 1024, b))
            return 1;
        for (int p = 0; p < 50; ++p)
            if (!writeFile(bundle + QStringLiteral("/images/%1").arg(p + 1), 30 * 1024, p))
                return 1;
        items.append({bundle, QString()});
    }
    // Once as the server is, once with it acknowledging every request at once: our uploads
    // send a body in a write of its own after the headers, which waits for the server's
    // delayed acknowledgement of the headers.
    const auto timedBackup = [&](const QString& folder, bool quickAck, Traffic* seen) {
        // Each run resets the log first, so the traffic read right after the job counts this
        // backup's requests alone.
        server.control(QStringLiteral("reset"));
        server.control(QStringLiteral("latency"), {{"ms", 20}});
        server.control(QStringLiteral("quickack"), {{"on", quickAck}});
        JobEnd backupEnd;
        const double seconds =
            timedJob([&](DropboxController& g) { g.backupFiles(folder, items); }, backupEnd);
        *seen = traffic(server);
        server.control(QStringLiteral("reset"));
        // 20 bundles of 51 files each must be under the backup folder on the server's disk, 1,020
        // in all.
        if (seconds < 0 || filesUnder(server.root() + folder) != 20 * 51) {
            std::fprintf(stderr, "the backup is not whole\n");
            // -1.0 rather than -1, so that every return is a double, as the lambda's deduced
            // return type requires.
            return -1.0;
        }
        return seconds;
    };
    Traffic backupTraffic;
    Traffic quickTraffic;
    // The two runs write to different folders, so each file count sees only its own run's files.
    const double backup = timedBackup(
        QStringLiteral("/Cardexo/Cardexo Backups/1 January 2025 10_00 Mac"), false, &backupTraffic);
    const double quickBackup = timedBackup(
        QStringLiteral("/Cardexo/Cardexo Backups/1 January 2025 10_01 Mac"), true, &quickTraffic);
    if (backup < 0 || quickBackup < 0)
        return 1;

    // --- That backup downloaded again, as a restore does, 20 ms added to every request.
    server.control(QStringLiteral("latency"), {{"ms", 20}});
    // Made before the job, so the restore writes into a folder that already exists.
    QDir().mkpath(work.filePath(QStringLiteral("restored")));
    JobEnd restoreEnd;
    const double restore = timedJob(
        [&](DropboxController& g) {
            g.downloadBackup(QStringLiteral("/Cardexo/Cardexo Backups/1 January 2025 10_00 Mac"),
                             work.filePath(QStringLiteral("restored")));
        },
        restoreEnd);
    // Back to 0 as soon as the job ends, so only the restore ran with added latency.
    server.control(QStringLiteral("latency"), {{"ms", 0}});
    if (restore < 0)
        return 1;

    // --- A listing of 20 backups of 10 bundles each, 20 ms added to every request.
    const QString backups = server.root() + QStringLiteral("/Cardexo/Cardexo Backups");
    // The listing must see only the backups written below, so the two timed backups are first
    // removed straight from the server's disk.
    QDir(backups).removeRecursively();
    // 20 backup folders, numbered 1 to 20, each with 10 bundles holding a 4,096-byte database; the
    // listing should report exactly 20.
    for (int k = 0; k < 20; ++k)
        for (int b = 0; b < 10; ++b)
            writeFile(backups +
                          QStringLiteral("/%1 January 2025 10_00 Mac/DB%2.cardexo/database.db")
                              .arg(k + 1)
                              .arg(b),
                      4096, b);
    // The log reset here makes the traffic row count only the listing's requests.
    server.control(QStringLiteral("reset"));
    server.control(QStringLiteral("latency"), {{"ms", 20}});
    JobEnd listEnd;
    const double listing = timedJob([](DropboxController& g) { g.getBackupList(); }, listEnd);
    server.control(QStringLiteral("latency"), {{"ms", 0}});
    const Traffic listingTraffic = traffic(server);
    if (listing < 0 || listEnd.listed != 20)
        return 1;

    // --- The cloud-drive backup of a library beside cp -r.
    const QString drive = work.filePath(QStringLiteral("drive"));
    QDir().mkpath(drive);
    // The cloud-drive backup reads its target folder from this setting.
    Settings::instance().setValue(SettingsKey::CloudDriveFolder, drive);
    QStringList bundles;
    const int driveBundles = 200;
    for (int b = 0; b < driveBundles; ++b) {
        const QString bundle = work.filePath(QStringLiteral("big/DB%1.cardexo").arg(b));
        // One bundle's share split over its five files: 1 GiB gives 1,073,741,824 / 200 / 5 =
        // 1,073,741 bytes each after integer division, about 1 MiB, so the library holds 1,000
        // such files.
        const qint64 each = driveSize / driveBundles / 5;
        if (!writeFile(bundle + QStringLiteral("/database.db"), each, b))
            return 1;
        for (int p = 0; p < 4; ++p)
            if (!writeFile(bundle + QStringLiteral("/images/%1").arg(p + 1), each, p))
                return 1;
        bundles << bundle;
    }
    CloudFolderController& cloud = CloudFolderController::instance();
    // Checked before timing, so an unusable folder ends the run with 1 rather than producing a
    // time.
    if (!cloud.cloudFolderAvailable())
        return 1;
    QElapsedTimer timer;
    timer.start();
    // The timer is read as soon as runBackup returns; a non-empty returned text means the backup
    // failed.
    const QString error = cloud.runBackup(bundles, std::nullopt);
    const double driveOurs = timer.nsecsElapsed() / 1e9;
    if (!error.isEmpty()) {
        std::fprintf(stderr, "cloud-drive backup: %s\n", qPrintable(error));
        return 1;
    }
    const QString copy = work.filePath(QStringLiteral("cp"));
    QDir().mkpath(copy);
    // cp -r copies the same bundles into one folder and serves as the yardstick.
    const double cp =
        timedProcess(QStringLiteral("cp"), QStringList{QStringLiteral("-r")} << bundles << copy);
    if (cp < 0)
        return 1;

    std::printf("\n");
    printRow(qPrintable(QStringLiteral("upload of %1 MB").arg(mb)), up, curlUp, "curl");
    printRow(qPrintable(QStringLiteral("download of %1 MB").arg(mb)), down, curlDown, "curl");
    const auto printTraffic = [](const Traffic& seen) {
        std::printf("%-46s %5d requests, up to %d answered at once\n", "", seen.requests,
                    seen.mostAtOnce);
    };
    // A yardstick of -1 prints this row with no comparison.
    printRow("backup, 20 bundles x 50 pictures, 20 ms/request", backup, -1, "");
    printTraffic(backupTraffic);
    printRow("  the same, server acknowledging at once", quickBackup, -1, "");
    printTraffic(quickTraffic);
    printRow("backup downloaded again, 20 ms/request", restore, -1, "");
    printRow("listing, 20 backups x 10 bundles, 20 ms/request", listing, -1, "");
    printTraffic(listingTraffic);
    // Whole MB by integer division: 1,073,741,824 / 1,048,576 = 1024.
    printRow(qPrintable(QStringLiteral("cloud-drive backup of %1 MB").arg(driveSize / 1048576)),
             driveOurs, cp, "cp -r");
    std::printf("(goals: upload and download within 1.5 of curl, each the median of three "
                "rounds; cloud-drive backup within 1.5 of cp -r)\n");
    return 0;
}
