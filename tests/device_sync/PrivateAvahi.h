#pragma once

#include <QLockFile>
#include <QProcess>
#include <QString>
#include <QTemporaryDir>

#include <memory>

// A system D-Bus and an avahi-daemon of the test's own, restricted to the loopback interface:
// a browse finds what the test publishes, and nothing is announced on a real interface. The
// daemon's pid file is the system's one, so one such daemon runs at a time (a lock file) and
// none while the system's own runs. Loopback lacks multicast, which Avahi needs: it is switched
// on for the test and off again afterwards.
class PrivateAvahi {
public:
    PrivateAvahi();
    ~PrivateAvahi();

    // False when it cannot run here; skipReason() says why.
    bool start();
    QString skipReason() const { return reason_; }

    // Publishes a service on loopback until this object goes or unpublish() is called.
    bool publish(const QString& name, const QString& type, int port);
    void unpublish();

private:
    bool fail(const QString& reason);
    bool waitForLine(QProcess& process, const QByteArray& marker, QByteArray* line = nullptr);

    QTemporaryDir folder_;
    std::unique_ptr<QLockFile> lock_;
    QProcess bus_;
    QProcess daemon_;
    QProcess publisher_;
    QByteArray oldBusAddress_;
    bool multicastSwitchedOn_ = false;
    QString reason_;
    QByteArray output_; // what the helper programs said, for the skip reason
};
