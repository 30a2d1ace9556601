// Fetches 1,000 files of 4 KB and one file of 100 MB from the local test FTP server with
// FtpSession, then the same files with curl from the same server, and prints files per second
// and MB/s for both. Each figure is the best of a few runs.
#include "FtpSession.h"
#include "FtpTestServer.h"
#include "StopSignal.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>

#include <cstdio>
#include <functional>

namespace {

// Many small files against one large file: the small-file row is reported in files per second, the
// large-file row in MB per second.
constexpr int kSmallCount = 1000;
constexpr qint64 kSmallSize = 4 * 1024;
constexpr qint64 kLargeSize = 100 * 1024 * 1024;
// Each tool is run this many times, and its fastest time is kept.
constexpr int kRuns = 3;

// Writes `size` bytes by repeating one 1 MiB block, with the last write cut to what is left: 4 KB
// takes a single write of 4,096 bytes, and 100 MB takes 100 full writes.
bool makeFile(const QString& path, qint64 size)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    QByteArray block(1024 * 1024, Qt::Uninitialized);
    // The block is filled once and reused for every write.
    for (qsizetype i = 0; i < block.size(); ++i)
        block[i] = char((i * 131 + 7) & 0xff);
    for (qint64 left = size; left > 0; left -= block.size())
        if (file.write(block.constData(), qMin<qint64>(left, block.size())) < 0)
            return false;
    return true;
}

// Four digits with leading zeros, so 7 gives f0007.bin, which matches curl's range [0000-0999] and
// the output name f#1.bin.
QString smallName(int i)
{
    return QStringLiteral("f%1.bin").arg(i, 4, 10, QLatin1Char('0'));
}

// Seconds to fetch `remote` (paths below "/") into `folder` with FtpSession; -1 on failure.
double fetchWithSession(const FtpTestServer& server, const QStringList& remote,
                        const QString& folder)
{
    StopSignal stop;
    FtpSession session(stop);
    // Connecting and logging in happen before the timer starts, so only the downloads are timed.
    if (!session
             .connectTo(QStringLiteral("127.0.0.1"), server.port(), QStringLiteral("bench"),
                        server.password())
             .ok())
        return -1; // connected: the timed part starts below
    QElapsedTimer timer;
    timer.start();
    // All files go over the one session in turn, and the first failure gives -1.
    for (const QString& path : remote)
        if (!session.download(path, folder + QLatin1Char('/') + QFileInfo(path).fileName()).ok())
            return -1;
    const double seconds = timer.nsecsElapsed() / 1e9;
    // Quit comes after the time is read, so closing the session is not counted.
    session.quit();
    return seconds;
}

// Seconds curl takes to fetch `url` (with curl's own globbing) into `output`; -1 on failure.
double fetchWithCurl(const QString& url, const QString& output)
{
    QProcess curl;
    QElapsedTimer timer;
    // The timer starts before the process, so curl's start-up, connection and login are counted,
    // unlike for the session.
    timer.start();
    curl.start(QStringLiteral("curl"),
               {QStringLiteral("--silent"), QStringLiteral("--show-error"),
                QStringLiteral("--disable-epsv"), // PASV, as the client sends
                QStringLiteral("--create-dirs"), QStringLiteral("-o"), output, url});
    // Waits up to 600,000 ms, which is ten minutes; a timeout or a non-zero exit gives -1 and
    // prints curl's error text.
    if (!curl.waitForFinished(600000) || curl.exitCode() != 0) {
        std::fprintf(stderr, "curl failed: %s\n", curl.readAllStandardError().constData());
        return -1;
    }
    return timer.nsecsElapsed() / 1e9;
}

// The fastest of a few runs; every run's time is printed, since curl's vary widely.
double best(const char* label, const std::function<double()>& run)
{
    // -1 until the first run, which is always taken as the fastest.
    double fastest = -1;
    std::printf("%-34s", label);
    for (int i = 0; i < kRuns; ++i) {
        const double seconds = run();
        std::printf(" %8.3f s", seconds);
        std::fflush(stdout);
        // A failed run ends the series at once with -1.
        if (seconds < 0)
            return -1;
        if (fastest < 0 || seconds < fastest)
            fastest = seconds;
    }
    std::printf("\n");
    return fastest;
}

// True only when the folder holds exactly `count` files and each one has `size` bytes.
bool sizesMatch(const QString& folder, qint64 size, int count)
{
    const QFileInfoList files = QDir(folder).entryInfoList(QDir::Files);
    if (files.size() != count)
        return false;
    for (const QFileInfo& file : files)
        if (file.size() != size)
            return false;
    return true;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    FtpTestServer server;
    if (!server.start()) {
        std::fprintf(stderr, "FTP server: %s\n", qPrintable(server.errorText()));
        return 1;
    }
    const QString small = server.root() + QStringLiteral("/small");
    QDir().mkpath(small);
    QStringList smallPaths;
    for (int i = 0; i < kSmallCount; ++i) {
        if (!makeFile(small + QLatin1Char('/') + smallName(i), kSmallSize))
            return 1;
        smallPaths << QStringLiteral("/small/") + smallName(i);
    }
    if (!makeFile(server.root() + QStringLiteral("/large.bin"), kLargeSize))
        return 1;

    QTemporaryDir out;
    const QString base =
        QStringLiteral("ftp://bench:%1@127.0.0.1:%2").arg(server.password()).arg(server.port());
    // Every run gets its own numbered folder, 1, 2, 3 and so on, so no run's output mixes with
    // another's.
    int run = 0;
    auto fresh = [&] {
        const QString folder = out.filePath(QString::number(++run));
        QDir().mkpath(folder);
        return folder;
    };

    // Each series leaves this set to its last run's folder, so each size check covers only that
    // run.
    QString folder;
    const double clientSmall = best("FtpSession, 1,000 files of 4 KB", [&] {
        folder = fresh();
        return fetchWithSession(server, smallPaths, folder);
    });
    const bool clientSmallOk = sizesMatch(folder, kSmallSize, kSmallCount);
    const double curlSmall = best("curl, 1,000 files of 4 KB", [&] {
        folder = fresh();
        // One curl process fetches all 1,000 names through its own globbing, and #1 names each
        // output after the matched number.
        return fetchWithCurl(base + QStringLiteral("/small/f[0000-0999].bin"),
                             folder + QStringLiteral("/f#1.bin"));
    });
    const bool curlSmallOk = sizesMatch(folder, kSmallSize, kSmallCount);
    const double clientLarge = best("FtpSession, one file of 100 MB", [&] {
        folder = fresh();
        return fetchWithSession(server, {QStringLiteral("/large.bin")}, folder);
    });
    const bool clientLargeOk = sizesMatch(folder, kLargeSize, 1);
    const double curlLarge = best("curl, one file of 100 MB", [&] {
        folder = fresh();
        return fetchWithCurl(base + QStringLiteral("/large.bin"),
                             folder + QStringLiteral("/large.bin"));
    });
    const bool curlLargeOk = sizesMatch(folder, kLargeSize, 1);

    // The test is <= 0 rather than < 0, which also rejects a time of zero that would be divided by
    // below.
    if (clientSmall <= 0 || curlSmall <= 0 || clientLarge <= 0 || curlLarge <= 0 ||
        !clientSmallOk || !curlSmallOk || !clientLargeOk || !curlLargeOk) {
        std::fprintf(stderr, "a fetch failed or gave wrong sizes\n");
        return 1;
    }
    const double mb = kLargeSize / (1024.0 * 1024.0);
    std::printf("\n%-30s %12s %12s %8s\n", "", "FtpSession", "curl", "ratio");
    // Files per second is count over seconds, so 0.5 s gives 2,000 files/s. The ratio is our time
    // over curl's, so a ratio above 1 means FtpSession was slower.
    std::printf("%-30s %12.0f %12.0f %8.2f\n", "1,000 files of 4 KB (files/s)",
                kSmallCount / clientSmall, kSmallCount / curlSmall, clientSmall / curlSmall);
    std::printf("%-30s %12.0f %12.0f %8.2f\n", "one file of 100 MB (MB/s)", mb / clientLarge,
                mb / curlLarge, clientLarge / curlLarge);
    std::printf("(ratio: FtpSession's time over curl's; best of %d runs each)\n", kRuns);
    return 0;
}
