#pragma once

#include "NetworkAccess.h"

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QObject>
#include <QPair>
#include <QPointer>
#include <QString>
#include <QUrl>

#include <atomic>
#include <memory>
#include <vector>

class QThread;
struct HttpTransferJob;

// One transfer made by an `HttpTransferClient`: a download of an HTTP answer into a file, or a
// request with a body whose answer is kept in memory. `progress` and `finished` arrive on the
// main thread; after `finished` it deletes itself. A file that could not be written is told by
// the outcome's `fileError`, for the caller to record.
class HttpTransfer : public QObject {
    Q_OBJECT
public:
    using Headers = Network::Headers;

    using Outcome = Network::TransferOutcome;

    // Stops the transfer soon; the file keeps its old content. `finished` still comes.
    void cancel() { *cancelled_ = true; }

signals:
    // Bytes received into the file, or for a request with a body, bytes of the body sent.
    void progress(qint64 done, qint64 expected);
    void finished(const HttpTransfer::Outcome& outcome);

private:
    friend class HttpTransferClient;
    explicit HttpTransfer(QObject* parent) : QObject(parent) {}

    std::shared_ptr<std::atomic<bool>> cancelled_ = std::make_shared<std::atomic<bool>>(false);
};

// HTTP/1.1 POSTs on a few threads of its own. Downloads read the socket in large pieces and
// write the file there: Qt's network access manager hands a download over 16 kB at a time
// with a main-thread wake-up each. Uploads send the headers and the body's first piece in one
// write with Nagle's algorithm off: the manager writes them apart with it on, so each upload
// waited for the server's delayed acknowledgement. Each thread keeps its last
// connection open for the next download, as a browser does, so many small files do not pay
// a new TLS handshake each.
//
// The file is replaced only when the whole body of a 200 answer has arrived; the body of any
// other answer is kept for the caller. Bodies with a length, chunked bodies and bodies ended by
// an orderly close are read, within limits on the headers and time-outs on silence; https goes
// through Qt's TLS backend with its usual peer checks. Redirects are not followed. Main thread
// only.
class HttpTransferClient : public QObject {
    Q_OBJECT
public:
    static constexpr int kThreads = 6;
    // A transfer ends with an error when the server sends (or takes) nothing for this long.
    static constexpr int kIdleTimeoutMs = 60000;
    // For all clients of the program; 0 or less restores the standard time-out.
    static void setIdleTimeout(int ms);
    static int idleTimeout();

    explicit HttpTransferClient(QObject* parent = nullptr);
    // Stops every download and waits for the threads.
    ~HttpTransferClient() override;

    // Starts at once on a free thread, or as soon as one is free.
    HttpTransfer* start(const QUrl& url, const HttpTransfer::Headers& headers,
                        const QString& targetFile);
    // Sends `length` bytes of `bodyFile` from `offset`, streamed from the file, and keeps the
    // answer in the outcome's body.
    HttpTransfer* post(const QUrl& url, const HttpTransfer::Headers& headers,
                       const QString& bodyFile, qint64 offset, qint64 length);

private:
    struct Lane {
        QThread* thread = nullptr;
        QObject* worker = nullptr; // lives on the thread and keeps its open connection
        std::shared_ptr<HttpTransferJob> job;
    };

    HttpTransfer* enqueue(const std::shared_ptr<HttpTransferJob>& job);
    void dispatch();
    void run(Lane* lane);
    void ended(Lane* lane, const HttpTransfer::Outcome& outcome);

    QList<std::shared_ptr<HttpTransferJob>> queue_;
    std::vector<std::unique_ptr<Lane>> lanes_;
    QHash<quint64, QPointer<HttpTransfer>> downloads_;
    quint64 nextId_ = 0;
};
