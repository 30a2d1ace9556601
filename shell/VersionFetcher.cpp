#include "VersionFetcher.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>
#include <QTimer>

#include <memory>

NetworkVersionFetcher::NetworkVersionFetcher(int totalTimeoutMs, qint64 maxBytes)
    : manager_(std::make_unique<QNetworkAccessManager>()), totalTimeoutMs_(totalTimeoutMs),
      maxBytes_(maxBytes)
{
}

NetworkVersionFetcher::~NetworkVersionFetcher() = default;

void NetworkVersionFetcher::get(const QUrl& url, QObject* context,
                                std::function<void(const Reply&)> done)
{
    QNetworkRequest request(url);
    request.setTransferTimeout(kTimeoutMs);
    request.setAttribute(QNetworkRequest::CacheLoadControlAttribute,
                         QNetworkRequest::AlwaysNetwork);
    QNetworkReply* reply = manager_->get(request);
    // Why the fetch was stopped before its end, when it was.
    auto stoppedBecause = std::make_shared<QString>();
    const auto stop = [reply, stoppedBecause](const QString& why) {
        if (!stoppedBecause->isEmpty() || reply->isFinished())
            return;
        *stoppedBecause = why;
        reply->abort();
    };
    const qint64 maxBytes = maxBytes_;
    // The body is taken as it arrives and counted here, whatever its framing says: a reply in
    // chunks tells no total, and what Qt buffers for the reply stays small, so that the network
    // is read no faster than the count.
    reply->setReadBufferSize(kReadBufferBytes);
    auto body = std::make_shared<QByteArray>();
    const auto tooLarge = [stop] { stop(QStringLiteral("The version document is too large.")); };
    QObject::connect(reply, &QNetworkReply::readyRead, reply, [reply, body, maxBytes, tooLarge] {
        if (body->size() > maxBytes)
            return;
        body->append(reply->read(maxBytes + 1 - body->size()));
        if (body->size() > maxBytes)
            tooLarge();
    });
    QObject::connect(reply, &QNetworkReply::downloadProgress, reply,
                     [tooLarge, maxBytes](qint64 received, qint64 total) {
                         if (received > maxBytes || total > maxBytes)
                             tooLarge();
                     });
    auto* deadline = new QTimer(reply);
    deadline->setSingleShot(true);
    QObject::connect(deadline, &QTimer::timeout, reply,
                     [stop] { stop(QStringLiteral("The version check took too long.")); });
    deadline->start(totalTimeoutMs_);
    QObject::connect(
        reply, &QNetworkReply::finished, context,
        [reply, body, maxBytes, stoppedBecause, done = std::move(done)] {
            reply->deleteLater();
            Reply answer;
            if (!stoppedBecause->isEmpty() || reply->error() != QNetworkReply::NoError) {
                answer.failed = true;
                answer.errorDomain = QStringLiteral("QNetworkReply");
                answer.errorCode = int(reply->error());
                answer.errorText =
                    stoppedBecause->isEmpty() ? reply->errorString() : *stoppedBecause;
            } else {
                answer.body = *body + reply->read(maxBytes + 1 - body->size());
                if (answer.body.size() > maxBytes) {
                    answer = Reply{};
                    answer.failed = true;
                    answer.errorDomain = QStringLiteral("QNetworkReply");
                    answer.errorText = QStringLiteral("The version document is too large.");
                }
            }
            done(answer);
        });
    // A reply whose context went away still has to go.
    QObject::connect(context, &QObject::destroyed, reply, &QObject::deleteLater);
}
