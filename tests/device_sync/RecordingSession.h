#pragma once

#include "FtpSession.h"
#include "StopSignal.h"

#include <QStringList>

#include <memory>
#include <optional>

// An FtpSession that keeps every result as a short text ("connected", "dirMade 1", "dirMade 0",
// "dirMade stopped", ...), so tests read as the exchange they drive.
class RecordingSession {
public:
    RecordingSession();

    QStringList events;
    std::optional<QString> folder;
    std::optional<QByteArray> listing;
    FtpResult last; // the result of the last call

    // Starts a new session with these time-outs (the connection goes).
    void setTimeouts(const FtpTimeouts& timeouts);
    void setLimits(const FtpLimits& limits) { session_->setLimits(limits); }
    // From any thread: every wait of the session ends now, and every later step fails.
    void stop() { stop_.request(); }

    void connectTo(const QString& ip, int port, const QString& user);
    void connectTo(const QString& ip, int port, const QString& user, const QString& passwd);
    void getPwd();
    void listDir(const QString& path);
    void makeDirectoryName(const QString& name, const QString& atPath);
    void removeDirectory(const QString& path);
    void removeFile(const QString& path);
    void renameDirectory(const QString& from, const QString& to);
    void downloadRemoteFilePath(const QString& remotePath, const QString& saveToPath);
    void uploadLocalFilePath(const QString& localPath, const QString& atPath);
    void disconnect();

    bool connected() const { return session_->connected(); }
    FtpSession& session() { return *session_; }
    bool supportsTemplates() const { return session_->supportsTemplates(); }

    // The next result not yet taken ("" when there is none).
    QString next();

private:
    void record(const QString& what, const FtpResult& result);
    void recordConnect(const FtpResult& result);
    StopSignal stop_;
    std::unique_ptr<FtpSession> session_;
    int taken_ = 0;
};
