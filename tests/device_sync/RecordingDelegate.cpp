/*
 * Each callback becomes a short text appended to events through record(). record() also clears
 * allOnMainThread once any callback arrives off the main thread. folder and listing keep the last
 * values reported. next() hands results out in arrival order, using taken_ as a cursor.
 */
#include "RecordingDelegate.h"

#include "MainThread.h"
#include "TestSupport.h"

bool RecordingDelegate::waitForEvents(int count, int timeoutMs)
{
    return testsupport::waitUntil([&] { return events.size() >= count; }, timeoutMs);
}

QString RecordingDelegate::next(int timeoutMs)
{
    // On time-out taken_ stays put, so a result that arrives late is still returned by the next
    // call.
    if (!waitForEvents(taken_ + 1, timeoutMs))
        return {};
    return events.at(taken_++);
}

void RecordingDelegate::record(const QString& event)
{
    // Once false it stays false, so a single off-thread callback is enough to fail the check.
    allOnMainThread = allOnMainThread && MainThread::isCurrent();
    events << event;
}

void RecordingDelegate::ftpDidConnect()
{
    record(QStringLiteral("connected"));
}

void RecordingDelegate::ftpErrorConnect()
{
    record(QStringLiteral("connectError"));
}

void RecordingDelegate::ftpConnectRefused()
{
    record(QStringLiteral("connectRefused"));
}

void RecordingDelegate::ftpDidDisconnect()
{
    record(QStringLiteral("disconnected"));
}

void RecordingDelegate::ftpPwd(const std::optional<QString>& value)
{
    folder = value;
    record(QStringLiteral("pwd"));
}

void RecordingDelegate::ftpDirList(const std::optional<QByteArray>& value)
{
    listing = value;
    // A missing listing is recorded as "list none", and listing is cleared to nullopt.
    record(value ? QStringLiteral("list") : QStringLiteral("list none"));
}

void RecordingDelegate::ftpDirMade(int result)
{
    record(QStringLiteral("dirMade %1").arg(result));
}

void RecordingDelegate::ftpDirRemoved(int result)
{
    record(QStringLiteral("dirRemoved %1").arg(result));
}

void RecordingDelegate::ftpFileRemoved(int result)
{
    record(QStringLiteral("fileRemoved %1").arg(result));
}

void RecordingDelegate::ftpDirRenamed(int result)
{
    record(QStringLiteral("dirRenamed %1").arg(result));
}

void RecordingDelegate::ftpFileGot(int result)
{
    record(QStringLiteral("fileGot %1").arg(result));
}

void RecordingDelegate::ftpFileSent(int result)
{
    record(QStringLiteral("fileSent %1").arg(result));
}
