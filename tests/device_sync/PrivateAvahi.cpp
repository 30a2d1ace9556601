#include "PrivateAvahi.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QStandardPaths>

#include <csignal>
#include <unistd.h>

namespace {

constexpr int kMulticastFlag = 0x1000; // IFF_MULTICAST
const QString kLoopbackFlags = QStringLiteral("/sys/class/net/lo/flags");
const QString kSystemPidFile = QStringLiteral("/run/avahi-daemon/pid");

int loopbackFlags()
{
    QFile file(kLoopbackFlags);
    if (!file.open(QIODevice::ReadOnly))
        return -1;
    bool ok = false;
    const int flags = file.readAll().trimmed().toInt(&ok, 16);
    return ok ? flags : -1;
}

bool setLoopbackMulticast(bool on)
{
    return QProcess::execute(QStringLiteral("ip"),
                             {QStringLiteral("link"), QStringLiteral("set"), QStringLiteral("lo"),
                              QStringLiteral("multicast"),
                              on ? QStringLiteral("on") : QStringLiteral("off")}) == 0;
}

bool systemDaemonRuns()
{
    QFile file(kSystemPidFile);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    const pid_t pid = file.readAll().trimmed().toInt();
    return pid > 0 && ::kill(pid, 0) == 0;
}

void endProcess(QProcess& process)
{
    if (process.state() == QProcess::NotRunning)
        return;
    process.terminate();
    if (!process.waitForFinished(5000)) {
        process.kill();
        process.waitForFinished(3000);
    }
}

} // namespace

PrivateAvahi::PrivateAvahi() = default;

PrivateAvahi::~PrivateAvahi()
{
    endProcess(publisher_);
    endProcess(daemon_);
    endProcess(bus_);
    if (multicastSwitchedOn_)
        setLoopbackMulticast(false);
    if (oldBusAddress_.isNull())
        qunsetenv("DBUS_SYSTEM_BUS_ADDRESS");
    else
        qputenv("DBUS_SYSTEM_BUS_ADDRESS", oldBusAddress_);
}

bool PrivateAvahi::fail(const QString& reason)
{
    reason_ = reason;
    return false;
}

bool PrivateAvahi::waitForLine(QProcess& process, const QByteArray& marker, QByteArray* found)
{
    QDeadlineTimer deadline(15000);
    while (!deadline.hasExpired()) {
        while (process.canReadLine()) {
            const QByteArray line = process.readLine();
            output_ += line;
            if (line.contains(marker)) {
                if (found)
                    *found = line.trimmed();
                return true;
            }
        }
        if (process.state() == QProcess::NotRunning)
            return false;
        process.waitForReadyRead(int(qMin<qint64>(deadline.remainingTime(), 500)));
    }
    return false;
}

bool PrivateAvahi::start()
{
    for (const char* tool : {"dbus-daemon", "avahi-daemon", "avahi-publish", "ip"})
        if (QStandardPaths::findExecutable(QString::fromLatin1(tool)).isEmpty() &&
            QStandardPaths::findExecutable(QString::fromLatin1(tool), {"/usr/sbin", "/sbin"})
                .isEmpty())
            return fail(QStringLiteral("%1 is not installed").arg(QLatin1String(tool)));
    if (::geteuid() != 0)
        return fail(QStringLiteral("avahi-daemon needs root for the mDNS port and its pid file"));
    if (!folder_.isValid())
        return fail(QStringLiteral("no temporary folder"));
    // One daemon per machine: the lock is shared by every test process, whatever its TMPDIR.
    lock_ = std::make_unique<QLockFile>(QStringLiteral("/tmp/cardexo-avahi.lock"));
    if (!lock_->tryLock(60000))
        return fail(QStringLiteral("another test's avahi-daemon is running"));
    if (systemDaemonRuns())
        return fail(QStringLiteral("the system's avahi-daemon is running"));
    const int flags = loopbackFlags();
    if (flags < 0)
        return fail(QStringLiteral("the loopback interface's flags cannot be read"));
    if (!(flags & kMulticastFlag)) {
        if (!setLoopbackMulticast(true))
            return fail(QStringLiteral("multicast cannot be switched on for the loopback "
                                       "interface"));
        multicastSwitchedOn_ = true;
    }

    const QString socket = folder_.filePath(QStringLiteral("system_bus"));
    QFile busConfig(folder_.filePath(QStringLiteral("bus.conf")));
    if (!busConfig.open(QIODevice::WriteOnly))
        return fail(QStringLiteral("cannot write the bus configuration"));
    busConfig.write(QStringLiteral(R"(<!DOCTYPE busconfig PUBLIC
 "-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN"
 "http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd">
<busconfig>
  <type>system</type>
  <listen>unix:path=%1</listen>
  <auth>EXTERNAL</auth>
  <policy context="default">
    <allow user="*"/>
    <allow own="*"/>
    <allow send_destination="*" eavesdrop="true"/>
    <allow eavesdrop="true"/>
  </policy>
</busconfig>
)")
                        .arg(socket)
                        .toUtf8());
    busConfig.close();
    bus_.start(QStringLiteral("dbus-daemon"),
               {QStringLiteral("--config-file=") + busConfig.fileName(), QStringLiteral("--nofork"),
                QStringLiteral("--print-address")});
    QByteArray address;
    if (!bus_.waitForStarted() || !waitForLine(bus_, "unix:", &address))
        return fail(QStringLiteral("the private D-Bus did not start"));
    oldBusAddress_ = qgetenv("DBUS_SYSTEM_BUS_ADDRESS");
    qputenv("DBUS_SYSTEM_BUS_ADDRESS", address);

    QFile daemonConfig(folder_.filePath(QStringLiteral("avahi-daemon.conf")));
    if (!daemonConfig.open(QIODevice::WriteOnly))
        return fail(QStringLiteral("cannot write the daemon's configuration"));
    daemonConfig.write("[server]\nuse-ipv4=yes\nuse-ipv6=no\nallow-interfaces=lo\n"
                       "enable-dbus=yes\n[wide-area]\nenable-wide-area=no\n"
                       "[publish]\npublish-hinfo=no\npublish-workstation=no\n");
    daemonConfig.close();
    daemon_.setProcessChannelMode(QProcess::MergedChannels);
    daemon_.start(QStringLiteral("avahi-daemon"),
                  {QStringLiteral("--file=") + daemonConfig.fileName(),
                   QStringLiteral("--no-drop-root"), QStringLiteral("--no-chroot"),
                   QStringLiteral("--no-rlimits"), QStringLiteral("--no-proc-title")});
    if (!daemon_.waitForStarted() || !waitForLine(daemon_, "Server startup complete"))
        return fail(QStringLiteral("avahi-daemon did not start: ") +
                    QString::fromLocal8Bit(output_ + daemon_.readAll()));
    return true;
}

bool PrivateAvahi::publish(const QString& name, const QString& type, int port)
{
    publisher_.setProcessChannelMode(QProcess::MergedChannels);
    publisher_.start(QStringLiteral("avahi-publish"),
                     {QStringLiteral("-s"), name, type, QString::number(port)});
    return publisher_.waitForStarted() && waitForLine(publisher_, "Established under name");
}

void PrivateAvahi::unpublish()
{
    endProcess(publisher_);
}
