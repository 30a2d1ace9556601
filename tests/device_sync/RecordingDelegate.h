#pragma once

#include "FtpClientDelegate.h"

#include <QStringList>

#include <optional>

// Keeps every result an FtpClient reports, as short texts ("connected", "dirMade 1", ...), and
// whether each arrived on the main thread.
class RecordingDelegate : public FtpClientDelegate {
public:
    QStringList events;
    std::optional<QString> folder;
    std::optional<QByteArray> listing;
    bool allOnMainThread = true;

    // Runs the event loop until `count` results have arrived in all, or `timeoutMs` passes.
    bool waitForEvents(int count, int timeoutMs = 10000);
    // Waits for one more result and answers it ("" on time-out).
    QString next(int timeoutMs = 10000);

    void ftpDidConnect() override;
    void ftpErrorConnect() override;
    void ftpConnectRefused() override;
    void ftpDidDisconnect() override;
    void ftpPwd(const std::optional<QString>& folder) override;
    void ftpDirList(const std::optional<QByteArray>& listing) override;
    void ftpDirMade(int result) override;
    void ftpDirRemoved(int result) override;
    void ftpFileRemoved(int result) override;
    void ftpDirRenamed(int result) override;
    void ftpFileGot(int result) override;
    void ftpFileSent(int result) override;

private:
    void record(const QString& event);
    int taken_ = 0;
};
