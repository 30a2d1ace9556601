#pragma once

#include "FtpClientDelegate.h"
#include "NetBuf.h"
#include "RemoteDirEntry.h"

#include <QList>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

class StopSignal;

// The client for the companion device's FTP server (passive mode only). Each operation runs its
// network work on a thread of its own and reports its single result to the delegate on the main
// thread. Operations are called one at a time on the main thread: the caller starts the next one
// only after the previous one has reported. connectTo may also be called from another thread.
class FtpClient {
public:
    static constexpr int kMaxLoginFieldLength = 57;

    explicit FtpClient(FtpClientDelegate* delegate = nullptr);
    ~FtpClient();
    FtpClient(const FtpClient&) = delete;
    FtpClient& operator=(const FtpClient&) = delete;

    // Not owned.
    void setDelegate(FtpClientDelegate* delegate) { delegate_ = delegate; }
    // Applies to connections made afterwards.
    void setTimeouts(const FtpTimeouts& timeouts) { timeouts_ = timeouts; }

    // Connects and logs in; the password is read from the settings at login.
    void connectTo(const QString& ip, int port, const QString& user);
    void connectTo(const QString& ip, int port, const QString& user, const QString& passwd);
    void getPwd();
    void listDir(const QString& path);
    void makeDirectoryName(const QString& name, const QString& atPath);
    void removeDirectory(const QString& path);
    void removeFile(const QString& path);
    // Moves files as well as folders.
    void renameDirectory(const QString& from, const QString& to);
    void downloadRemoteFilePath(const QString& remotePath, const QString& saveToPath);
    void uploadLocalFilePath(const QString& localPath, const QString& atPath);
    // Ends the running operation without its result, sends QUIT and reports ftpDidDisconnect.
    void disconnect();
    // Drops the running operation's result and disconnects; does nothing when none runs.
    void abort();

    bool connected() const { return connection_ != nullptr; }
    bool supportsTemplates() const { return supportsTemplates_; }

    // Turns a listing from ftpDirList into entries; nothing for no listing or a cut-off one.
    // `path` is not used.
    static std::optional<QList<RemoteDirEntry>> parseList(const std::optional<QByteArray>& listing,
                                                          const QString& path = {});

private:
    struct OperationState;
    struct Operation;
    struct Outcome;
    // Runs on the operation thread with the control connection (none when not connected).
    using Work = std::function<Outcome(NetBuf*, const StopSignal&)>;

    void start(Work work, bool needsConnection = true);
    void failAtOnce(const Work& work);
    void startFlagged(void (FtpClientDelegate::*callback)(int),
                      std::function<bool(NetBuf*, const StopSignal&)> exchange);
    void finish(const std::shared_ptr<OperationState>& state, const Outcome& outcome);
    bool operationRunning() const;
    void releaseOperation();
    void startConnect(const QString& ip, int port, const QString& user,
                      const std::optional<QString>& passwd);
    void startLogin();
    void quit();
    void report(void (FtpClientDelegate::*callback)(int), bool success);

    FtpClientDelegate* delegate_ = nullptr;
    std::shared_ptr<NetBuf> connection_;
    bool abort_ = false;
    std::unique_ptr<Operation> operation_;
    std::unique_ptr<Operation> quitOperation_; // not an operation: never waited for by others
    bool quitting_ = false;
    QString ip_;
    QString name_;
    std::optional<QString> passwd_; // nothing: the sync password
    int port_ = 0;
    bool supportsTemplates_ = false;
    FtpTimeouts timeouts_;
    // Results posted to the main thread check this before touching the client.
    std::shared_ptr<int> alive_ = std::make_shared<int>(0);
};
