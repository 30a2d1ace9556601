#pragma once

#include <QProcess>
#include <QString>
#include <QTemporaryDir>

// A system D-Bus and an avahi-daemon of the test's own: a browse finds what the test publishes,
// and nothing is announced on a real interface. The daemon runs in a network namespace of its
// own, whose only interface is a loopback with multicast (which Avahi needs), and a mount
// namespace in which its run folder (pid file, socket) is a private one: it meets neither the
// system's avahi-daemon nor another test's, and the system's interfaces and services stay as
// they are. It reaches the test through the bus socket, a file; a service it resolves has the
// address 127.0.0.1, which is the test's own loopback too.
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
    QProcess bus_;
    QProcess daemon_;
    QProcess publisher_;
    QString publishProgram_;
    QByteArray oldBusAddress_;
    QString reason_;
    QByteArray output_; // what the helper programs said, for the skip reason
};
