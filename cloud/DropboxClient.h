#pragma once

#include "DropboxRequest.h"
#include "NetworkAccess.h"

#include <QDateTime>
#include <QJsonObject>
#include <QList>
#include <QObject>
#include <QString>
#include <QUrl>

#include <functional>
#include <memory>

class DropboxTokenStore;

// The linked account as the API describes it.
struct DropboxAccount {
    QString displayName;
    QString email;
};

// Our own client of Dropbox's HTTP API v2 through the network module (Qt's network access, with
// downloads and uploads on threads of their own); without the module every request fails saying
// why. Its base addresses are settings, so tests talk to a
// local server. The link is a long-lived token kept in a `DropboxTokenStore`; short-lived access
// tokens are fetched with it when needed and are never written anywhere. Main thread only.
class DropboxClient : public QObject {
    Q_OBJECT
public:
    explicit DropboxClient(std::unique_ptr<DropboxTokenStore> store, QObject* parent = nullptr);
    ~DropboxClient() override;

    // The client of the program; null before one is made.
    static DropboxClient* shared();
    static void setShared(DropboxClient* client);

    // Reads the stored link for the app key; `ready` runs when it is known.
    void setupWithAppKey(const QString& appKey, std::function<void()> ready = {});
    QString appKey() const { return appKey_; }
    // An account is linked (the authorised client exists); no network traffic.
    bool isLinked() const { return !refreshToken_.isEmpty(); }
    // The link could not be put into the secret store and ends with this run.
    bool linkIsSessionOnly() const { return sessionOnly_; }

    // A new link from the authorisation: kept in the secret store (or for this run only).
    void setLink(const QString& refreshToken, const QString& accessToken, int expiresIn,
                 std::function<void()> stored = {});
    // Revokes the link at Dropbox (best effort) and forgets it here and in the secret store.
    void unlink(std::function<void()> done = {});

    QUrl apiAddress() const;
    QUrl contentAddress() const;
    QUrl authorizeAddress() const;

    // Requests. Each answers on the main thread through the request's `finished`.
    DropboxRequest* listFolder(const QString& path);
    DropboxRequest* listFolderContinue(const QString& cursor);
    DropboxRequest* createFolder(const QString& path);
    DropboxRequest* deleteItem(const QString& path);
    DropboxRequest* move(const QString& from, const QString& to);
    // Replaces the remote file; files above the session threshold go up in chunks.
    DropboxRequest* upload(const QString& localFile, const QString& remotePath);
    // Replaces the local file only once the whole file has arrived.
    DropboxRequest* download(const QString& remotePath, const QString& localFile);
    DropboxRequest* currentAccount();
    static DropboxAccount accountFrom(const QJsonValue& payload);

    void setUploadChunking(qint64 threshold, qint64 chunkSize);

signals:
    void linkChanged(bool linked);

private:
    using Call = DropboxRequest::Call;
    DropboxRequest* start(Call call);
    void send(DropboxRequest* request);
    // An HTTP answer, from the network access manager or a download of our own.
    struct Answer {
        int status = 0;
        QByteArray body;
        QString networkError; // empty when the transfer went well
    };
    void issue(DropboxRequest* request);
    // A download or an upload, through our own HTTP transfer.
    void issueTransfer(DropboxRequest* request, const QUrl& url, const QByteArray& authorization);
    void answered(DropboxRequest* request, const Answer& answer);
    // Runs `then` with a valid access token, fetching one first when needed.
    void withAccess(std::function<void(const DropboxResult& failure)> then);
    void refreshed(const Network::Answer& answer);
    // Made at the first request; null, with `error` set, when the network module is missing.
    Network::Requests* requests(QString& error);
    Network::Transfers* transfers(QString& error);
    void dropLink();
    void storeLink();

    std::unique_ptr<DropboxTokenStore> store_;
    std::unique_ptr<Network::Requests> requests_;
    std::unique_ptr<Network::Transfers> transfers_;
    QString appKey_;
    QString refreshToken_;
    QString accessToken_;
    QDateTime accessExpiry_;
    bool sessionOnly_ = false;
    bool refreshing_ = false;
    QList<std::function<void(const DropboxResult&)>> waitingForAccess_;
    qint64 sessionThreshold_ = 128 * 1024 * 1024;
    qint64 chunkSize_ = 32 * 1024 * 1024;
};
