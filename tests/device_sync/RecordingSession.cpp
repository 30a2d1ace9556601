/*
 * Drives an FtpSession step by step. Each call runs synchronously, stores its result in last and
 * appends an outcome text to events. Nothing is waited for, so next() returns an empty string once
 * every event has been taken. Every session built here shares stop_, so stop() also reaches a
 * session that setTimeouts replaced.
 */
#include "RecordingSession.h"

// stop_ is declared before session_, so it exists when the session is built from it and is
// destroyed after it.
RecordingSession::RecordingSession() : session_(std::make_unique<FtpSession>(stop_)) {}

void RecordingSession::setTimeouts(const FtpTimeouts& timeouts)
{
    // Destroys the old session and its connection. Limits given earlier through setLimits went to
    // that old session.
    session_ = std::make_unique<FtpSession>(stop_, timeouts);
}

QString RecordingSession::next()
{
    return taken_ < events.size() ? events.at(taken_++) : QString();
}

void RecordingSession::record(const QString& what, const FtpResult& result)
{
    last = result;
    // Stopped is tested before ok(), so a stopped step reads, for example, "dirMade stopped"
    // rather than "dirMade 0".
    const QString outcome = result == FtpResult::Stopped ? QStringLiteral("stopped")
                            : result.ok()                ? QStringLiteral("1")
                                                         : QStringLiteral("0");
    events << what + QLatin1Char(' ') + outcome;
}

void RecordingSession::recordConnect(const FtpResult& result)
{
    last = result;
    // Success is checked first, then Refused, then Stopped; any other failure reads
    // "connectError".
    events << (result.ok()                    ? QStringLiteral("connected")
               : result == FtpResult::Refused ? QStringLiteral("connectRefused")
               : result == FtpResult::Stopped ? QStringLiteral("connectStopped")
                                              : QStringLiteral("connectError"));
}

void RecordingSession::connectTo(const QString& ip, int port, const QString& user)
{
    recordConnect(session_->connectTo(ip, port, user));
}

void RecordingSession::connectTo(const QString& ip, int port, const QString& user,
                                 const QString& passwd)
{
    recordConnect(session_->connectTo(ip, port, user, passwd));
}

void RecordingSession::getPwd()
{
    const FtpReply<QString> reply = session_->workingFolder();
    last = reply;
    // A failed reply clears folder, so a stale folder from an earlier call is never read as this
    // one's.
    folder = reply.ok() ? std::optional<QString>(reply.value) : std::nullopt;
    events << QStringLiteral("pwd");
}

void RecordingSession::listDir(const QString& path)
{
    const FtpReply<QByteArray> reply = session_->listing(path);
    last = reply;
    listing = reply.ok() ? std::optional<QByteArray>(reply.value) : std::nullopt;
    events << (listing ? QStringLiteral("list") : QStringLiteral("list none"));
}

void RecordingSession::makeDirectoryName(const QString& name, const QString& atPath)
{
    record(QStringLiteral("dirMade"), session_->makeDirectory(name, atPath));
}

void RecordingSession::removeDirectory(const QString& path)
{
    record(QStringLiteral("dirRemoved"), session_->removeDirectory(path));
}

void RecordingSession::removeFile(const QString& path)
{
    record(QStringLiteral("fileRemoved"), session_->removeFile(path));
}

void RecordingSession::renameDirectory(const QString& from, const QString& to)
{
    record(QStringLiteral("dirRenamed"), session_->rename(from, to));
}

void RecordingSession::downloadRemoteFilePath(const QString& remotePath, const QString& saveToPath)
{
    record(QStringLiteral("fileGot"), session_->download(remotePath, saveToPath));
}

void RecordingSession::uploadLocalFilePath(const QString& localPath, const QString& atPath)
{
    record(QStringLiteral("fileSent"), session_->upload(localPath, atPath));
}

void RecordingSession::disconnect()
{
    session_->quit();
    // "disconnected" is recorded whatever quit() does.
    events << QStringLiteral("disconnected");
}
