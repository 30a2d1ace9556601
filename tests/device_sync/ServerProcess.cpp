#include "ServerProcess.h"
#include "TimeScale.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QRandomGenerator>
#include <QSet>
#include <QThread>

#include <netinet/in.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <csignal>

namespace {

// How long a server may take to listen on a loaded machine, and how many ports are tried.
constexpr int kListenMs = 30000;
constexpr int kAttempts = 5;

sockaddr_in loopback(int port)
{
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(uint16_t(port));
    return address;
}

bool bindable(int port)
{
    const int s = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    const sockaddr_in address = loopback(port);
    const bool ok =
        s >= 0 && ::bind(s, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
    if (s >= 0)
        ::close(s);
    return ok;
}

// The lowest port the system gives out on its own.
int firstAutomaticPort()
{
    QFile range(QStringLiteral("/proc/sys/net/ipv4/ip_local_port_range"));
    const int first =
        range.open(QIODevice::ReadOnly)
            ? QString::fromLatin1(range.readAll()).simplified().section(' ', 0, 0).toInt()
            : 0;
    return first > 12000 ? first : 32768;
}

// A port below the automatic range that nothing is bound to now; 0 when none was found.
int freePort()
{
    const int below = firstAutomaticPort();
    for (int tries = 0; tries < 100; ++tries) {
        const int port = int(QRandomGenerator::global()->bounded(below - 10000, below));
        if (bindable(port))
            return port;
    }
    return 0;
}

// The inodes of the sockets listening on `port` of this network namespace.
QSet<QString> listeningSockets(int port)
{
    QSet<QString> inodes;
    const QString local = QStringLiteral(":%1").arg(port, 4, 16, QLatin1Char('0')).toUpper();
    for (const char* table : {"/proc/net/tcp", "/proc/net/tcp6"}) {
        QFile file(QString::fromLatin1(table));
        if (!file.open(QIODevice::ReadOnly))
            continue;
        file.readLine(); // the heading
        while (!file.atEnd()) {
            const QStringList fields =
                QString::fromLatin1(file.readLine()).simplified().split(QLatin1Char(' '));
            // sl local_address rem_address st tx:rx tr:when retrnsmt uid timeout inode
            if (fields.size() > 9 && fields.at(1).endsWith(local) &&
                fields.at(3) == QLatin1String("0A"))
                inodes.insert(fields.at(9));
        }
    }
    return inodes;
}

// Whether the process `pid` itself holds a socket listening on `port`: a connection that is
// accepted proves nothing when another program took the port.
bool listensOn(qint64 pid, int port)
{
    const QSet<QString> inodes = listeningSockets(port);
    if (inodes.isEmpty())
        return false;
    const QString folder = QStringLiteral("/proc/%1/fd/").arg(pid);
    for (const QString& fd :
         QDir(folder).entryList(QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot)) {
        char target[64] = {};
        const ssize_t length =
            ::readlink(QFile::encodeName(folder + fd).constData(), target, sizeof target - 1);
        const QString name = QString::fromLatin1(target, length > 0 ? length : 0);
        if (name.startsWith(QLatin1String("socket:[")) && inodes.contains(name.mid(8).chopped(1)))
            return true;
    }
    return false;
}

} // namespace

ServerProcess::~ServerProcess()
{
    stop();
}

void ServerProcess::stop()
{
    if (process_.state() != QProcess::NotRunning) {
        process_.kill();
        process_.waitForFinished(testsupport::scaled(3000));
    }
}

bool ServerProcess::start(const QString& program, const ArgumentsFor& argumentsFor)
{
    process_.setChildProcessModifier([] { ::prctl(PR_SET_PDEATHSIG, SIGKILL); });
    process_.setProcessChannelMode(QProcess::MergedChannels);
    for (int attempt = 0; attempt < kAttempts; ++attempt) {
        port_ = freePort();
        const std::optional<QStringList> arguments = port_ ? argumentsFor(port_) : std::nullopt;
        if (!arguments) {
            error_ = QStringLiteral("no free port, or the configuration could not be written");
            return false;
        }
        process_.start(program, *arguments);
        if (!process_.waitForStarted(testsupport::scaled(kListenMs))) {
            error_ = process_.errorString();
            return false;
        }
        const QDeadlineTimer deadline(testsupport::scaled(kListenMs));
        while (process_.state() != QProcess::NotRunning && !deadline.hasExpired()) {
            if (listensOn(process_.processId(), port_))
                return true;
            QThread::msleep(20);
        }
        error_ = program + QStringLiteral(" did not listen on port %1: ").arg(port_) +
                 QString::fromUtf8(process_.readAll());
        stop();
    }
    return false;
}
