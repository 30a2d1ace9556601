/*
 * Runs the browser sign-in that links a Dropbox account. `start` makes a fresh verifier and state,
 * listens on a loopback port and opens the authorisation page with a redirect to that port. Each
 * connection to the listener feeds `readRedirect`, which reads the request line, checks the
 * returned state and answers the browser with a short page. A good code goes to `exchange`, which
 * posts it with the verifier to the token endpoint and hands the tokens to the client. Every
 * outcome passes through `end`, whose `ended_` flag makes `finished` fire once.
 */
#include "DropboxAuthorisation.h"

#include "DropboxClient.h"
#include "LocalSocket.h"
#include "NetworkAccess.h"
#include "ServiceLog.h"

#include <QCryptographicHash>
#include <QDesktopServices>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRandomGenerator>
#include <QUrlQuery>

#include <cerrno>

namespace {

// A function-local static, so `setBrowser` replaces the opener for every instance at once; by
// default it asks the desktop to open the URL.
std::function<bool(const QUrl&)>& browser()
{
    static std::function<bool(const QUrl&)> open = [](const QUrl& url) {
        return QDesktopServices::openUrl(url);
    };
    return open;
}

// Fills `bytes` bytes from the system generator as `bytes / 4` 32-bit words, then encodes them as
// unpadded base64url: 64 bytes give 86 characters and 16 give 22.
QString randomText(int bytes)
{
    QByteArray data(bytes, Qt::Uninitialized);
    QRandomGenerator::system()->fillRange(reinterpret_cast<quint32*>(data.data()), bytes / 4);
    return QString::fromLatin1(
        data.toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals));
}

// Builds a whole HTTP response, not just the HTML: the text is HTML-escaped, and Content-Length is
// the UTF-8 body size. With "Connection: close", the browser stops reading once the body ends.
QByteArray page(const QString& text)
{
    const QByteArray body = "<!DOCTYPE html><html><head><meta charset=\"utf-8\"><title>Cardexo"
                            "</title></head><body><p>" +
                            text.toHtmlEscaped().toUtf8() + "</p></body></html>";
    return "HTTP/1.1 200 OK\r\nContent-Type: text/html; charset=utf-8\r\nContent-Length: " +
           QByteArray::number(body.size()) + "\r\nConnection: close\r\n\r\n" + body;
}

} // namespace

// Each connection is reparented to this object so it cannot outlive the flow, deletes itself once
// disconnected, and routes every readyRead to `readRedirect`.
DropboxAuthorisation::DropboxAuthorisation(DropboxClient* client, QObject* parent)
    : QObject(parent), client_(client), listener_(new LocalListener(this))
{
    connect(listener_, &LocalListener::connected, this, [this](LocalConnection* socket) {
        socket->setParent(this);
        connect(socket, &LocalConnection::disconnected, socket, &QObject::deleteLater);
        connect(socket, &LocalConnection::readyRead, this,
                [this, socket] { readRedirect(socket); });
    });
}

DropboxAuthorisation::~DropboxAuthorisation() = default;

void DropboxAuthorisation::setBrowser(std::function<bool(const QUrl&)> open)
{
    browser() = std::move(open);
}

// Every early failure goes through `end`, so `finished` is emitted even when `start` returns
// false.
bool DropboxAuthorisation::start()
{
    if (!client_ || client_->appKey().isEmpty()) {
        end(false, tr("Linking is not set up: no Dropbox app key is configured."));
        return false;
    }
    // Only the loopback address: nothing on the network can answer in the browser's place.
    if (!listener_->listenOnLoopback()) {
        end(false, qt_error_string(errno));
        return false;
    }
    // A new verifier and state for each start. The challenge is the SHA-256 of the verifier in
    // unpadded base64url, matching "S256" below.
    verifier_ = randomText(64);
    state_ = randomText(16);
    // The port is the one the listener just took. The exact same string must be sent again as
    // redirect_uri in `exchange`.
    redirectUri_ = QStringLiteral("http://127.0.0.1:%1/").arg(listener_->port());
    const QByteArray challenge =
        QCryptographicHash::hash(verifier_.toLatin1(), QCryptographicHash::Sha256)
            .toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals);
    url_ = client_->authorizeAddress();
    url_.setPath(url_.path() + QStringLiteral("/oauth2/authorize"));
    QUrlQuery query;
    query.addQueryItem(QStringLiteral("client_id"), client_->appKey());
    query.addQueryItem(QStringLiteral("response_type"), QStringLiteral("code"));
    query.addQueryItem(QStringLiteral("code_challenge"), QString::fromLatin1(challenge));
    query.addQueryItem(QStringLiteral("code_challenge_method"), QStringLiteral("S256"));
    query.addQueryItem(QStringLiteral("token_access_type"), QStringLiteral("offline"));
    query.addQueryItem(QStringLiteral("redirect_uri"), redirectUri_);
    query.addQueryItem(QStringLiteral("state"), state_);
    url_.setQuery(query);
    if (!browser()(url_)) {
        end(false, tr("The web browser could not be opened."));
        return false;
    }
    return true;
}

void DropboxAuthorisation::cancel()
{
    end(false, tr("Linking was cancelled."));
}

// `received()` is the socket's own buffer, which fills across readyRead calls. Until a newline
// arrives, nothing is done. A buffer over 8192 bytes still without a newline aborts the
// connection.
void DropboxAuthorisation::readRedirect(LocalConnection* socket)
{
    // Only the request line matters; a browser sends it first.
    QByteArray& received = socket->received();
    const qsizetype lineEnd = received.indexOf('\n');
    if (lineEnd < 0 || lineEnd >= 8192) {
        if (received.size() > 8192)
            socket->abort();
        return;
    }
    // The request line splits into method, target and version. The buffer is cleared so a later
    // readyRead does not parse the same line again.
    const QList<QByteArray> parts = received.left(lineEnd).trimmed().split(' ');
    received.clear();
    if (parts.size() != 3 || parts[0] != "GET") {
        socket->abort();
        return;
    }
    const QUrl target = QUrl(QString::fromLatin1(parts[1]));
    const QUrlQuery query(target);
    // A request such as "/favicon.ico", one carrying neither code nor error, or anything after the
    // flow ended gets a bare 404 and leaves the flow running.
    if (ended_ || target.path() != QLatin1String("/") ||
        (!query.hasQueryItem(QStringLiteral("code")) &&
         !query.hasQueryItem(QStringLiteral("error")))) {
        socket->write("HTTP/1.1 404 Not Found\r\nContent-Length: 0\r\nConnection: close\r\n\r\n");
        socket->closeWhenWritten();
        return;
    }
    // A matching state with no code means the redirect carried an error from Dropbox. A wrong
    // state means the answer was not for this request. Both end the flow unlinked.
    const bool stateMatches = query.queryItemValue(QStringLiteral("state")) == state_;
    const QString code = query.queryItemValue(QStringLiteral("code"));
    if (!stateMatches || code.isEmpty()) {
        socket->write(page(tr("Cardexo was not linked to Dropbox. You can close this page.")));
        socket->closeWhenWritten();
        end(false, stateMatches ? tr("Dropbox did not grant access.")
                                : tr("The answer of the browser did not match this request."));
        return;
    }
    socket->write(page(tr("Cardexo is being linked to your Dropbox account. You can close "
                          "this page.")));
    socket->closeWhenWritten();
    // The listener closes as soon as a code is accepted, so no second redirect can start another
    // exchange.
    listener_->close();
    exchange(code);
}

void DropboxAuthorisation::exchange(const QString& code)
{
    if (!client_)
        return end(false, tr("Linking was cancelled."));
    QString missing;
    const Network::Module* module = Network::module(&missing);
    if (!module)
        return end(false, missing);
    // Kept as a member so the request object lives until its answer arrives.
    network_ = module->requests();
    Network::Request request;
    request.url = QUrl(client_->apiAddress().toString() + QStringLiteral("/oauth2/token"));
    request.headers = {{"Content-Type", "application/x-www-form-urlencoded"}};
    QUrlQuery form;
    form.addQueryItem(QStringLiteral("code"), code);
    form.addQueryItem(QStringLiteral("grant_type"), QStringLiteral("authorization_code"));
    form.addQueryItem(QStringLiteral("client_id"), client_->appKey());
    form.addQueryItem(QStringLiteral("code_verifier"), verifier_);
    form.addQueryItem(QStringLiteral("redirect_uri"), redirectUri_);
    request.body = form.toString(QUrl::FullyEncoded).toUtf8();
    // Success needs no transport error and a refresh token. `client_` is a QPointer and may have
    // gone meanwhile. The flow ends only after the client reports the token stored, with a warning
    // when the link is session-only.
    network_->send(request, this, {}, [this](const Network::Answer& reply) {
        const QJsonObject answer = QJsonDocument::fromJson(reply.body).object();
        const QString refresh = answer.value(QStringLiteral("refresh_token")).toString();
        if (!reply.error.isEmpty() || refresh.isEmpty() || !client_) {
            qCInfo(lcServices, "Dropbox: the authorisation code was refused (%s)",
                   qUtf8Printable(answer.value(QStringLiteral("error")).toString()));
            return end(false, tr("Dropbox refused the authorisation."));
        }
        client_->setLink(refresh, answer.value(QStringLiteral("access_token")).toString(),
                         answer.value(QStringLiteral("expires_in")).toInt(), [this] {
                             end(true, client_ && client_->linkIsSessionOnly()
                                           ? tr("No secret store is available: the link "
                                                "lasts until Cardexo quits.")
                                           : QString());
                         });
    });
}

// The first call wins and every later one is ignored. The listener is closed and the verifier
// dropped, so neither can be used after the outcome is known.
void DropboxAuthorisation::end(bool linked, const QString& message)
{
    if (ended_)
        return;
    ended_ = true;
    listener_->close();
    verifier_.clear();
    emit finished(linked, message);
}

#include "moc_DropboxAuthorisation.cpp"
