#pragma once

#include "DropboxAccountLink.h"

#include <QPointer>

class DropboxAuthorisation;
class DropboxClient;

// The preferences' Dropbox pane on our client: the link through the browser, the account's
// e-mail address, and the unlink.
class DropboxAccountLinker : public DropboxAccountLink {
public:
    // `client` is looked up at each call: the program makes its client lazily.
    explicit DropboxAccountLinker(std::function<DropboxClient*()> client);
    ~DropboxAccountLinker() override;

    bool isLinked() const override;
    void fetchAccountEmail(QObject* context,
                           std::function<void(const QString& email)> done) override;
    void link(QObject* context,
              std::function<void(AuthResult result, const QString& errorText)> done) override;
    void unlink() override;

private:
    std::function<DropboxClient*()> client_;
    QPointer<DropboxAuthorisation> authorisation_;
};
