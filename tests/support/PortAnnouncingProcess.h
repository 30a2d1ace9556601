#pragma once

#include <QProcess>
#include <QString>
#include <QStringList>

// A test server program that listens on 127.0.0.1 and prints "PORT <n>" once it does. It ends
// when its input closes, which this object does when it goes (killing it if it lingers).
class PortAnnouncingProcess {
public:
    PortAnnouncingProcess() = default;
    ~PortAnnouncingProcess();
    PortAnnouncingProcess(const PortAnnouncingProcess&) = delete;
    PortAnnouncingProcess& operator=(const PortAnnouncingProcess&) = delete;

    // Starts it and answers its port; 0 on failure, errorText() then says why (`what` names
    // the server in that text).
    int start(const QString& program, const QStringList& arguments, const QString& what);
    QString errorText() const { return error_; }

private:
    QProcess process_;
    QString error_;
};
