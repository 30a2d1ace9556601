#pragma once

#include "FtpPeer.h"
#include "ServerProcess.h"

#include <QTemporaryDir>

// Debian's proftpd (unpacked by scripts/setup-deps.sh beside vsftpd, whose package conflicts
// with it) on 127.0.0.1, run by the test's own user. One user, whose name and password the test
// chooses, logs in to the folder root(); no chroot, so PWD names the real folder. Strict like
// vsftpd: MKD makes no missing parents and RMD removes only empty folders.
class ProftpdServer : public FtpPeer {
public:
    static bool installed();

    explicit ProftpdServer(QString user = QStringLiteral("Mac"),
                           QString password = QStringLiteral("Pw4Sync9x"));

    bool start() override;
    int port() const override { return port_; }
    QString root() const override;
    QString user() const override { return user_; }
    QString password() const override { return password_; }
    QString errorText() const override { return error_; }

private:
    bool writeFile(const QString& name, const QByteArray& bytes, bool privateFile);

    QString user_;
    QString password_;
    QTemporaryDir folder_;
    ServerProcess process_;
    int port_ = 0;
    QString error_;
};
