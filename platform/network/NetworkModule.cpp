/*
 * Builds the network module's two clients and hands them out through one constant table of factory
 * functions. Short requests run through a QNetworkAccessManager that leaves redirects to the
 * caller and enforces size limits and deadlines. Downloads and uploads go to HttpTransferClient,
 * whose signals are wired to the caller. Each call returns a stop function that does nothing once
 * its reply or transfer is gone. Both factories switch Qt to the system proxy settings before
 * making a client.
 */
#include "NetworkModule.h"

#include "HttpTransfer.h"

#include <QNetworkAccessManager>
#include <QNetworkProxyFactory>
#include <QNetworkReply>
#include <QPointer>
#include <QTimer>

#include <memory>

namespace {

// What Qt may hold of an answer with a size limit before it is read.
constexpr qint64 kReadBufferBytes = 64 * 1024;

class ManagerRequests : public Network::Requests {
public:
    // Redirects are not followed: a 3xx answer comes back as it is, with its status and body.
    ManagerRequests() { manager_.setRedirectPolicy(QNetworkRequest::ManualRedirectPolicy); }

    Network::Stop send(const Network::Request& request, QObject* context,
                       Network::Progress progress,
                       std::function<void(const Network::Answer&)> done) override
    {
        QNetworkRequest http(request.url);
        for (const auto& [name, value] : request.headers)
            http.setRawHeader(name, value);
        if (request.http2)
            http.setAttribute(QNetworkRequest::Http2AllowedAttribute, true);
        if (request.silenceTimeoutMs > 0)
            http.setTransferTimeout(request.silenceTimeoutMs);
        // Every request goes to the network; a cached copy is never loaded instead.
        http.setAttribute(QNetworkRequest::CacheLoadControlAttribute,
                          QNetworkRequest::AlwaysNetwork);
        QNetworkReply* reply =
            request.post ? manager_.post(http, request.body) : manager_.get(http);
        // Why the exchange was cut short, when it was.
        auto cut = std::make_shared<Network::Answer::Cut>(Network::Answer::Cut::None);
        // Only the first reason is kept, and nothing happens once the reply has finished, so a
        // late deadline or size check cannot relabel a completed exchange; the finished handler
        // reports the recorded reason.
        const auto stop = [reply, cut](Network::Answer::Cut why) {
            if (*cut != Network::Answer::Cut::None || reply->isFinished())
                return;
            *cut = why;
            reply->abort();
        };
        const qint64 maxBytes = request.maxBytes;
        // A body with a limit is taken as it arrives and counted here, whatever its framing
        // says: a reply in chunks tells no total, and what Qt buffers for the reply stays
        // small, so that the network is read no faster than the count.
        auto body = std::make_shared<QByteArray>();
        if (maxBytes >= 0) {
            reply->setReadBufferSize(kReadBufferBytes);
            QObject::connect(reply, &QNetworkReply::readyRead, reply,
                             [reply, body, maxBytes, stop] {
                                 // Once past the limit, further data is left unread.
                                 if (body->size() > maxBytes)
                                     return;
                                 // Reads at most one byte past the limit: with maxBytes 100 and 60
                                 // bytes held, it asks for 41, so reaching 101 proves the body too
                                 // large without keeping more.
                                 body->append(reply->read(maxBytes + 1 - body->size()));
                                 if (body->size() > maxBytes)
                                     stop(Network::Answer::Cut::TooLarge);
                             });
        }
        QObject::connect(reply, &QNetworkReply::downloadProgress, reply,
                         [progress, maxBytes, stop](qint64 received, qint64 total) {
                             // An announced total can cut the exchange before the body arrives: a
                             // Content-Length of 5000 against a limit of 4096 stops it at the
                             // first progress report.
                             if (maxBytes >= 0 && (received > maxBytes || total > maxBytes))
                                 stop(Network::Answer::Cut::TooLarge);
                             if (progress)
                                 progress(received, total);
                         });
        if (request.totalTimeoutMs > 0) {
            // A child of the reply, so it goes with the reply; it bounds the whole exchange, while
            // the silence timeout only bounds gaps between data.
            auto* deadline = new QTimer(reply);
            deadline->setSingleShot(true);
            QObject::connect(deadline, &QTimer::timeout, reply,
                             [stop] { stop(Network::Answer::Cut::TooLong); });
            deadline->start(request.totalTimeoutMs);
        }
        // With context as the receiver, done never runs once context is destroyed.
        QObject::connect(reply, &QNetworkReply::finished, context,
                         [reply, body, maxBytes, cut, done = std::move(done)] {
                             // Deferred, so the reply stays readable for the rest of this handler.
                             reply->deleteLater();
                             Network::Answer answer;
                             answer.cut = *cut;
                             answer.status =
                                 reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
                             if (reply->error() != QNetworkReply::NoError) {
                                 answer.error = reply->errorString();
                                 answer.errorCode = int(reply->error());
                             }
                             if (maxBytes < 0) {
                                 answer.body = reply->readAll();
                             } else {
                                 // Adds what was still buffered when finished fired, again at most
                                 // one byte past the limit; a body over the limit is dropped whole
                                 // and marked TooLarge, even when no cut had been recorded.
                                 answer.body = *body + reply->read(maxBytes + 1 - body->size());
                                 if (answer.body.size() > maxBytes) {
                                     answer.body.clear();
                                     answer.cut = Network::Answer::Cut::TooLarge;
                                 }
                             }
                             done(answer);
                         });
        // A reply whose context went away still has to go.
        QObject::connect(context, &QObject::destroyed, reply, &QObject::deleteLater);
        // The guard makes a late call harmless after the reply is deleted; disconnecting first
        // keeps done from running for a stopped request.
        return [guard = QPointer<QNetworkReply>(reply)] {
            if (QNetworkReply* reply = guard) {
                reply->disconnect();
                if (reply->isRunning())
                    reply->abort();
                reply->deleteLater();
            }
        };
    }

private:
    QNetworkAccessManager manager_;
};

class ThreadTransfers : public Network::Transfers {
public:
    Network::Stop download(const QUrl& url, const Network::Headers& headers,
                           const QString& targetFile, QObject* context, Network::Progress progress,
                           std::function<void(const Network::TransferOutcome&)> done) override
    {
        return follow(client_.start(url, headers, targetFile), context, std::move(progress),
                      std::move(done));
    }

    Network::Stop upload(const QUrl& url, const Network::Headers& headers, const QString& bodyFile,
                         qint64 offset, qint64 length, QObject* context, Network::Progress progress,
                         std::function<void(const Network::TransferOutcome&)> done) override
    {
        return follow(client_.post(url, headers, bodyFile, offset, length), context,
                      std::move(progress), std::move(done));
    }

private:
    // Progress and completion are delivered in context, so they stop once context is destroyed;
    // the returned function cancels only while the transfer still exists.
    static Network::Stop follow(HttpTransfer* transfer, QObject* context,
                                Network::Progress progress,
                                std::function<void(const Network::TransferOutcome&)> done)
    {
        if (progress)
            QObject::connect(transfer, &HttpTransfer::progress, context, progress);
        QObject::connect(transfer, &HttpTransfer::finished, context, done);
        return [guard = QPointer<HttpTransfer>(transfer)] {
            if (guard)
                guard->cancel();
        };
    }

    HttpTransferClient client_;
};

std::unique_ptr<Network::Requests> makeRequests()
{
    // Runs at every client made; repeated calls set the same flag again.
    NetworkModule::useSystemProxyConfiguration();
    return std::make_unique<ManagerRequests>();
}

std::unique_ptr<Network::Transfers> makeTransfers()
{
    NetworkModule::useSystemProxyConfiguration();
    return std::make_unique<ThreadTransfers>();
}

int idleTimeout()
{
    return HttpTransferClient::idleTimeout();
}

// A constant with static storage, so the pointer module() returns stays valid for the program's
// life.
const Network::Module kModule{makeRequests, makeTransfers, idleTimeout};

} // namespace

void NetworkModule::useSystemProxyConfiguration()
{
    QNetworkProxyFactory::setUseSystemConfiguration(true);
}

const Network::Module* NetworkModule::module()
{
    return &kModule;
}
