#pragma once

#include "FtpPeer.h"
#include "ServerProcess.h"

#include <QTemporaryDir>

// Debian's vsftpd on 127.0.0.1, run by the test's own user (no root set-up): anonymous
// logins with any password, writable, no chroot, so PWD names the real folder. Strict: MKD makes
// no missing parents and RMD removes only empty folders.
class VsftpdServer : public FtpPeer {
public:
    static bool installed();

    bool start() override;
    int port() const override { return port_; }
    QString root() const override;
    QString user() const override { return QStringLiteral("anonymous"); }
    QString password() const override { return QStringLiteral("Pw4Sync9x"); }
    QString errorText() const override { return error_; }

private:
    QTemporaryDir folder_;
    ServerProcess process_;
    int port_ = 0;
    QString error_;
};
