#pragma once

#include <QProcess>
#include <QString>
#include <QStringList>

// A server program run by the test's own user that listens on 127.0.0.1. It goes with the test
// process, even when that one is killed.
class ServerProcess {
public:
    ServerProcess() = default;
    ~ServerProcess();
    ServerProcess(const ServerProcess&) = delete;
    ServerProcess& operator=(const ServerProcess&) = delete;

    // A port nothing listens on at the moment; 0 when none could be found.
    static int freePort();
    // Starts the program and waits until it accepts connections on `port`.
    bool start(const QString& program, const QStringList& arguments, int port);
    QString errorText() const { return error_; }

private:
    QProcess process_;
    QString error_;
};
