#include "VsftpdServer.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QThread>

#include <netinet/in.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <csignal>

namespace {

const QString kVsftpd = QStringLiteral("/usr/sbin/vsftpd");

sockaddr_in loopback(int port)
{
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(uint16_t(port));
    return address;
}

// A port nothing listens on at the moment.
int freePort()
{
    const int s = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address = loopback(0);
    socklen_t length = sizeof address;
    int port = 0;
    if (::bind(s, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
        ::getsockname(s, reinterpret_cast<sockaddr*>(&address), &length) == 0)
        port = ntohs(address.sin_port);
    ::close(s);
    return port;
}

bool accepts(int port)
{
    const int s = ::socket(AF_INET, SOCK_STREAM, 0);
    const sockaddr_in address = loopback(port);
    const bool ok = ::connect(s, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
    ::close(s);
    return ok;
}

} // namespace

bool VsftpdServer::installed()
{
    return QFileInfo(kVsftpd).isExecutable();
}

VsftpdServer::~VsftpdServer()
{
    if (process_.state() != QProcess::NotRunning) {
        process_.kill();
        process_.waitForFinished(3000);
    }
}

QString VsftpdServer::root() const
{
    return folder_.filePath(QStringLiteral("device"));
}

bool VsftpdServer::start()
{
    port_ = freePort();
    if (!folder_.isValid() || !QDir().mkpath(root()) || port_ == 0) {
        error_ = QStringLiteral("no temporary folder or port");
        return false;
    }
    // vsftpd reads only a configuration file owned by the user that runs it: written here.
    const QString config = folder_.filePath(QStringLiteral("vsftpd.conf"));
    QFile file(config);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    file.write(QStringLiteral("listen=YES\n"
                              "listen_ipv6=NO\n"
                              "listen_address=127.0.0.1\n"
                              "listen_port=%1\n"
                              "background=NO\n"
                              "run_as_launching_user=YES\n"
                              "anonymous_enable=YES\n"
                              "anon_root=%2\n"
                              "write_enable=YES\n"
                              "anon_upload_enable=YES\n"
                              "anon_mkdir_write_enable=YES\n"
                              "anon_other_write_enable=YES\n"
                              "anon_world_readable_only=NO\n"
                              "anon_umask=022\n"
                              "local_enable=NO\n"
                              "seccomp_sandbox=NO\n"
                              "isolate=NO\n"
                              "isolate_network=NO\n"
                              "connect_from_port_20=NO\n"
                              "xferlog_enable=NO\n"
                              "ftpd_banner=Cardexo for iOS v 4.1 ready\n")
                   .arg(port_)
                   .arg(root())
                   .toUtf8());
    file.close();
    // The server goes with the test process, even when that one is killed.
    process_.setChildProcessModifier([] { ::prctl(PR_SET_PDEATHSIG, SIGKILL); });
    process_.start(kVsftpd, {config});
    if (!process_.waitForStarted(5000)) {
        error_ = process_.errorString();
        return false;
    }
    QDeadlineTimer deadline(5000);
    while (!accepts(port_)) {
        if (deadline.hasExpired() || process_.state() == QProcess::NotRunning) {
            error_ =
                QStringLiteral("vsftpd did not start: ") + QString::fromUtf8(process_.readAll());
            return false;
        }
        QThread::msleep(20);
    }
    return true;
}
