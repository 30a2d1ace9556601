#pragma once

#include <QProcess>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

// A server program run by the test's own user that listens on 127.0.0.1. It goes with the test
// process, even when that one is killed.
class ServerProcess {
public:
    ServerProcess() = default;
    ~ServerProcess();
    ServerProcess(const ServerProcess&) = delete;
    ServerProcess& operator=(const ServerProcess&) = delete;

    // The program's arguments for a port, its configuration written; none when that failed.
    using ArgumentsFor = std::function<std::optional<QStringList>(int port)>;

    // Starts the program on a port nothing listens on and waits until the program itself
    // listens there. The port is picked below the range the system gives out on its own (to
    // outgoing connections and to servers that ask for any port), so that nothing else takes it
    // while the program starts; when something did all the same, the program ends or never
    // listens there, and it is started again on another port.
    bool start(const QString& program, const ArgumentsFor& argumentsFor);
    int port() const { return port_; }
    QString errorText() const { return error_; }

private:
    void stop();

    QProcess process_;
    int port_ = 0;
    QString error_;
};
