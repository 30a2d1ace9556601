#include "FakeDropbox.h"
#include "TimeScale.h"

#include <QDir>
#include <QEventLoop>
#include <QJsonDocument>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QProcess>
#include <QSslCertificate>
#include <QSslConfiguration>

// Delegates so that both constructors share one path, with the defaults of Options.
FakeDropbox::FakeDropbox() : FakeDropbox(Options{}) {}

FakeDropbox::FakeDropbox(Options options) : options_(std::move(options)) {}

QString FakeDropbox::root() const
{
    return folder_.filePath(QStringLiteral("dropbox"));
}

QString FakeDropbox::address() const
{
    // port_ stays 0 until start() succeeds, so before that the address carries port 0.
    return QStringLiteral("%1://127.0.0.1:%2")
        .arg(options_.tls ? QStringLiteral("https") : QStringLiteral("http"))
        .arg(port_);
}

bool FakeDropbox::start()
{
    // The served tree is the "dropbox" subfolder, so the certificate and key written directly into
    // folder_ lie outside what the server exposes.
    if (!folder_.isValid() || !QDir().mkpath(root())) {
        error_ = QStringLiteral("no temporary folder");
        return false;
    }
    // The script path comes first, then the options the script reads; the TLS options are appended
    // later only when a certificate exists.
    QStringList arguments{QStringLiteral(FAKE_DROPBOX_SCRIPT),
                          QStringLiteral("--root"),
                          root(),
                          QStringLiteral("--page-size"),
                          QString::number(options_.pageSize),
                          QStringLiteral("--app-key"),
                          options_.appKey,
                          QStringLiteral("--refresh-token"),
                          options_.refreshToken};
    // The certificate has to exist before the child starts, because its paths go into the
    // arguments.
    if (options_.tls && !makeCertificate(arguments))
        return false;
    // The child reports the port it bound to; a value of 0 or less means it never got that far,
    // and errorText() then explains why.
    port_ = process_.start(QStringLiteral(CARDEXO_SYSTEM_PYTHON), arguments,
                           QStringLiteral("the fake Dropbox"));
    error_ = process_.errorText();
    return port_ > 0;
}

bool FakeDropbox::makeCertificate(QStringList& arguments)
{
    const QString certificate = folder_.filePath(QStringLiteral("cert.pem"));
    const QString key = folder_.filePath(QStringLiteral("key.pem"));
    // Merged channels put openssl's error output into the same stream, so readAll() below can
    // report it on failure.
    QProcess openssl;
    openssl.setProcessChannelMode(QProcess::MergedChannels);
    openssl.start(QStringLiteral("openssl"),
                  {QStringLiteral("req"), QStringLiteral("-x509"), QStringLiteral("-newkey"),
                   QStringLiteral("rsa:2048"), QStringLiteral("-nodes"), QStringLiteral("-days"),
                   QStringLiteral("1"), QStringLiteral("-subj"), QStringLiteral("/CN=127.0.0.1"),
                   QStringLiteral("-addext"), QStringLiteral("subjectAltName=IP:127.0.0.1"),
                   QStringLiteral("-keyout"), key, QStringLiteral("-out"), certificate});
    // A zero exit status alone is not trusted: the file must also parse as at least one
    // certificate.
    if (!openssl.waitForFinished(testsupport::scaled(30000)) || openssl.exitCode() != 0 ||
        QSslCertificate::fromPath(certificate).isEmpty()) {
        error_ =
            QStringLiteral("no test certificate: ") + QString::fromLocal8Bit(openssl.readAll());
        return false;
    }
    // Adding the certificate to the process-wide default configuration makes every later TLS
    // connection that uses the default, including the client under test, accept the fake server.
    QSslConfiguration configuration = QSslConfiguration::defaultConfiguration();
    configuration.addCaCertificates(QSslCertificate::fromPath(certificate));
    QSslConfiguration::setDefaultConfiguration(configuration);
    arguments << QStringLiteral("--tls-cert") << certificate << QStringLiteral("--tls-key") << key;
    return true;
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
    // Both network errors and HTTP error statuses yield an empty result, which callers treat as
    // failure.
    const QByteArray answer =
        reply->error() == QNetworkReply::NoError ? reply->readAll() : QByteArray();
    reply->deleteLater();
    return answer;
}

bool FakeDropbox::control(const QString& name, const QJsonObject& arg)
{
    // Success means only that the reply had a body, so an empty answer from the script also counts
    // as failure.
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
    // A failed call gives an empty byte array, which parses to a null document whose array is
    // empty.
    return QJsonDocument::fromJson(post(QStringLiteral("/__control/log"), "{}")).array();
}

int FakeDropbox::busy()
{
    const QJsonObject answer =
        QJsonDocument::fromJson(post(QStringLiteral("/__control/busy"), "{}")).object();
    // The -1 fallback tells a missing or malformed answer apart from a real count of zero.
    return answer.value(QStringLiteral("busy")).toInt(-1);
}
