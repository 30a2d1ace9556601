#include "FakeDropbox.h"

#include <QDir>
#include <QEventLoop>
#include <QJsonDocument>
#include <QNetworkAccessManager>
#include <QNetworkReply>

FakeDropbox::FakeDropbox() : FakeDropbox(Options{}) {}

FakeDropbox::FakeDropbox(Options options) : options_(std::move(options)) {}

QString FakeDropbox::root() const
{
    return folder_.filePath(QStringLiteral("dropbox"));
}

QString FakeDropbox::address() const
{
    return QStringLiteral("http://127.0.0.1:%1").arg(port_);
}

bool FakeDropbox::start()
{
    if (!folder_.isValid() || !QDir().mkpath(root())) {
        error_ = QStringLiteral("no temporary folder");
        return false;
    }
    const QStringList arguments{QStringLiteral(FAKE_DROPBOX_SCRIPT),
                                QStringLiteral("--root"),
                                root(),
                                QStringLiteral("--page-size"),
                                QString::number(options_.pageSize),
                                QStringLiteral("--app-key"),
                                options_.appKey,
                                QStringLiteral("--refresh-token"),
                                options_.refreshToken};
    port_ = process_.start(QStringLiteral(CARDEXO_SYSTEM_PYTHON), arguments,
                           QStringLiteral("the fake Dropbox"));
    error_ = process_.errorText();
    return port_ > 0;
}

QByteArray FakeDropbox::post(const QString& path, const QByteArray& body)
{
    // Its own network access and event loop, so a control call never waits on the code under
    // test.
    QNetworkAccessManager network;
    QNetworkRequest request(QUrl(address() + path));
    request.setHeader(QNetworkRequest::ContentTypeHeader, QByteArray("application/json"));
    QNetworkReply* reply = network.post(request, body);
    QEventLoop loop;
    QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
    loop.exec();
    const QByteArray answer =
        reply->error() == QNetworkReply::NoError ? reply->readAll() : QByteArray();
    reply->deleteLater();
    return answer;
}

bool FakeDropbox::control(const QString& name, const QJsonObject& arg)
{
    return !post(QStringLiteral("/__control/") + name, QJsonDocument(arg).toJson()).isEmpty();
}

bool FakeDropbox::fail(const QString& endpoint, int status, const QString& match, int count,
                       int skip)
{
    return control(QStringLiteral("fail"), {{"endpoint", endpoint},
                                            {"status", status},
                                            {"match", match},
                                            {"count", count},
                                            {"skip", skip}});
}

bool FakeDropbox::delay(const QString& endpoint, int ms, const QString& match)
{
    return control(QStringLiteral("delay"), {{"endpoint", endpoint}, {"ms", ms}, {"match", match}});
}

QJsonArray FakeDropbox::log()
{
    return QJsonDocument::fromJson(post(QStringLiteral("/__control/log"), "{}")).array();
}
