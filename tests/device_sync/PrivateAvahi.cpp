/*
 * Gives a test its own system D-Bus and its own avahi-daemon, and can run an avahi-publish process
 * against them. All three run as QProcess children owned by the object. start() must succeed
 * before publish(). It checks the needed tools, writes both configurations into the temporary
 * folder and starts dbus-daemon. It then exports the bus address that dbus-daemon prints, and
 * launches the daemon through unshare, waiting for its startup line. Everything the helpers print
 * collects in output_ for the failure reason. The destructor ends the children and puts the
 * environment variable back.
 */
#include "PrivateAvahi.h"
#include "TestSupport.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>

#include <unistd.h>

namespace {

// Searches PATH first, then /usr/sbin and /sbin, where tools such as ip often sit outside a normal
// user's PATH. The result is empty when neither search finds the program.
QString findProgram(const char* name)
{
    const QString program = QString::fromLatin1(name);
    QString found = QStandardPaths::findExecutable(program);
    if (found.isEmpty())
        found = QStandardPaths::findExecutable(program, {"/usr/sbin", "/sbin"});
    return found;
}

// The system's daemon, or else the one `scripts/setup-deps.sh --tests` unpacked.
// The system's program, else the one the tests' set-up unpacked.
QString avahiProgram(const char* name, const QString& unpacked)
{
    const QString system = findProgram(name);
    if (!system.isEmpty())
        return system;
    // The unpacked copy counts only if it is an executable file. An empty result makes start()
    // fail with a skip reason.
    return QFileInfo(unpacked).isExecutable() ? unpacked : QString();
}

// Does nothing for a process that is not running, so unpublish() followed by the destructor stops
// the publisher only once. It sends a terminate request first and escalates to kill only when the
// child has not ended within the scaled five seconds.
void endProcess(QProcess& process)
{
    if (process.state() == QProcess::NotRunning)
        return;
    process.terminate();
    if (!process.waitForFinished(testsupport::scaled(5000))) {
        process.kill();
        process.waitForFinished(testsupport::scaled(3000));
    }
}

} // namespace

PrivateAvahi::PrivateAvahi() = default;

PrivateAvahi::~PrivateAvahi()
{
    // Ends the processes from the last started to the first, so each client goes before the bus it
    // talks to.
    endProcess(publisher_);
    endProcess(daemon_);
    endProcess(bus_);
    // qgetenv gives a null array when the variable was absent. In that case it is removed rather
    // than left set to an empty value.
    if (oldBusAddress_.isNull())
        qunsetenv("DBUS_SYSTEM_BUS_ADDRESS");
    else
        qputenv("DBUS_SYSTEM_BUS_ADDRESS", oldBusAddress_);
}

// Keeps the reason for skipReason() and returns false, so every failing step in start() can end
// with return fail(...).
bool PrivateAvahi::fail(const QString& reason)
{
    reason_ = reason;
    return false;
}

// Reads whole lines until one contains the marker, appending every line to output_. It gives up
// when the process ends or the scaled fifteen seconds pass. When found is given, it gets the
// matching line without its newline.
bool PrivateAvahi::waitForLine(QProcess& process, const QByteArray& marker, QByteArray* found)
{
    QDeadlineTimer deadline(testsupport::scaled(15000));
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
        // Checked only after the buffered lines are drained, so a marker printed just before the
        // process exited still counts.
        if (process.state() == QProcess::NotRunning)
            return false;
        // Waits at most 500 ms per round, so a process that exits without new output is noticed
        // within half a second.
        process.waitForReadyRead(int(qMin<qint64>(deadline.remainingTime(), 500)));
    }
    return false;
}

bool PrivateAvahi::start()
{
    // Checks every outside tool up front, so a missing one gives a clear skip reason instead of a
    // failure halfway through.
    for (const char* tool : {"dbus-daemon", "unshare", "ip", "mount"})
        if (findProgram(tool).isEmpty())
            return fail(QStringLiteral("%1 is not installed").arg(QLatin1String(tool)));
    const QString daemonProgram =
        avahiProgram("avahi-daemon", QStringLiteral(CARDEXO_AVAHI_DAEMON));
    publishProgram_ = avahiProgram("avahi-publish", QStringLiteral(CARDEXO_AVAHI_PUBLISH));
    for (const QString& program : {daemonProgram, publishProgram_})
        if (program.isEmpty())
            return fail(QStringLiteral("avahi-daemon or avahi-publish is not installed "
                                       "(scripts/setup-deps.sh --tests unpacks them)"));
    if (!folder_.isValid())
        return fail(QStringLiteral("no temporary folder"));

    const QString socket = folder_.filePath(QStringLiteral("system_bus"));
    QFile busConfig(folder_.filePath(QStringLiteral("bus.conf")));
    if (!busConfig.open(QIODevice::WriteOnly))
        return fail(QStringLiteral("cannot write the bus configuration"));
    // Writes a system-type bus that listens only on the socket in the temporary folder and lets
    // any user own any name and send anything. This lets avahi-daemon claim its name without the
    // system's policy files.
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
    // --nofork keeps dbus-daemon as this child, so endProcess can end it. --print-address makes it
    // print the unix: address that waitForLine captures.
    bus_.start(QStringLiteral("dbus-daemon"),
               {QStringLiteral("--config-file=") + busConfig.fileName(), QStringLiteral("--nofork"),
                QStringLiteral("--print-address")});
    QByteArray address;
    if (!bus_.waitForStarted() || !waitForLine(bus_, "unix:", &address))
        return fail(QStringLiteral("the private D-Bus did not start"));
    // The old value is saved before being replaced, for the destructor. The new address is set
    // before the daemon starts, so the daemon inherits it.
    oldBusAddress_ = qgetenv("DBUS_SYSTEM_BUS_ADDRESS");
    qputenv("DBUS_SYSTEM_BUS_ADDRESS", address);

    QFile daemonConfig(folder_.filePath(QStringLiteral("avahi-daemon.conf")));
    if (!daemonConfig.open(QIODevice::WriteOnly))
        return fail(QStringLiteral("cannot write the daemon's configuration"));
    // Limits the daemon to IPv4 on lo, with no wide-area lookups and no host-info or workstation
    // records. The only services announced are the ones publish() adds.
    daemonConfig.write("[server]\nuse-ipv4=yes\nuse-ipv6=no\nallow-interfaces=lo\n"
                       "enable-dbus=yes\n[wide-area]\nenable-wide-area=no\n"
                       "[publish]\npublish-hinfo=no\npublish-workstation=no\n");
    daemonConfig.close();
    // The run folder is the system's path, on a file system of the namespace's own. Without
    // root the namespaces belong to a user namespace in which the test is root.
    const QString runFolder = QStringLiteral("/run/avahi-daemon");
    // The tmpfs goes over /run/avahi-daemon when that folder exists, else over /run. Either way,
    // the host's run folder stays hidden inside the namespace.
    const QString mountPoint = QFileInfo(runFolder).isDir() ? runFolder : QStringLiteral("/run");
    // set -e stops at the first failing step. $1 is the mount point and $2 the run folder, which
    // mkdir recreates inside the fresh tmpfs. shift 2 drops both, so exec replaces the shell with
    // the daemon and its options.
    const QString script = QStringLiteral("set -e; mount -t tmpfs tmpfs \"$1\"; mkdir -p \"$2\"; "
                                          "ip link set lo up multicast on; shift 2; exec \"$@\"");
    QStringList arguments;
    // Without root, a user namespace in which the caller is root is what allows mount and ip to
    // work.
    if (::geteuid() != 0)
        arguments << QStringLiteral("--map-root-user");
    // The lone "sh" after the script becomes $0. Private propagation keeps the tmpfs mount from
    // reaching the host's mount namespace.
    arguments << QStringLiteral("--net") << QStringLiteral("--mount")
              << QStringLiteral("--propagation") << QStringLiteral("private")
              << QStringLiteral("sh") << QStringLiteral("-c") << script << QStringLiteral("sh")
              << mountPoint << runFolder << daemonProgram
              << QStringLiteral("--file=") + daemonConfig.fileName()
              << QStringLiteral("--no-drop-root") << QStringLiteral("--no-chroot")
              << QStringLiteral("--no-rlimits") << QStringLiteral("--no-proc-title");
    // Merged channels let waitForLine see the daemon's log whichever stream it writes to, and let
    // the skip reason include it.
    daemon_.setProcessChannelMode(QProcess::MergedChannels);
    daemon_.start(findProgram("unshare"), arguments);
    // The skip reason carries every line already read plus whatever was still unread.
    if (!daemon_.waitForStarted() || !waitForLine(daemon_, "Server startup complete"))
        return fail(QStringLiteral("avahi-daemon did not start in namespaces of its own: ") +
                    QString::fromLocal8Bit(output_ + daemon_.readAll()));
    return true;
}

bool PrivateAvahi::publish(const QString& name, const QString& type, int port)
{
    publisher_.setProcessChannelMode(QProcess::MergedChannels);
    // Relies on the bus address that start() exported, and on publishProgram_, which start() fills
    // in.
    publisher_.start(publishProgram_, {QStringLiteral("-s"), name, type, QString::number(port)});
    // The process is only counted as published once it prints the confirmation line.
    return publisher_.waitForStarted() && waitForLine(publisher_, "Established under name");
}

void PrivateAvahi::unpublish()
{
    endProcess(publisher_);
}
