#pragma once

#include <QProcess>
#include <QString>
#include <QTemporaryDir>

// Debian's vsftpd on 127.0.0.1, run by the test's own user (no root set-up): anonymous
// logins with any password, writable, no chroot, so PWD names the real folder.
class VsftpdServer {
public:
    static bool installed();

    VsftpdServer() = default;
    ~VsftpdServer();

    bool start();
    int port() const { return port_; }
    // The folder the anonymous user starts in.
    QString root() const;
    QString errorText() const { return error_; }

private:
    QTemporaryDir folder_;
    QProcess process_;
    int port_ = 0;
    QString error_;
};
