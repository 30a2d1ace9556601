#pragma once

#include "FtpPeer.h"
#include "PortAnnouncingProcess.h"

#include <QString>
#include <QStringList>
#include <QTemporaryDir>

// The FTP server of ftp_test_server.py on 127.0.0.1, standing in for the companion device.
// It runs from start() until the object goes.
class FtpTestServer : public FtpPeer {
public:
    struct Options {
        QString password = QStringLiteral("Pw4Sync9x");
        // One entry per greeting line; empty for the companion's usual greeting.
        QStringList greeting;
        bool deviceLayout = false; // DeviceTree::makeDeviceLayout before it starts
        int failedLogins = 0;      // the first connections greeted with 421 and closed
        bool refuseUsers = false;  // every user name refused with 530
        int failStoresAfter = -1;  // STORs after this many answer 451 (the file arrives)
        // The first command line matching this expression is carried out, then "hang-up"
        // resets the connection in place of the answer, or "hold" answers once released.
        QString faultPattern;
        QString faultAction;
    };

    FtpTestServer();
    explicit FtpTestServer(Options options);

    // False when the server did not come up; errorText() says why.
    bool start() override;
    int port() const override { return port_; }
    // Any user name but "refused" logs in.
    QString user() const override { return QStringLiteral("Mac"); }
    QString password() const override { return options_.password; }
    // The folder the server shows as "/".
    QString root() const override;
    // Every command line received so far, in order.
    QStringList commands() const;
    void clearCommands();
    // A "hold" fault: the command has been carried out and its answer waits for release().
    bool held() const;
    void release();
    // Arms a fault at the `count`-th command line from now: "hang-up" carries it out and resets
    // the connection in place of its answer; "cut" does so too, but a STOR keeps only half of
    // the file's data.
    void faultAt(int count, const QString& action);
    QString errorText() const override { return error_; }

private:
    Options options_;
    QTemporaryDir folder_;
    PortAnnouncingProcess process_;
    int port_ = 0;
    QString error_;
};
