#pragma once

#include <QString>

#include <functional>

class QObject;

// The Dropbox account as the preferences link and unlink it. The cloud subsystem provides it
// (ShellServices::dropboxAccountLink); without it the preferences cannot link an account.
class DropboxAccountLink {
public:
    // How an authorisation in the browser ended; None: the redirect carried no result.
    enum class AuthResult { None, Success, Cancel, Error };

    virtual ~DropboxAccountLink() = default;

    virtual bool isLinked() const = 0;
    // The linked account's e-mail address (empty without one), handed to `done` on the main
    // thread unless `context` is gone.
    virtual void fetchAccountEmail(QObject* context,
                                   std::function<void(const QString& email)> done) = 0;
    // Starts the authorisation in the browser; `done` runs on the main thread when its redirect
    // arrives, with the error's text for AuthResult::Error, and for AuthResult::Success a line
    // to show when the link lasts for this run only.
    virtual void link(QObject* context,
                      std::function<void(AuthResult result, const QString& errorText)> done) = 0;
    // Forgets the account and its tokens.
    virtual void unlink() = 0;
};
