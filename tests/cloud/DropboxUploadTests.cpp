// Uploads through the client's own HTTP transfer, against the fake Dropbox.
#include "CloudTestSupport.h"

#include "Settings.h"
#include "SettingsKeys.h"
#include "TestSupport.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonArray>
#include <QTemporaryDir>

#include <optional>

using cloudtest::pattern;
using cloudtest::Transfer;

class DropboxUploads : public DropboxTest {
protected:
    // Starts an upload of `data` to `remotePath`, recording what it reports.
    DropboxRequest* start(Transfer& transfer, const QByteArray& data,
                          const QString& remotePath = "/Files/up.bin")
    {
        // Each call writes a new numbered file (up1.bin, up2.bin and so on), so uploads in one
        // test never share a local source.
        const QString file = folder_.filePath(QStringLiteral("up%1.bin").arg(++files_));
        EXPECT_TRUE(writeTestFile(file, data));
        DropboxRequest* request = client_->upload(file, remotePath);
        // Both lambdas capture `transfer` by reference, so it must outlive the request's signals;
        // run keeps it on its stack until a result arrives.
        QObject::connect(request, &DropboxRequest::finished,
                         [&transfer](const DropboxResult& r) { transfer.result = r; });
        QObject::connect(request, &DropboxRequest::progress, [&transfer](qint64 done, qint64 all) {
            transfer.progress.append({done, all});
        });
        return request;
    }
    Transfer run(const QByteArray& data, const QString& remotePath = "/Files/up.bin")
    {
        Transfer transfer;
        DropboxRequest* request = start(transfer, data, remotePath);
        // ADD_FAILURE does not stop the test, so the cancel still gives the caller a result to
        // inspect.
        if (!testsupport::waitUntil([&] { return transfer.result.has_value(); }, 15000)) {
            ADD_FAILURE() << "no answer";
            request->cancel(); // so there is a result to look at
        }
        return transfer;
    }
    // The log entries of the upload requests so far.
    QList<QJsonObject> uploadsAsked()
    {
        QList<QJsonObject> asked;
        for (const QJsonValue& entry : server_->log()) {
            // A prefix match also counts upload-session requests whose endpoints begin with this
            // path; the chunked test relies on this.
            if (entry.toObject().value("endpoint").toString().startsWith("/2/files/upload"))
                asked.append(entry.toObject());
        }
        return asked;
    }
    void expectLanded(const QByteArray& data)
    {
        const Transfer transfer = run(data);
        ASSERT_TRUE(transfer.result.has_value());
        ASSERT_TRUE(transfer.result->ok) << transfer.result->describe().toStdString();
        // The server's answer states the stored size, and the last progress report must be (size,
        // size) for the whole file.
        EXPECT_EQ(transfer.result->payload.toObject().value("size").toInteger(), data.size());
        EXPECT_EQ(contents(remote("/Files/up.bin")), data);
        ASSERT_FALSE(transfer.progress.isEmpty());
        EXPECT_EQ(transfer.progress.last(), qMakePair(qint64(data.size()), qint64(data.size())));
    }

    QTemporaryDir folder_;
    int files_ = 0;
};

TEST_F(DropboxUploads, filesOfEverySizeLandByteIdentical)
{
    // Empty, small, and larger than any socket buffer.
    for (const qint64 size : {qint64(0), qint64(1000), qint64(9 * 1024 * 1024 + 7)}) {
        SCOPED_TRACE(size);
        expectLanded(pattern(size));
    }
    for (const QJsonObject& asked : uploadsAsked())
        EXPECT_EQ(asked.value("content_type").toString(), "application/octet-stream");
}

TEST_F(DropboxUploads, aSessionsPiecesGoUpFromTheirOffsets)
{
    // With these settings, a file of 5 MB + 3 bytes goes up in three upload requests, as the count
    // below checks.
    client_->setUploadChunking(3 * 1024 * 1024, 2 * 1024 * 1024);
    const QByteArray data = pattern(5 * 1024 * 1024 + 3);
    const Transfer transfer = run(data);
    ASSERT_TRUE(transfer.result->ok) << transfer.result->describe().toStdString();
    EXPECT_EQ(contents(remote("/Files/up.bin")), data);
    EXPECT_EQ(uploadsAsked().size(), 3);
    // Progress counts the whole file, piece after piece.
    for (qsizetype i = 1; i < transfer.progress.size(); ++i)
        EXPECT_LE(transfer.progress[i - 1].first, transfer.progress[i].first);
    EXPECT_EQ(transfer.progress.last(), qMakePair(qint64(data.size()), qint64(data.size())));
}

TEST_F(DropboxUploads, anExpiredTokenIsRefreshedAndTheUploadSentOnceMore)
{
    // One 401 makes the client refresh the token and send again, so two uploads are logged and the
    // link survives.
    ASSERT_TRUE(server_->fail("/2/files/upload", 401));
    const QByteArray data = pattern(200000);
    const Transfer transfer = run(data);
    ASSERT_TRUE(transfer.result->ok) << transfer.result->describe().toStdString();
    EXPECT_EQ(contents(remote("/Files/up.bin")), data);
    EXPECT_EQ(uploadsAsked().size(), 2);
    EXPECT_TRUE(client_->isLinked());
}

TEST_F(DropboxUploads, aRefusalBeforeTheBodyIsReadIsHeardAndTheUploadSentOnceMore)
{
    // The server answers 401 at once and reads nothing of the body for a long time. A client
    // that waits to send the whole body first ends only after the stall; one that hears the
    // answer ends long before it, however loaded the machine.
    constexpr int kStallMs = 60000;
    ASSERT_TRUE(server_->control("upload", {{"refuse", 401}, {"stall_ms", kStallMs}}));
    // The body is far larger than the server reads before its stall, so only a client that hears
    // the early answer can finish quickly.
    const QByteArray data = pattern(32 * 1024 * 1024 + 1);
    QElapsedTimer timer;
    timer.start();
    const Transfer transfer = run(data);
    ASSERT_TRUE(transfer.result->ok) << transfer.result->describe().toStdString();
    EXPECT_LT(timer.elapsed(), kStallMs / 2);
    EXPECT_EQ(contents(remote("/Files/up.bin")), data);
}

TEST_F(DropboxUploads, errorAnswersAreReportedWithTheirStatusAndSummary)
{
    // A route error: the path is a folder.
    QDir().mkpath(remote("/Files/up.bin"));
    const Transfer conflict = run(pattern(1000));
    EXPECT_FALSE(conflict.result->ok);
    EXPECT_EQ(conflict.result->httpStatus, 409);
    EXPECT_TRUE(conflict.result->pathConflict()) << conflict.result->describe().toStdString();
    EXPECT_FALSE(conflict.result->networkError.isEmpty());

    // A server error in plain text.
    ASSERT_TRUE(server_->fail("/2/files/upload", 500));
    const Transfer broken = run(pattern(1000), "/Files/other.bin");
    EXPECT_FALSE(broken.result->ok);
    EXPECT_EQ(broken.result->httpStatus, 500);
    EXPECT_TRUE(broken.result->errorSummary.isEmpty());
    EXPECT_TRUE(broken.result->networkError.contains("server replied"));
    EXPECT_FALSE(QFile::exists(remote("/Files/other.bin")));

    // A token refused twice ends the link.
    ASSERT_TRUE(server_->fail("/2/files/upload", 401, {}, 2));
    const Transfer refused = run(pattern(10));
    EXPECT_EQ(refused.result->httpStatus, 401);
    EXPECT_EQ(refused.result->errorSummary, "expired_access_token/");
    EXPECT_FALSE(client_->isLinked());
}

TEST_F(DropboxUploads, aMissingFileOrNoServerIsATransportError)
{
    std::optional<DropboxResult> missing;
    // A missing local file ends in a transport error, with no HTTP status to report.
    QObject::connect(client_->upload(folder_.filePath("missing.bin"), "/Files/up.bin"),
                     &DropboxRequest::finished, [&](const DropboxResult& r) { missing = r; });
    ASSERT_TRUE(testsupport::waitUntil([&] { return missing.has_value(); }));
    EXPECT_FALSE(missing->ok);
    EXPECT_FALSE(missing->networkError.isEmpty());

    // Nothing listens on port 1 of the loopback address, so the connection fails and httpStatus
    // stays 0.
    Settings::instance().setValue(SettingsKey::DropboxContentAddress,
                                  QStringLiteral("http://127.0.0.1:1"));
    const Transfer transfer = run(pattern(1000));
    EXPECT_FALSE(transfer.result->ok);
    EXPECT_EQ(transfer.result->httpStatus, 0);
    EXPECT_FALSE(transfer.result->networkError.isEmpty());
}

TEST_F(DropboxUploads, cancellingMidwayEndsAtOnceAndCommitsNothing)
{
    // The server reads the first MB, then nothing for a while.
    ASSERT_TRUE(server_->control("upload", {{"stall_after", 1024 * 1024}, {"stall_ms", 1500}}));
    Transfer transfer;
    DropboxRequest* request = start(transfer, pattern(64 * 1024 * 1024));
    ASSERT_TRUE(testsupport::waitUntil([&] { return !transfer.progress.isEmpty(); }));
    // Snapshot of the reports so far, used to check that none arrive after cancel.
    const qsizetype reports = transfer.progress.size();
    EXPECT_LT(transfer.progress.last().first, 64 * 1024 * 1024);
    request->cancel();
    // The result must exist right after cancel() returns, with no waiting.
    ASSERT_TRUE(transfer.result.has_value());
    EXPECT_TRUE(transfer.result->cancelled);
    EXPECT_FALSE(transfer.result->ok);
    // Past the server's pause: the cut-off body was not written.
    testsupport::runEventsFor(2500);
    EXPECT_FALSE(QFile::exists(remote("/Files/up.bin")));
    EXPECT_EQ(transfer.progress.size(), reports); // nothing reported after the stop
    // A cancelled upload must not keep the next one from working.
    const Transfer next = run(pattern(5000), "/Files/next.bin");
    EXPECT_TRUE(next.result->ok) << next.result->describe().toStdString();
}

TEST_F(DropboxUploads, uploadsInARowShareOneConnection)
{
    for (int i = 0; i < 3; ++i)
        ASSERT_TRUE(run(pattern(1000 + i)).result->ok);
    const QList<QJsonObject> asked = uploadsAsked();
    ASSERT_EQ(asked.size(), 3);
    // The same peer in the log for all three uploads means one connection was reused.
    EXPECT_EQ(asked[1].value("peer"), asked[0].value("peer"));
    EXPECT_EQ(asked[2].value("peer"), asked[0].value("peer"));
}

class DropboxUploadsOverTls : public DropboxUploads {
protected:
    FakeDropbox::Options serverOptions() const override { return overTls(); }
};

TEST_F(DropboxUploadsOverTls, smallAndLargeFilesLandByteIdentical)
{
    ASSERT_TRUE(server_->address().startsWith("https://"));
    expectLanded(pattern(1000));
    expectLanded(pattern(6 * 1024 * 1024 + 11));
}
