#pragma once

#include <QProcess>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

// The FTP server of ftp_test_server.py on 127.0.0.1, standing in for the companion device.
// It runs from start() until the object goes.
class FtpTestServer {
public:
    struct Options {
        QString password = QStringLiteral("Pw4Sync9x");
        // One entry per greeting line; empty for the companion's usual greeting.
        QStringList greeting;
        bool deviceLayout = false;
    };

    FtpTestServer();
    explicit FtpTestServer(Options options);
    ~FtpTestServer();

    // False when the server did not come up; errorText() says why.
    bool start();
    int port() const { return port_; }
    QString password() const { return options_.password; }
    // The folder the server shows as "/".
    QString root() const;
    // Every command line received so far, in order.
    QStringList commands() const;
    void clearCommands();
    QString errorText() const { return error_; }

private:
    Options options_;
    QTemporaryDir folder_;
    QProcess process_;
    int port_ = 0;
    QString error_;
};
