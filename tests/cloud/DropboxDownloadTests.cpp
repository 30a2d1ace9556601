// Downloads through the client's own HTTP transfer, against the fake Dropbox shaping the body.
#include "CloudTestSupport.h"
#include "HttpTransfer.h"

#include "Settings.h"
#include "SettingsKeys.h"
#include "TestSupport.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonArray>
#include <QSet>
#include <QSslConfiguration>
#include <QTemporaryDir>

#include <algorithm>
#include <optional>

using cloudtest::pattern;
using cloudtest::Transfer;

// Each test starts with a local target file holding "old", so a test can tell whether a download
// replaced the file or left it as it was.
class DropboxDownloads : public DropboxTest {
protected:
    void SetUp() override
    {
        // The base set-up runs first because the helpers below use its server_ and client_.
        DropboxTest::SetUp();
        target_ = folder_.filePath(QStringLiteral("local.bin"));
        ASSERT_TRUE(writeTestFile(target_, "old"));
    }

    // Starts a download of `remotePath` into the target file, recording what it reports.
    DropboxRequest* start(Transfer& transfer, const QString& remotePath = "/Files/data.bin")
    {
        // The handlers write into the caller's Transfer by reference, so the caller keeps that
        // Transfer alive while the request can still report.
        DropboxRequest* request = client_->download(remotePath, target_);
        QObject::connect(request, &DropboxRequest::finished,
                         [&transfer](const DropboxResult& r) { transfer.result = r; });
        // Each report is stored as a pair of bytes done and total, where the total is -1 when the
        // body's length is unknown. For example, a chunked body of 2097157 bytes ends with
        // (2097157, -1).
        QObject::connect(request, &DropboxRequest::progress, [&transfer](qint64 done, qint64 all) {
            transfer.progress.append({done, all});
        });
        return request;
    }
    // Starts a download and pumps events until the finished result is recorded or 15 s pass. A
    // timeout only fails the expectation, so the Transfer is still returned with whatever it
    // holds.
    Transfer run(const QString& remotePath = "/Files/data.bin")
    {
        Transfer transfer;
        start(transfer, remotePath);
        EXPECT_TRUE(testsupport::waitUntil([&] { return transfer.result.has_value(); }, 15000));
        return transfer;
    }
    // Counts the fake server's log entries for the download endpoint. Each match adds 1, so a
    // download retried once after a refreshed token counts 2.
    int downloadsAsked()
    {
        int count = 0;
        for (const QJsonValue& entry : server_->log())
            count += entry.toObject().value("endpoint").toString() == "/2/files/download";
        return count;
    }
    // Only the target is left in its folder: no temporary file of a failed download.
    bool onlyTheTargetIsLeft() const
    {
        // Hidden files are listed too, so a leftover temporary file with a leading dot would also
        // make the list differ from the single name.
        return QDir(folder_.path()).entryList(QDir::Files | QDir::Hidden) ==
               QStringList{QStringLiteral("local.bin")};
    }

    QTemporaryDir folder_;
    QString target_;
};

// --- The shapes of a body -------------------------------------------------------------------

struct BodyShape {
    const char* name;
    // An empty object leaves the body unshaped. The keys used below are "chunked", "stop_after"
    // (bytes sent before the server stops) and "stall_ms" (how long it holds back the rest).
    QJsonObject shape; // for /__control/download
    // The byte count of the patterned remote file.
    qint64 size;
    bool arrives;     // the whole file replaces the local one
    bool lengthKnown; // progress reports the total
};

// gtest prints a parameter through this, so failures show the row's name and not its bytes.
void PrintTo(const BodyShape& body, std::ostream* out)
{
    *out << body.name;
}

class DropboxDownloadBodies : public DropboxDownloads,
                              public ::testing::WithParamInterface<BodyShape> {};

TEST_P(DropboxDownloadBodies, replaceTheLocalFileOnlyWhenTheWholeBodyArrived)
{
    const BodyShape& body = GetParam();
    const QByteArray data = pattern(body.size);
    ASSERT_TRUE(writeTestFile(remote("/Files/data.bin"), data));
    // Sets how the fake server sends the body of the download that follows.
    ASSERT_TRUE(server_->control("download", body.shape));

    const Transfer transfer = run();
    ASSERT_TRUE(transfer.result.has_value());
    // On a mismatch, the result's own description is printed beside it.
    EXPECT_EQ(transfer.result->ok, body.arrives) << transfer.result->describe().toStdString();
    // The target ends as either the exact remote bytes or the untouched "old". A partial body
    // never lands in it.
    EXPECT_EQ(contents(target_), body.arrives ? data : QByteArray("old"));
    // This waits because the temporary file can outlive the finished signal by a moment.
    EXPECT_TRUE(testsupport::waitUntil([&] { return onlyTheTargetIsLeft(); }));
    if (body.arrives) {
        ASSERT_FALSE(transfer.progress.isEmpty());
        EXPECT_EQ(transfer.progress.last().first, body.size);
        // The last report always counts every byte. Its total equals the size only when the server
        // sent a length.
        EXPECT_EQ(transfer.progress.last().second, body.lengthKnown ? body.size : -1);
    } else {
        // A body that stops short shows up as a network error, not as an HTTP status.
        EXPECT_FALSE(transfer.result->networkError.isEmpty());
    }
}

// Rows: 3145745 bytes with a length, an empty body, a chunked body, a body paused for 300 ms after
// 100000 bytes that then completes, one cut off after 100000 bytes, and one cut off before any
// body byte. The name lambda makes each name the test's suffix, so names must be unique
// identifiers.
INSTANTIATE_TEST_SUITE_P(
    Shapes, DropboxDownloadBodies,
    ::testing::Values(
        BodyShape{"withALength", {}, 3 * 1024 * 1024 + 17, true, true},
        BodyShape{"empty", {}, 0, true, true},
        BodyShape{"chunked", {{"chunked", true}}, 2 * 1024 * 1024 + 5, true, false},
        BodyShape{"pausedMidway", {{"stop_after", 100000}, {"stall_ms", 300}}, 300000, true, true},
        BodyShape{"cutOff", {{"stop_after", 100000}}, 300000, false, true},
        BodyShape{"cutOffAtOnce", {{"stop_after", 0}}, 300000, false, true}),
    [](const ::testing::TestParamInfo<BodyShape>& info) { return std::string(info.param.name); });

// --- Answers other than the file ------------------------------------------------------------

TEST_F(DropboxDownloads, anExpiredTokenIsRefreshedAndTheDownloadAskedOnceMore)
{
    const QByteArray data = pattern(200000);
    ASSERT_TRUE(writeTestFile(remote("/Files/data.bin"), data));
    // Without a count, the failure applies to one request only. The client refreshes its token and
    // asks again, which the server logs as a second download.
    ASSERT_TRUE(server_->fail("/2/files/download", 401));
    const Transfer transfer = run();
    ASSERT_TRUE(transfer.result->ok) << transfer.result->describe().toStdString();
    EXPECT_EQ(contents(target_), data);
    EXPECT_EQ(downloadsAsked(), 2);
    EXPECT_TRUE(client_->isLinked());
}

TEST_F(DropboxDownloads, aTokenRefusedTwiceEndsTheLinkAndKeepsTheFile)
{
    ASSERT_TRUE(writeTestFile(remote("/Files/data.bin"), pattern(1000)));
    // A count of 2 also refuses the retry. The client then gives up and unlinks. The summary comes
    // from the fake's error body.
    ASSERT_TRUE(server_->fail("/2/files/download", 401, {}, 2));
    const Transfer transfer = run();
    EXPECT_FALSE(transfer.result->ok);
    EXPECT_EQ(transfer.result->httpStatus, 401);
    EXPECT_EQ(transfer.result->errorSummary, "expired_access_token/");
    EXPECT_EQ(downloadsAsked(), 2);
    EXPECT_FALSE(client_->isLinked());
    EXPECT_EQ(contents(target_), QByteArray("old"));
}

TEST_F(DropboxDownloads, aServerErrorIsReportedWithItsStatusAndKeepsTheFile)
{
    ASSERT_TRUE(writeTestFile(remote("/Files/data.bin"), pattern(1000)));
    // A 503 carries no route error, so errorSummary stays empty, and the status shows through the
    // network error text.
    ASSERT_TRUE(server_->fail("/2/files/download", 503));
    const Transfer transfer = run();
    EXPECT_FALSE(transfer.result->ok);
    EXPECT_EQ(transfer.result->httpStatus, 503);
    EXPECT_TRUE(transfer.result->errorSummary.isEmpty());
    EXPECT_TRUE(transfer.result->networkError.contains("server replied"));
    EXPECT_EQ(contents(target_), QByteArray("old"));
    EXPECT_TRUE(testsupport::waitUntil([&] { return onlyTheTargetIsLeft(); }));
}

TEST_F(DropboxDownloads, aFolderIsNotAFileAndTheRouteErrorSaysSo)
{
    // The folder is made with mixed case but asked for in lower case. The test therefore expects
    // the fake to match paths regardless of case, so the answer is the "not a file" route error
    // (409), not "not found".
    QDir().mkpath(remote("/Files/Folder"));
    const Transfer transfer = run("/files/folder");
    EXPECT_FALSE(transfer.result->ok);
    EXPECT_EQ(transfer.result->httpStatus, 409);
    EXPECT_EQ(transfer.result->errorSummary, "path/not_file/..");
    EXPECT_EQ(contents(target_), QByteArray("old"));
}

TEST_F(DropboxDownloads, noServerListeningIsATransportError)
{
    // Nothing listens on port 1 of the loopback address, so the connection is refused, no HTTP
    // status exists and httpStatus stays 0.
    Settings::instance().setValue(SettingsKey::DropboxContentAddress,
                                  QStringLiteral("http://127.0.0.1:1"));
    const Transfer transfer = run();
    EXPECT_FALSE(transfer.result->ok);
    EXPECT_EQ(transfer.result->httpStatus, 0);
    EXPECT_FALSE(transfer.result->networkError.isEmpty());
    EXPECT_EQ(contents(target_), QByteArray("old"));
}

// --- Stop -----------------------------------------------------------------------------------

TEST_F(DropboxDownloads, cancellingMidwayEndsAtOnceAndKeepsTheFile)
{
    // The file is 4 MiB. The server stops at 2 MiB and holds the rest for 20 s, far longer than
    // the test allows.
    ASSERT_TRUE(writeTestFile(remote("/Files/data.bin"), pattern(4 * 1024 * 1024)));
    // The server sends half, then holds the rest back for a long time.
    ASSERT_TRUE(
        server_->control("download", {{"stop_after", 2 * 1024 * 1024}, {"stall_ms", 20000}}));
    Transfer transfer;
    DropboxRequest* request = start(transfer);
    // The test waits for the first report so that the cancel lands mid-body.
    ASSERT_TRUE(testsupport::waitUntil([&] { return !transfer.progress.isEmpty(); }));
    EXPECT_GT(transfer.progress.first().first, 0);
    QElapsedTimer timer;
    timer.start();
    const qsizetype reports = transfer.progress.size();
    request->cancel();
    // The result is read straight after cancel() with no waiting, so cancel() must report the
    // finish before it returns.
    ASSERT_TRUE(transfer.result.has_value());
    EXPECT_TRUE(transfer.result->cancelled);
    EXPECT_FALSE(transfer.result->ok);
    // The transfer's thread lets go of its temporary file soon after.
    EXPECT_TRUE(testsupport::waitUntil([&] { return onlyTheTargetIsLeft(); }, 2000));
    // Under 2 s despite the 20 s stall, which shows cancel() does not wait for the server.
    EXPECT_LT(timer.elapsed(), 2000);
    EXPECT_EQ(contents(target_), QByteArray("old"));
    EXPECT_EQ(transfer.progress.size(), reports); // nothing reported after the stop
}

TEST_F(DropboxDownloads, aClientGoingAwayStopsItsDownloads)
{
    ASSERT_TRUE(writeTestFile(remote("/Files/data.bin"), pattern(4 * 1024 * 1024)));
    ASSERT_TRUE(server_->control("download", {{"stop_after", 1024 * 1024}, {"stall_ms", 20000}}));
    Transfer transfer;
    start(transfer);
    ASSERT_TRUE(testsupport::waitUntil([&] { return !transfer.progress.isEmpty(); }));
    QElapsedTimer timer;
    timer.start();
    // Destroying link_ must tear down the client and its running download within 2 s. Unlike the
    // cancel case, the temporary file is checked at once, with no waiting.
    link_.reset();
    EXPECT_LT(timer.elapsed(), 2000);
    EXPECT_TRUE(onlyTheTargetIsLeft());
    EXPECT_EQ(contents(target_), QByteArray("old"));
}

// --- Over TLS -------------------------------------------------------------------------------

class DropboxDownloadsOverTls : public DropboxDownloads {
protected:
    // The server of this fixture speaks TLS instead of plain HTTP.
    FakeDropbox::Options serverOptions() const override { return overTls(); }
};

TEST_F(DropboxDownloadsOverTls, aFileArrivesWholeAndACutOffOneKeepsTheFile)
{
    const QByteArray data = pattern(3 * 1024 * 1024 + 5);
    ASSERT_TRUE(writeTestFile(remote("/Files/data.bin"), data));
    ASSERT_TRUE(server_->control("download", {{"stop_after", 100000}}));
    // The shaping is expected to hit this first download only, since the second download of the
    // same file below must arrive whole.
    Transfer cut = run();
    EXPECT_FALSE(cut.result->ok);
    EXPECT_EQ(contents(target_), QByteArray("old"));

    const Transfer transfer = run();
    ASSERT_TRUE(transfer.result->ok) << transfer.result->describe().toStdString();
    EXPECT_EQ(contents(target_), data);
    EXPECT_EQ(transfer.progress.last(), qMakePair(data.size(), data.size()));
}

TEST_F(DropboxDownloadsOverTls, aServerWhoseCertificateIsNotTrustedIsRefused)
{
    ASSERT_TRUE(writeTestFile(remote("/Files/data.bin"), pattern(1000)));
    // An access token first, while the server is still trusted.
    std::optional<DropboxResult> account;
    // This asks for the account once while the fake's certificate is still accepted, so that an
    // access token is in hand before trust is withdrawn.
    QObject::connect(client_->currentAccount(), &DropboxRequest::finished,
                     [&](const DropboxResult& r) { account = r; });
    ASSERT_TRUE(testsupport::waitUntil([&] { return account.has_value(); }));
    ASSERT_TRUE(account->ok) << account->describe().toStdString();

    // This replaces the process-wide default CA list with the system CAs alone. The fake's
    // certificate is then no longer trusted by any new connection.
    QSslConfiguration configuration = QSslConfiguration::defaultConfiguration();
    configuration.setCaCertificates(QSslConfiguration::systemCaCertificates());
    QSslConfiguration::setDefaultConfiguration(configuration);
    const Transfer transfer = run();
    EXPECT_FALSE(transfer.result->ok);
    EXPECT_EQ(transfer.result->httpStatus, 0);
    EXPECT_FALSE(transfer.result->networkError.isEmpty());
    EXPECT_EQ(contents(target_), QByteArray("old"));
    // The handshake fails before any HTTP request is sent, so the server logs no download.
    EXPECT_EQ(downloadsAsked(), 0);
}

// --- Connections ----------------------------------------------------------------------------

class DropboxDownloadConnections : public DropboxDownloads {
protected:
    // The client port of every download request so far.
    QList<int> downloadPeers()
    {
        QList<int> peers;
        for (const QJsonValue& entry : server_->log()) {
            if (entry.toObject().value("endpoint").toString() == "/2/files/download")
                peers.append(entry.toObject().value("peer").toInt());
        }
        return peers;
    }
};

TEST_F(DropboxDownloadConnections, downloadsInARowShareOneConnection)
{
    const QByteArray data = pattern(100000);
    ASSERT_TRUE(writeTestFile(remote("/Files/data.bin"), data));
    for (int i = 0; i < 3; ++i)
        ASSERT_TRUE(run().result->ok);
    const QList<int> peers = downloadPeers();
    ASSERT_EQ(peers.size(), 3);
    // Three downloads one after another each report the first download's port.
    EXPECT_EQ(peers[1], peers[0]);
    EXPECT_EQ(peers[2], peers[0]);
}

TEST_F(DropboxDownloadConnections, aConnectionTheServerClosedWhileIdleIsReplaced)
{
    const QByteArray data = pattern(100000);
    ASSERT_TRUE(writeTestFile(remote("/Files/data.bin"), data));
    // The server closes the connection after this download, so the next download must open a new
    // one and shows a different port.
    ASSERT_TRUE(server_->control("download", {{"close", true}}));
    ASSERT_TRUE(run().result->ok);
    // The target is reset to "old" so that the second download's write is checked on its own.
    ASSERT_TRUE(writeTestFile(target_, "old"));
    const Transfer transfer = run();
    ASSERT_TRUE(transfer.result->ok) << transfer.result->describe().toStdString();
    EXPECT_EQ(contents(target_), data);
    const QList<int> peers = downloadPeers();
    ASSERT_EQ(peers.size(), 2);
    EXPECT_NE(peers[1], peers[0]);
}

TEST_F(DropboxDownloadConnections, moreDownloadsAtOnceThanThreadsAllArrive)
{
    QList<QByteArray> data;
    // kThreads + 3 downloads, which is more than the worker threads, so some must queue.
    QList<Transfer> transfers(HttpTransferClient::kThreads + 3);
    for (int i = 0; i < transfers.size(); ++i) {
        // Sizes differ by one byte each, so a file written to the wrong target is caught.
        data.append(pattern(50000 + i));
        ASSERT_TRUE(writeTestFile(remote(QStringLiteral("/Files/%1.bin").arg(i)), data[i]));
    }
    // Each held a little, so they overlap.
    ASSERT_TRUE(server_->delay("/2/files/download", 100));
    for (int i = 0; i < transfers.size(); ++i) {
        DropboxRequest* request =
            client_->download(QStringLiteral("/Files/%1.bin").arg(i),
                              folder_.filePath(QStringLiteral("%1.bin").arg(i)));
        // i is captured by value, and transfers by reference. The list is never resized after
        // this, so the index stays valid.
        QObject::connect(request, &DropboxRequest::finished,
                         [&transfers, i](const DropboxResult& r) { transfers[i].result = r; });
    }
    ASSERT_TRUE(testsupport::waitUntil([&] {
        return std::all_of(transfers.begin(), transfers.end(),
                           [](const Transfer& t) { return t.result.has_value(); });
    }));
    for (int i = 0; i < transfers.size(); ++i) {
        EXPECT_TRUE(transfers[i].result->ok) << i;
        EXPECT_EQ(contents(folder_.filePath(QStringLiteral("%1.bin").arg(i))), data[i]) << i;
    }
    const QList<int> peers = downloadPeers();
    // At most kThreads distinct ports, which means at most one connection per worker thread, even
    // with queued downloads.
    EXPECT_LE(QSet<int>(peers.begin(), peers.end()).size(), HttpTransferClient::kThreads);
}
