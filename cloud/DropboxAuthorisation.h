#pragma once

#include <QObject>
#include <QPointer>
#include <QString>
#include <QUrl>

#include <functional>
#include <memory>

class DropboxClient;
class LocalConnection;
class LocalListener;
namespace Network {
class Requests;
}

// Links a Dropbox account: OAuth 2 authorisation code with PKCE. The browser opens the
// authorisation page; its redirect comes back to a listener on 127.0.0.1 that takes the code
// (checking the state it sent), and the code and verifier are exchanged for the tokens, which
// the client keeps in the secret store.
class DropboxAuthorisation : public QObject {
    Q_OBJECT
public:
    explicit DropboxAuthorisation(DropboxClient* client, QObject* parent = nullptr);
    ~DropboxAuthorisation() override;

    // Opens the browser on the authorisation page; false (with `finished`) when it cannot.
    bool start();
    void cancel();
    QUrl authorisationUrl() const { return url_; }

    // How the page is opened; tests answer it without a browser.
    static void setBrowser(std::function<bool(const QUrl&)> open);

signals:
    // Exactly once: linked, or why not.
    void finished(bool linked, const QString& message);

private:
    void readRedirect(LocalConnection* socket);
    void exchange(const QString& code);
    void end(bool linked, const QString& message);

    QPointer<DropboxClient> client_;
    LocalListener* listener_;
    std::unique_ptr<Network::Requests> network_;
    QString verifier_;
    QString state_;
    QString redirectUri_;
    QUrl url_;
    bool ended_ = false;
};
