#pragma once

#include <QByteArray>
#include <QString>

#include <optional>

// Receives every result of an FtpClient, always on the main thread. The integer results are 1
// for success and 0 for failure.
class FtpClientDelegate {
public:
    virtual ~FtpClientDelegate() = default;

    virtual void ftpDidConnect() = 0;
    virtual void ftpErrorConnect() = 0;
    virtual void ftpConnectRefused() = 0;
    virtual void ftpDidDisconnect() = 0;
    // The working folder, or nothing.
    virtual void ftpPwd(const std::optional<QString>& folder) = 0;
    // The raw listing (lines ending in LF), or nothing; FtpClient::parseList turns it into
    // entries.
    virtual void ftpDirList(const std::optional<QByteArray>& listing) = 0;
    virtual void ftpDirMade(int result) = 0;
    virtual void ftpDirRemoved(int result) = 0;
    virtual void ftpFileRemoved(int result) = 0;
    virtual void ftpDirRenamed(int result) = 0;
    virtual void ftpFileGot(int result) = 0;
    virtual void ftpFileSent(int result) = 0;
};
