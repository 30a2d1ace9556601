#include "VersionFetcher.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>

NetworkVersionFetcher::NetworkVersionFetcher() : manager_(std::make_unique<QNetworkAccessManager>())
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
    QObject::connect(reply, &QNetworkReply::finished, context, [reply, done = std::move(done)] {
        reply->deleteLater();
        Reply answer;
        if (reply->error() != QNetworkReply::NoError) {
            answer.failed = true;
            answer.errorDomain = QStringLiteral("QNetworkReply");
            answer.errorCode = int(reply->error());
            answer.errorText = reply->errorString();
        } else {
            answer.body = reply->readAll();
        }
        done(answer);
    });
    // A reply whose context went away still has to go.
    QObject::connect(context, &QObject::destroyed, reply, &QObject::deleteLater);
}
