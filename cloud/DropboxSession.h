#pragma once

#include "DropboxTypes.h"

#include <QObject>
#include <QString>

#include <functional>

class DropboxSteps;
struct DropboxAccount;

// The linked account: whether there is one, who it is, and what runs when Dropbox refuses it.
class DropboxSession {
public:
    explicit DropboxSession(DropboxSteps& steps) : steps_(steps) {}
    DropboxSession(const DropboxSession&) = delete;
    DropboxSession& operator=(const DropboxSession&) = delete;

    // An account is linked; no network traffic.
    static bool isLinked();
    // Runs when a request was refused with HTTP 401 (the widgets set it to the account alert).
    static void setAccountCheck(std::function<void()> check);

    // Fetches the linked account; `done` runs on success only, on the main thread, while
    // `context` lives.
    void userInfoWithCompletionHandler(QObject* context,
                                       std::function<void(const DropboxAccount&)> done);
    QString userName() const { return userName_; }

private:
    DropboxSteps& steps_;
    QString userName_;
};
