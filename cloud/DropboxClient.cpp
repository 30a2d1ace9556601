/*
 * Talks to the Dropbox HTTP API for one linked account. Each operation becomes a `DropboxRequest`
 * that is sent on the next event-loop turn. `send` first gets a valid access token through
 * `withAccess`, which refreshes it from the refresh token and queues every caller that waits
 * meanwhile. `issue` then posts a JSON body to the API host, or hands file transfers with a header
 * argument to `issueTransfer`. `answered` turns each reply into a `DropboxResult`, chains
 * upload-session steps through `next_`, retries once after a 401, and finishes the request, which
 * then deletes itself. The tokens, their expiry and the refresh state are shared by all requests
 * of one client.
 */
#include "DropboxClient.h"

#include "DropboxTokenStore.h"
#include "FileFailure.h"
#include "ServiceLog.h"
#include "Settings.h"
#include "SettingsKeys.h"

#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QPointer>
#include <QTimer>
#include <QUrlQuery>

namespace {

// Set only by `setShared` and cleared by the destructor of the client it points at.
DropboxClient* g_shared = nullptr;

// 16 MiB: the most an API answer may grow to before it is cut off and reported too large.
constexpr qint64 kApiAnswerLimit = 16 * 1024 * 1024;

// Dropbox-API-Arg is an HTTP header: JSON with every character outside ASCII escaped.
QByteArray headerJson(const QJsonValue& value)
{
    const QString text = QString::fromUtf8(
        value.isObject() ? QJsonDocument(value.toObject()).toJson(QJsonDocument::Compact)
                         : QByteArray("null"));
    QByteArray out;
    out.reserve(text.size());
    for (const QChar c : text) {
        if (c.unicode() < 0x7f) {
            out.append(char(c.unicode()));
        } else {
            out.append("\\u");
            out.append(QByteArray::number(c.unicode(), 16).rightJustified(4, '0'));
        }
    }
    return out;
}

QUrl addressSetting(const QString& key)
{
    QString text = Settings::instance().stringValue(key);
    while (text.endsWith(QLatin1Char('/')))
        text.chop(1);
    return QUrl(text);
}

QJsonObject pathArg(const QString& path)
{
    return {{QStringLiteral("path"), path}};
}

} // namespace

// --- DropboxResult and DropboxRequest -------------------------------------------------------

bool DropboxResult::pathConflict() const
{
    // Both tests are plain substring checks on the error summary text, so they depend only on how
    // the server words it.
    return errorSummary.contains(QLatin1String("/conflict"));
}

bool DropboxResult::notFound() const
{
    return errorSummary.contains(QLatin1String("not_found"));
}

QString DropboxResult::describe() const
{
    // Both parts are always present, with a placeholder when one is empty. The HTTP status is
    // added only when it is non-zero, so a request that never reached the server shows none.
    QString text = errorSummary.isEmpty() ? QStringLiteral("(no route error)") : errorSummary;
    text += QLatin1Char(' ');
    text += networkError.isEmpty() ? QStringLiteral("(no network error)") : networkError;
    if (httpStatus)
        text += QStringLiteral(" [HTTP %1]").arg(httpStatus);
    return text;
}

// Does nothing after the request finished. Otherwise it finishes the request with a cancelled
// result, which also stops any network work still running.
void DropboxRequest::cancel()
{
    if (finished_)
        return;
    DropboxResult result;
    result.cancelled = true;
    result.networkError = QStringLiteral("cancelled");
    finish(result);
}

// Runs once. `stop_` is taken out before it is called, so no later path can stop twice.
// `deleteLater` lets slots connected to `finished` still use the pointer while they run.
void DropboxRequest::finish(DropboxResult result)
{
    if (finished_)
        return;
    finished_ = true;
    if (const Network::Stop stop = std::exchange(stop_, {}))
        stop();
    emit finished(result);
    deleteLater();
}

// --- DropboxClient --------------------------------------------------------------------------

DropboxClient::DropboxClient(std::unique_ptr<DropboxTokenStore> store, QObject* parent)
    : QObject(parent), store_(std::move(store))
{
}

DropboxClient::~DropboxClient()
{
    if (g_shared == this)
        g_shared = nullptr;
}

DropboxClient* DropboxClient::shared()
{
    return g_shared;
}

void DropboxClient::setShared(DropboxClient* client)
{
    g_shared = client;
}

QUrl DropboxClient::apiAddress() const
{
    return addressSetting(SettingsKey::DropboxApiAddress);
}

QUrl DropboxClient::contentAddress() const
{
    return addressSetting(SettingsKey::DropboxContentAddress);
}

QUrl DropboxClient::authorizeAddress() const
{
    return addressSetting(SettingsKey::DropboxAuthorizeAddress);
}

void DropboxClient::setUploadChunking(qint64 threshold, qint64 chunkSize)
{
    // A threshold of N sends files up to N bytes in a single upload. The chunk size is at least 1
    // so an upload session always moves forward.
    sessionThreshold_ = threshold;
    chunkSize_ = qMax<qint64>(1, chunkSize);
}

void DropboxClient::setupWithAppKey(const QString& appKey, std::function<void()> ready)
{
    appKey_ = appKey;
    QPointer<DropboxClient> self(this);
    // The stored token is taken only if no refresh token was set meanwhile, for example by
    // `setLink` before the store answered. `linkChanged` fires only when the linked state actually
    // flipped. `ready` runs even when no token was stored, but not once the client is gone.
    store_->load([self, ready](const QString& token) {
        if (!self)
            return;
        const bool was = self->isLinked();
        if (!token.isEmpty() && self->refreshToken_.isEmpty())
            self->refreshToken_ = token;
        if (was != self->isLinked())
            emit self->linkChanged(self->isLinked());
        if (ready)
            ready();
    });
}

void DropboxClient::setLink(const QString& refreshToken, const QString& accessToken, int expiresIn,
                            std::function<void()> stored)
{
    refreshToken_ = refreshToken;
    accessToken_ = accessToken;
    // The token is treated as stale 60 s early: 14400 s gives 14340 s. Anything up to 60 gives 0,
    // so the next request refreshes at once.
    accessExpiry_ = QDateTime::currentDateTimeUtc().addSecs(qMax(0, expiresIn - 60));
    sessionOnly_ = false;
    QPointer<DropboxClient> self(this);
    store_->save(refreshToken, [self, stored](bool ok) {
        if (!self)
            return;
        if (!ok) {
            self->sessionOnly_ = true;
            qCInfo(lcServices,
                   "Dropbox: no secret store is available; the link lasts for this session only");
        }
        if (stored)
            stored();
    });
    // Emitted before the store answers. `sessionOnly_` may turn true only later, in the save
    // callback.
    emit linkChanged(true);
}

void DropboxClient::unlink(std::function<void()> done)
{
    // The revoke is sent and its answer ignored. The local link is dropped at once, without
    // waiting for the server.
    if (!accessToken_.isEmpty()) {
        // Revoking needs a valid access token; a stale one only fails, which is fine.
        QString unused;
        if (Network::Requests* network = requests(unused)) {
            Network::Request revoke;
            revoke.url = QUrl(apiAddress().toString() + QStringLiteral("/2/auth/token/revoke"));
            revoke.headers = {{"Authorization", "Bearer " + accessToken_.toUtf8()}};
            network->send(revoke, this, {}, [](const Network::Answer&) {});
        }
    }
    dropLink();
    store_->remove([done] {
        if (done)
            done();
    });
}

void DropboxClient::dropLink()
{
    const bool was = isLinked();
    refreshToken_.clear();
    accessToken_.clear();
    sessionOnly_ = false;
    // The store is cleared and `linkChanged(false)` emitted only when a link existed, so repeated
    // drops stay silent.
    if (was) {
        store_->remove([] {});
        emit linkChanged(false);
    }
}

// --- Requests -------------------------------------------------------------------------------

DropboxRequest* DropboxClient::start(Call call)
{
    // The client is the request's parent, and the request deletes itself after finishing.
    auto* request = new DropboxRequest(this);
    request->call_ = std::move(call);
    // Issued from the event loop, so the caller connects to `finished` first.
    QTimer::singleShot(0, request, [this, request] { send(request); });
    return request;
}

DropboxRequest* DropboxClient::listFolder(const QString& path)
{
    QJsonObject arg = pathArg(path);
    arg.insert(QStringLiteral("recursive"), false);
    return start({Call::Api, QStringLiteral("/2/files/list_folder"), arg});
}

DropboxRequest* DropboxClient::listFolderContinue(const QString& cursor)
{
    return start({Call::Api, QStringLiteral("/2/files/list_folder/continue"),
                  QJsonObject{{QStringLiteral("cursor"), cursor}}});
}

DropboxRequest* DropboxClient::createFolder(const QString& path)
{
    QJsonObject arg = pathArg(path);
    // autorename false asks the server not to choose another name when the path is taken.
    arg.insert(QStringLiteral("autorename"), false);
    return start({Call::Api, QStringLiteral("/2/files/create_folder_v2"), arg});
}

DropboxRequest* DropboxClient::deleteItem(const QString& path)
{
    return start({Call::Api, QStringLiteral("/2/files/delete_v2"), pathArg(path)});
}

DropboxRequest* DropboxClient::move(const QString& from, const QString& to)
{
    return start({Call::Api, QStringLiteral("/2/files/move_v2"),
                  QJsonObject{{QStringLiteral("from_path"), from},
                              {QStringLiteral("to_path"), to},
                              {QStringLiteral("autorename"), false}}});
}

DropboxRequest* DropboxClient::currentAccount()
{
    // A null argument is sent as the body "null".
    return start({Call::Api, QStringLiteral("/2/users/get_current_account"), QJsonValue()});
}

// Missing fields give empty strings, not an error.
DropboxAccount DropboxClient::accountFrom(const QJsonValue& payload)
{
    const QJsonObject object = payload.toObject();
    return {object.value(QStringLiteral("name"))
                .toObject()
                .value(QStringLiteral("display_name"))
                .toString(),
            object.value(QStringLiteral("email")).toString()};
}

DropboxRequest* DropboxClient::upload(const QString& localFile, const QString& remotePath)
{
    // A file that cannot be read counts as size 0 and goes as a single upload.
    const qint64 size = QFileInfo(localFile).size();
    const QJsonObject commit{{QStringLiteral("path"), remotePath},
                             {QStringLiteral("mode"), QStringLiteral("overwrite")},
                             {QStringLiteral("autorename"), false},
                             {QStringLiteral("mute"), true}};
    if (size <= sessionThreshold_) {
        DropboxRequest* request =
            start({Call::Content, QStringLiteral("/2/files/upload"), commit, localFile, 0, size});
        request->total_ = size;
        return request;
    }
    // An upload session: start with the first chunk, append the middle ones, finish with the
    // last, each at the offset the server has.
    const qint64 chunk = chunkSize_;
    // Example with size 10 and chunk 4. The start call sends bytes 0–4. After its answer, the
    // session id is taken and an append at 4 of length 4 is sent (offset 8). Next comes the finish
    // at 8 of length 2, with the offset set to 10. The answer to the finish then returns nullopt,
    // and the request ends with the finish's payload.
    DropboxRequest* request =
        start({Call::Content, QStringLiteral("/2/files/upload_session/start"),
               QJsonObject{{QStringLiteral("close"), false}}, localFile, 0, chunk});
    request->total_ = size;
    // Shared pointers, because the lambda captures by value yet must keep the session id and
    // offset between its calls.
    auto session = std::make_shared<QString>();
    auto offset = std::make_shared<qint64>(chunk);
    request->next_ = [=](const QJsonValue& answer, QString& error) -> std::optional<Call> {
        if (session->isEmpty()) {
            *session = answer.toObject().value(QStringLiteral("session_id")).toString();
            if (session->isEmpty()) {
                error = QStringLiteral("the server started no upload session");
                return std::nullopt;
            }
        } else if (*offset >= size) {
            return std::nullopt; // the finish call answered
        }
        const QJsonObject cursor{{QStringLiteral("session_id"), *session},
                                 {QStringLiteral("offset"), *offset}};
        const qint64 length = qMin(chunk, size - *offset);
        Call call{Call::Content, {}, {}, localFile, *offset, length};
        if (*offset + length >= size) {
            call.endpoint = QStringLiteral("/2/files/upload_session/finish");
            call.arg =
                QJsonObject{{QStringLiteral("cursor"), cursor}, {QStringLiteral("commit"), commit}};
            *offset = size;
        } else {
            call.endpoint = QStringLiteral("/2/files/upload_session/append_v2");
            call.arg =
                QJsonObject{{QStringLiteral("cursor"), cursor}, {QStringLiteral("close"), false}};
            *offset += length;
        }
        return call;
    };
    return request;
}

DropboxRequest* DropboxClient::download(const QString& remotePath, const QString& localFile)
{
    Call call{Call::Content, QStringLiteral("/2/files/download"), pathArg(remotePath)};
    call.downloadTo = localFile;
    return start(call);
}

void DropboxClient::send(DropboxRequest* request)
{
    if (request->isFinished())
        return;
    // The request may be finished or deleted while a token refresh is in flight, hence the guard
    // and the finished check in the callback.
    QPointer<DropboxRequest> guard(request);
    withAccess([this, guard](const DropboxResult& failure) {
        if (!guard || guard->isFinished())
            return;
        if (!failure.ok) {
            guard->finish(failure);
            return;
        }
        issue(guard);
    });
}

void DropboxClient::issue(DropboxRequest* request)
{
    const Call& call = request->call_;
    // The endpoint is appended to the host's path, whose trailing slashes `addressSetting`
    // removed.
    QUrl url = call.host == Call::Api ? apiAddress() : contentAddress();
    url.setPath(url.path() + call.endpoint);
    const QByteArray authorization = "Bearer " + accessToken_.toUtf8();
    if (call.host == Call::Content) {
        issueTransfer(request, url, authorization);
        return;
    }
    QString missing;
    Network::Requests* network = requests(missing);
    // A missing network module is answered like a failed request: status 0, no body, the module's
    // message.
    if (!network) {
        answered(request, {0, {}, missing});
        return;
    }
    Network::Request http;
    http.url = url;
    http.headers = {{"Authorization", authorization}, {"Content-Type", "application/json"}};
    http.http2 = true;
    http.body = call.arg.isObject()
                    ? QJsonDocument(call.arg.toObject()).toJson(QJsonDocument::Compact)
                    : QByteArray("null");
    http.silenceTimeoutMs = Network::module()->idleTimeout();
    // An answer of the API is small; one that keeps growing is refused, not gathered.
    http.maxBytes = kApiAnswerLimit;
    // `stop_` lets `finish` abort the send. It is cleared in the callback before `answered`, so
    // finishing does not stop a send that already completed.
    request->stop_ =
        network->send(http, request, {}, [this, request](const Network::Answer& answer) {
            if (request->isFinished())
                return;
            request->stop_ = {};
            answered(request, {answer.status, answer.body,
                               answer.cut == Network::Answer::Cut::TooLarge
                                   ? QStringLiteral("the server's answer is too large")
                                   : answer.error});
        });
}

void DropboxClient::issueTransfer(DropboxRequest* request, const QUrl& url,
                                  const QByteArray& authorization)
{
    const Call& call = request->call_;
    QString missing;
    Network::Transfers* network = transfers(missing);
    if (!network) {
        answered(request, {0, {}, missing});
        return;
    }
    // Upload reports are shifted by the piece's offset and use the whole file's size. An append at
    // offset 4 reporting 2 of 4 emits 6 of 10. Download reports keep the total they carry.
    qint64 base = 0;
    qint64 total = -1; // a download's reports carry their own total
    if (call.downloadTo.isEmpty()) {
        base = call.offset;
        total = request->total_;
    }
    // The client is the transfers' context: a file that could not be written is recorded even
    // when its request has gone.
    const QPointer<DropboxRequest> guard(request);
    const auto progress = [guard, base, total](qint64 done, qint64 expected) {
        if (guard && !guard->isFinished()) // a report still on its way after a stop
            emit guard->progress(base + done, total < 0 ? expected : total);
    };
    const QString target = call.downloadTo;
    const auto done = [this, guard, url, target](const Network::TransferOutcome& outcome) {
        if (outcome.fileError != 0)
            FileFailure::recordForFile(target, outcome.fileError);
        if (!guard || guard->isFinished())
            return;
        guard->stop_ = {};
        QString error = outcome.error;
        // A transfer without a transport error but with a status other than 200 still fails, with
        // the server's reason phrase in the message.
        if (error.isEmpty() && outcome.status != 200)
            error = QStringLiteral("Error transferring %1 - server replied: %2")
                        .arg(url.toString(), outcome.reason);
        answered(guard, {outcome.status, outcome.body, error});
    };
    // A stopped request stops its transfer; the file keeps its old content.
    if (!call.downloadTo.isEmpty()) {
        // Downloads do not send a body.
        request->stop_ = network->download(url,
                                           {{"Authorization", authorization},
                                            {"Dropbox-API-Arg", headerJson(call.arg)},
                                            {"Content-Type", "text/plain"}},
                                           call.downloadTo, this, progress, done);
    } else {
        // Sent from the file, also a piece of an upload session.
        request->stop_ =
            network->upload(url,
                            {{"Authorization", authorization},
                             {"Dropbox-API-Arg", headerJson(call.arg)},
                             {"Content-Type", "application/octet-stream"}},
                            call.uploadFile, call.offset, call.length, this, progress, done);
    }
}

void DropboxClient::answered(DropboxRequest* request, const Answer& answer)
{
    DropboxResult result;
    result.httpStatus = answer.status;
    const QJsonDocument json = QJsonDocument::fromJson(answer.body);
    // Every answer of the API is a JSON object, but a download's (the file) and an appended
    // piece's (null).
    const Call& call = request->call_;
    // An append step and a download are the only answers that may be empty or non-JSON and still
    // succeed.
    const bool objectExpected =
        call.downloadTo.isEmpty() && !call.endpoint.endsWith(QLatin1String("/append_v2"));
    QString error = answer.networkError;
    if (result.httpStatus == 200 && error.isEmpty() && objectExpected && !json.isObject())
        error = QStringLiteral("the server's answer is not a JSON object");
    if (result.httpStatus == 200 && error.isEmpty()) {
        result.ok = true;
        result.payload = json.isObject() ? QJsonValue(json.object()) : QJsonValue();
        if (request->next_) {
            // Each chained step is issued at once with a fresh retry allowance, so every step of
            // an upload session may retry once after a 401. An error set by `next_` turns the
            // result into a failure.
            if (std::optional<Call> next = request->next_(result.payload, error)) {
                request->call_ = *next;
                request->retried_ = false;
                issue(request);
                return;
            }
            if (!error.isEmpty()) {
                result.ok = false;
                result.payload = QJsonValue();
                result.networkError = error;
            }
        }
        request->finish(result);
        return;
    }
    result.networkError = error;
    // A JSON error supplies the summary. Otherwise a 4xx body supplies its first 200 bytes.
    if (json.isObject())
        result.errorSummary = json.object().value(QStringLiteral("error_summary")).toString();
    else if (result.httpStatus >= 400 && result.httpStatus < 500 && !answer.body.isEmpty())
        result.errorSummary = QString::fromUtf8(answer.body.left(200));
    if (result.httpStatus == 401) {
        if (!request->retried_ && isLinked()) {
            // The access token ran out or was revoked: fetch a fresh one and try once more.
            request->retried_ = true;
            // Clearing the access token makes `withAccess` fetch a new one before the request is
            // sent again.
            accessToken_.clear();
            send(request);
            return;
        }
        // Refused with a fresh token too: the link is gone.
        dropLink();
    }
    request->finish(result);
}

void DropboxClient::withAccess(std::function<void(const DropboxResult&)> then)
{
    // Without a link, `then` is called synchronously with a 401 and no refresh is tried.
    if (!isLinked()) {
        DropboxResult result;
        result.httpStatus = 401;
        result.networkError = QStringLiteral("no Dropbox account is linked");
        then(result);
        return;
    }
    if (!accessToken_.isEmpty() && QDateTime::currentDateTimeUtc() < accessExpiry_) {
        then({true});
        return;
    }
    // Only one refresh runs at a time. Every caller queued meanwhile gets the same result from
    // `refreshed`.
    waitingForAccess_.append(std::move(then));
    if (refreshing_)
        return;
    refreshing_ = true;
    QString missing;
    Network::Requests* network = requests(missing);
    // Without a network module, `refreshed` runs at once with the error. It resets `refreshing_`
    // and fails every queued caller.
    if (!network) {
        Network::Answer failed;
        failed.error = missing;
        refreshed(failed);
        return;
    }
    Network::Request http;
    http.url = QUrl(apiAddress().toString() + QStringLiteral("/oauth2/token"));
    http.headers = {{"Content-Type", "application/x-www-form-urlencoded"}};
    QUrlQuery form;
    form.addQueryItem(QStringLiteral("grant_type"), QStringLiteral("refresh_token"));
    form.addQueryItem(QStringLiteral("refresh_token"), refreshToken_);
    form.addQueryItem(QStringLiteral("client_id"), appKey_);
    http.body = form.toString(QUrl::FullyEncoded).toUtf8();
    network->send(http, this, {}, [this](const Network::Answer& answer) { refreshed(answer); });
}

Network::Requests* DropboxClient::requests(QString& error)
{
    // Created lazily and kept. If the module is unavailable, `error` is filled, nullptr is
    // returned, and the next call tries again.
    if (!requests_)
        if (const Network::Module* network = Network::module(&error))
            requests_ = network->requests();
    return requests_.get();
}

Network::Transfers* DropboxClient::transfers(QString& error)
{
    if (!transfers_)
        if (const Network::Module* network = Network::module(&error))
            transfers_ = network->transfers();
    return transfers_.get();
}

void DropboxClient::refreshed(const Network::Answer& reply)
{
    refreshing_ = false;
    DropboxResult result;
    result.httpStatus = reply.status;
    const QJsonObject answer = QJsonDocument::fromJson(reply.body).object();
    const QString access = answer.value(QStringLiteral("access_token")).toString();
    if (result.httpStatus == 200 && !access.isEmpty()) {
        accessToken_ = access;
        // 14400 s is assumed when the answer carries no lifetime, and the same 60 s margin is
        // taken off.
        accessExpiry_ = QDateTime::currentDateTimeUtc().addSecs(
            qMax(0, answer.value(QStringLiteral("expires_in")).toInt(14400) - 60));
        result.ok = true;
    } else {
        result.networkError = reply.error;
        result.errorSummary = answer.value(QStringLiteral("error")).toString();
        // A refresh refused with 400 or 401 is reported as 401, and the link is dropped so no
        // later request keeps trying the dead token.
        if (result.httpStatus == 400 || result.httpStatus == 401) {
            // The long-lived token was refused: the link has expired.
            result.httpStatus = 401;
            dropLink();
        }
    }
    // The queue is swapped out before the callbacks run, so a callback that asks for access again
    // starts a new queue.
    const auto waiting = std::exchange(waitingForAccess_, {});
    for (const auto& then : waiting)
        then(result);
}

#include "moc_DropboxClient.cpp"
