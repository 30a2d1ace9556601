#include "HttpTransfer.h"

#include "FileRange.h"
#include "HttpAnswer.h"

#include <QBuffer>
#include <QElapsedTimer>
#include <QNetworkProxy>
#include <QSaveFile>
#include <QSslSocket>
#include <QThread>

#include <sys/socket.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <functional>
#include <memory>
#include <optional>

namespace {

constexpr qint64 kPiece = 1024 * 1024;        // one read from the socket, one write to the file
constexpr qint64 kProgressStep = 1024 * 1024; // bytes between two progress reports
constexpr qint64 kErrorBodyLimit = 1024 * 1024;
constexpr qint64 kAnswerLimit = 16 * 1024 * 1024; // the answer to a request with a body
constexpr int kWaitMs = 50;                       // how often a wait looks at the stop flag

// Set on a TLS socket once the peer's TLS close (close_notify) arrived.
const char* const kTlsClosed = "cardexoTlsClosed";

// The peer's close ends the stream; any other failure is an error. Over TLS only the TLS close
// ends it: a bare TCP close may be a cut made by anyone on the way.
qint64 ended(QTcpSocket& socket, QString& error)
{
    if (qobject_cast<QSslSocket*>(&socket) && !socket.property(kTlsClosed).toBool()) {
        error = QStringLiteral("the connection closed without the TLS close");
        return -1;
    }
    switch (socket.error()) {
    case QAbstractSocket::RemoteHostClosedError:
    case QAbstractSocket::SocketTimeoutError: // a stale timeout of an earlier wait
    case QAbstractSocket::UnknownSocketError:
        return 0;
    default:
        error = socket.errorString();
        return -1;
    }
}

using HttpAnswer::Head;
using HttpAnswer::Sink;
using HttpAnswer::Stream;

std::atomic<int> g_idleTimeoutMs{HttpTransferClient::kIdleTimeoutMs};

QString idleError()
{
    return QStringLiteral("the server sent nothing for %1 seconds")
        .arg(qMax(1, g_idleTimeoutMs.load() / 1000));
}

// The socket's bytes for the answer reader. A stop, a silence longer than the idle time-out and
// a connection reset end the stream with an error; only an orderly close ends it quietly.
HttpAnswer::Source socketSource(QTcpSocket& socket, const std::atomic<bool>& cancelled)
{
    auto idle = std::make_shared<QElapsedTimer>();
    idle->start();
    return [&socket, &cancelled, idle](char* data, qint64 max, QString& error) -> qint64 {
        const bool tls = qobject_cast<QSslSocket*>(&socket) != nullptr;
        // Through a proxy the descriptor is the tunnel's, whose bytes Qt has already taken.
        const bool direct = socket.proxy().type() == QNetworkProxy::NoProxy;
        for (;;) {
            if (cancelled) {
                error = QStringLiteral("cancelled");
                return -1;
            }
            if (idle->hasExpired(g_idleTimeoutMs)) {
                error = idleError();
                return -1;
            }
            // Qt reads a reset as an orderly close: a look at the socket first tells them
            // apart, and Qt then reads only when bytes are waiting.
            if (!tls && direct && socket.state() == QAbstractSocket::ConnectedState) {
                char c;
                const ssize_t peeked =
                    ::recv(int(socket.socketDescriptor()), &c, 1, MSG_PEEK | MSG_DONTWAIT);
                if (peeked == 0)
                    return 0;
                if (peeked < 0 && errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR) {
                    error = errno == ECONNRESET ? QStringLiteral("the connection was reset")
                                                : QString::fromLocal8Bit(strerror(errno));
                    return -1;
                }
                if (peeked < 0) {
                    socket.waitForReadyRead(kWaitMs);
                    continue;
                }
            }
            // A plain socket is unbuffered: this read is the system call. After the peer's
            // close a buffered (TLS) socket still holds what arrived before it.
            if (socket.isOpen()) {
                const qint64 count = socket.read(data, max);
                if (count > 0) {
                    idle->restart();
                    return count;
                }
                if (count < 0)
                    return ended(socket, error);
                // After the TLS close the connection may stay open: nothing more comes.
                if (tls && socket.property(kTlsClosed).toBool())
                    return 0;
            }
            if (socket.state() != QAbstractSocket::ConnectedState)
                return ended(socket, error);
            socket.waitForReadyRead(kWaitMs);
        }
    };
}

QByteArray requestHead(const QUrl& url, const HttpTransfer::Headers& headers, qint64 length)
{
    const int port = url.port();
    QByteArray target = url.path(QUrl::FullyEncoded).toLatin1();
    if (target.isEmpty())
        target = "/";
    if (url.hasQuery())
        target += '?' + url.query(QUrl::FullyEncoded).toLatin1();
    QByteArray host = url.host(QUrl::FullyEncoded).toLatin1();
    if (host.contains(':'))
        host = '[' + host + ']'; // an IPv6 address
    QByteArray head = "POST " + target + " HTTP/1.1\r\nHost: " + host;
    if (port >= 0)
        head += ':' + QByteArray::number(port);
    head += "\r\n";
    for (const auto& [name, value] : headers)
        head += name + ": " + value + "\r\n";
    head += "Content-Length: " + QByteArray::number(length) + "\r\n\r\n";
    return head;
}

// The proxy the system's settings and the *_proxy variables name for the address, as the
// network access manager would take it (a socket left to itself asks for one proxy for every
// protocol); a caching proxy is asked for a tunnel instead.
QNetworkProxy proxyFor(const QUrl& url)
{
    const QList<QNetworkProxy> proxies =
        QNetworkProxyFactory::proxyForQuery(QNetworkProxyQuery(url));
    if (proxies.isEmpty())
        return QNetworkProxy(QNetworkProxy::NoProxy);
    const QNetworkProxy& proxy = proxies.first();
    if (proxy.type() == QNetworkProxy::DefaultProxy) // none is configured
        return QNetworkProxy(QNetworkProxy::NoProxy);
    if (proxy.type() == QNetworkProxy::HttpCachingProxy)
        return QNetworkProxy(QNetworkProxy::HttpProxy, proxy.hostName(), proxy.port(), proxy.user(),
                             proxy.password());
    if (proxy.type() == QNetworkProxy::FtpCachingProxy)
        return QNetworkProxy(QNetworkProxy::NoProxy);
    return proxy;
}

// A socket connected to the address's host (and encrypted for https); null with `error` set
// when that fails. Gives up waiting when `cancelled` is set.
std::unique_ptr<QTcpSocket> connectTo(const QUrl& url, const std::atomic<bool>& cancelled,
                                      QString& error)
{
    const bool tls = url.scheme() == QLatin1String("https");
    if (!tls && url.scheme() != QLatin1String("http")) {
        error = QStringLiteral("%1 is not an http or https address").arg(url.toString());
        return nullptr;
    }
    std::unique_ptr<QTcpSocket> socket;
    QSslSocket* secure = nullptr;
    const QNetworkProxy proxy = proxyFor(url);
    if (tls) {
        if (!QSslSocket::supportsSsl()) {
            error = QStringLiteral("TLS is not available");
            return nullptr;
        }
        socket.reset(secure = new QSslSocket);
        // The TLS close is told only by its error text, which a later close of the TCP
        // connection replaces: noted as it comes.
        const QString tlsClosed = QSslSocket::tr("The TLS/SSL connection has been closed");
        QObject::connect(secure, &QAbstractSocket::errorOccurred, secure,
                         [secure, tlsClosed](QAbstractSocket::SocketError code) {
                             if (code == QAbstractSocket::RemoteHostClosedError &&
                                 secure->errorString() == tlsClosed)
                                 secure->setProperty(kTlsClosed, true);
                         });
        secure->setProxy(proxy);
        secure->connectToHostEncrypted(url.host(), quint16(url.port(443)));
    } else {
        // Unbuffered: a read is the system call, straight into the caller's buffer.
        socket = std::make_unique<QTcpSocket>();
        socket->setProxy(proxy);
        socket->connectToHost(url.host(), quint16(url.port(80)),
                              QIODevice::ReadWrite | QIODevice::Unbuffered);
    }
    QElapsedTimer waited;
    waited.start();
    while (!cancelled) {
        const QAbstractSocket::SocketState state = socket->state();
        if (state == QAbstractSocket::UnconnectedState) {
            error = socket->errorString();
            return nullptr;
        }
        if (waited.hasExpired(g_idleTimeoutMs)) {
            error = idleError();
            return nullptr;
        }
        if (state != QAbstractSocket::ConnectedState)
            socket->waitForConnected(kWaitMs);
        else if (secure && !secure->isEncrypted())
            secure->waitForEncrypted(kWaitMs);
        else
            break;
    }
    // Each piece goes out at once, not held back until the last one is acknowledged.
    socket->setSocketOption(QAbstractSocket::LowDelayOption, 1);
    return socket;
}

QString connectionKey(const QUrl& url)
{
    return url.scheme() + QStringLiteral("://") + url.host() + QLatin1Char(':') +
           QString::number(url.port());
}

using Progress = std::function<void(qint64 done, qint64 expected)>;

// Writes the request: the head and the body's first piece in one write, then the rest of the
// body a piece at a time as the socket takes it; `sent` tells whether all of it went. False
// with `error` set when the body cannot be read. A failing connection, a stop or an answer
// that comes early (a refusal, from a server that then reads no more) ends the sending
// quietly: reading the answer then tells what happened.
bool sendRequest(QTcpSocket& socket, const QByteArray& head, QIODevice& body,
                 const std::atomic<bool>& cancelled, const Progress& report, bool& sent,
                 QString& error)
{
    sent = false;
    const qint64 length = body.size();
    QByteArray piece = head;
    qint64 queued = 0; // bytes of the body handed to the socket
    qint64 reported = 0;
    for (;;) {
        const qint64 want = qMin(kPiece, length - queued);
        if (want > 0) {
            const qsizetype at = piece.size();
            piece.resize(at + want);
            if (body.read(piece.data() + at, want) != want) {
                error = body.errorString().isEmpty()
                            ? QStringLiteral("the file to send changed while it was sent")
                            : body.errorString();
                return false;
            }
            queued += want;
        }
        if (!piece.isEmpty() && socket.write(piece) != piece.size())
            return true;
        piece.clear();
        QElapsedTimer idle;
        idle.start();
        while (!cancelled && socket.bytesToWrite() > 0 &&
               socket.state() == QAbstractSocket::ConnectedState && socket.bytesAvailable() == 0) {
            const qint64 before = socket.bytesToWrite();
            socket.waitForBytesWritten(kWaitMs);
            if (socket.bytesToWrite() < before) {
                idle.restart();
            } else if (idle.hasExpired(g_idleTimeoutMs)) {
                error = QStringLiteral("the server took nothing for %1 seconds")
                            .arg(qMax(1, g_idleTimeoutMs.load() / 1000));
                return false;
            }
        }
        if (cancelled || socket.bytesToWrite() > 0)
            return true;
        if (queued == length)
            break;
        if (socket.bytesAvailable() > 0)
            return true;
        if (report && queued - reported >= kProgressStep)
            report(reported = queued, length);
    }
    sent = true;
    if (report)
        report(length, length);
    return true;
}

// Lives on a transfer thread; keeps its last connection open for the next transfer.
class DownloadWorker : public QObject {
public:
    HttpTransfer::Outcome run(const HttpTransferJob& job, const Progress& report);

private:
    std::unique_ptr<QTcpSocket> idle_;
    QString idleKey_;
};

// The system's cause of a file write that just failed; a failure that left none is an I/O error.
int systemError()
{
    return errno != 0 ? errno : EIO;
}

} // namespace

struct HttpTransferJob {
    quint64 id = 0;
    QUrl url;
    HttpTransfer::Headers headers;
    QString targetFile; // none: the answer is kept in memory
    // The body: a range of a file, or none.
    QString bodyFile;
    qint64 bodyOffset = 0;
    qint64 bodyLength = 0;
    std::shared_ptr<std::atomic<bool>> cancelled;
};

HttpTransfer::Outcome DownloadWorker::run(const HttpTransferJob& job, const Progress& report)
{
    HttpTransfer::Outcome out;
    const std::atomic<bool>& cancelled = *job.cancelled;
    if (cancelled) { // stopped while it waited for a free thread
        out.cancelled = true;
        return out;
    }
    for (const auto& [name, value] : job.headers) {
        if (name.contains('\n') || value.contains('\n') || name.contains('\r') ||
            value.contains('\r')) {
            out.error = QStringLiteral("a request header holds a line break");
            return out;
        }
    }
    std::optional<QSaveFile> file;
    if (!job.targetFile.isEmpty()) {
        file.emplace(job.targetFile);
        if (!file->open(QIODevice::WriteOnly)) {
            out.fileError = systemError();
            out.error = file->errorString();
            return out;
        }
    }
    std::unique_ptr<QIODevice> body;
    if (!job.bodyFile.isEmpty())
        body = std::make_unique<FileRange>(job.bodyFile, job.bodyOffset, job.bodyLength);
    else
        body = std::make_unique<QBuffer>();
    if (!body->open(QIODevice::ReadOnly)) {
        out.error = body->errorString();
        return out;
    }
    const QString key = connectionKey(job.url);
    std::unique_ptr<QTcpSocket> socket;
    bool reused = false;
    if (idle_ && idleKey_ == key && idle_->state() == QAbstractSocket::ConnectedState) {
        socket = std::move(idle_);
        reused = true;
    }
    idle_.reset();
    const QByteArray request = requestHead(job.url, job.headers, body->size());
    std::optional<Stream> stream;
    Head head;
    bool sent = false; // the whole body went out
    for (;;) {
        if (!socket) {
            QString error;
            socket = connectTo(job.url, cancelled, error);
            if (!socket || cancelled) {
                out.error = error;
                out.cancelled = cancelled;
                return out;
            }
        }
        QString error;
        if (!body->seek(0) || !sendRequest(*socket, request, *body, cancelled,
                                           file ? Progress() : report, sent, error)) {
            socket->abort();
            out.error = error.isEmpty() ? body->errorString() : error;
            return out;
        }
        stream.emplace(socketSource(*socket, cancelled));
        if (readHead(*stream, head))
            break;
        // The server may close a kept connection just as it is used again: once more on a new one.
        if (reused && !stream->receivedAny() && !cancelled) {
            reused = false;
            head = {};
            socket.reset();
            continue;
        }
        out.error = stream->error();
        out.cancelled = cancelled;
        return out;
    }
    out.status = head.status;
    out.reason = head.reason;
    qint64 received = 0;
    qint64 reported = 0;
    const Sink save = [&](const char* data, qint64 count) {
        if (file->write(data, count) != count) {
            out.fileError = systemError();
            stream->setError(file->errorString());
            return false;
        }
        received += count;
        if (received - reported >= kProgressStep) {
            reported = received;
            report(received, head.length);
        }
        return true;
    };
    // Of an error beside a download only the first part matters; an answer in memory is whole.
    const Sink keep = [&](const char* data, qint64 count) {
        const qint64 limit = file ? kErrorBodyLimit : kAnswerLimit;
        if (!file && out.body.size() + count > limit) {
            stream->setError(QStringLiteral("the server's answer is too large"));
            return false;
        }
        out.body.append(data, qMin(count, limit - out.body.size()));
        return out.body.size() < limit;
    };
    const bool intoFile = file && head.status == 200;
    const bool whole = readBody(*stream, head, intoFile ? save : keep);
    out.cancelled = cancelled;
    const bool cutShort = file && !intoFile && out.body.size() >= kErrorBodyLimit;
    if (!whole && !out.cancelled && !cutShort)
        out.error = stream->error();
    if (whole && intoFile && (received != reported || received == 0))
        report(received, head.length);
    const bool framed = head.chunked || head.length >= 0;
    if (whole && framed && sent && head.keepAlive && stream->drained() && !cancelled) {
        idle_ = std::move(socket);
        idleKey_ = key;
    } else {
        socket->abort();
    }
    out.cancelled = out.cancelled || cancelled;
    if (!file)
        return out;
    if (out.saved()) {
        if (!file->commit()) {
            out.fileError = systemError();
            out.error = file->errorString();
        }
    } else {
        file->cancelWriting();
    }
    return out;
}

// --- HttpTransferClient -------------------------------------------------------------------------

HttpTransferClient::HttpTransferClient(QObject* parent) : QObject(parent) {}

void HttpTransferClient::setIdleTimeout(int ms)
{
    g_idleTimeoutMs = ms > 0 ? ms : kIdleTimeoutMs;
}

int HttpTransferClient::idleTimeout()
{
    return g_idleTimeoutMs;
}

HttpTransferClient::~HttpTransferClient()
{
    for (const auto& job : std::as_const(queue_))
        *job->cancelled = true;
    for (const auto& lane : lanes_) {
        if (lane->job)
            *lane->job->cancelled = true;
    }
    for (const auto& lane : lanes_) {
        lane->thread->quit();
        lane->thread->wait();
    }
}

HttpTransfer* HttpTransferClient::start(const QUrl& url, const HttpTransfer::Headers& headers,
                                        const QString& targetFile)
{
    auto job = std::make_shared<HttpTransferJob>(HttpTransferJob{0, url, headers});
    job->targetFile = targetFile;
    return enqueue(job);
}

HttpTransfer* HttpTransferClient::post(const QUrl& url, const HttpTransfer::Headers& headers,
                                       const QString& bodyFile, qint64 offset, qint64 length)
{
    auto job = std::make_shared<HttpTransferJob>(HttpTransferJob{0, url, headers});
    job->bodyFile = bodyFile;
    job->bodyOffset = offset;
    job->bodyLength = length;
    return enqueue(job);
}

HttpTransfer* HttpTransferClient::enqueue(const std::shared_ptr<HttpTransferJob>& job)
{
    auto* download = new HttpTransfer(this);
    job->id = ++nextId_;
    job->cancelled = download->cancelled_;
    downloads_.insert(job->id, download);
    queue_.append(job);
    // The reports come through the event loop, so the caller connects to them first.
    dispatch();
    return download;
}

void HttpTransferClient::dispatch()
{
    while (!queue_.isEmpty()) {
        auto free = std::find_if(lanes_.begin(), lanes_.end(),
                                 [](const std::unique_ptr<Lane>& lane) { return !lane->job; });
        if (free == lanes_.end()) {
            if (int(lanes_.size()) >= kThreads)
                return;
            auto lane = std::make_unique<Lane>();
            lane->thread = new QThread(this);
            lane->worker = new DownloadWorker;
            lane->worker->moveToThread(lane->thread);
            connect(lane->thread, &QThread::finished, lane->worker, &QObject::deleteLater);
            lane->thread->start();
            lanes_.push_back(std::move(lane));
            free = lanes_.end() - 1;
        }
        (*free)->job = queue_.takeFirst();
        run(free->get());
    }
}

void HttpTransferClient::run(Lane* lane)
{
    auto* worker = static_cast<DownloadWorker*>(lane->worker);
    const std::shared_ptr<HttpTransferJob> job = lane->job;
    QMetaObject::invokeMethod(
        worker,
        [this, lane, worker, job] {
            const quint64 id = job->id;
            const auto report = [this, id](qint64 received, qint64 expected) {
                QMetaObject::invokeMethod(
                    this,
                    [this, id, received, expected] {
                        if (HttpTransfer* download = downloads_.value(id))
                            emit download->progress(received, expected);
                    },
                    Qt::QueuedConnection);
            };
            const HttpTransfer::Outcome outcome = worker->run(*job, report);
            QMetaObject::invokeMethod(
                this, [this, lane, outcome] { ended(lane, outcome); }, Qt::QueuedConnection);
        },
        Qt::QueuedConnection);
}

void HttpTransferClient::ended(Lane* lane, const HttpTransfer::Outcome& outcome)
{
    const std::shared_ptr<HttpTransferJob> job = std::exchange(lane->job, nullptr);
    const QPointer<HttpTransfer> download = downloads_.take(job->id);
    dispatch();
    if (download) {
        emit download->finished(outcome);
        download->deleteLater();
    }
}

#include "moc_HttpTransfer.cpp"
