/*
 * Runs vsftpd as a local FTP server for the tests, with anonymous writable logins served from a
 * "device" folder inside a temporary folder. start() creates that folder, then hands ServerProcess
 * the program and a callback that writes the configuration for a given port and returns its path
 * as the only argument. Once the process is up, its port is kept for port(); after a failure,
 * errorText() holds the reason. installed() checks only that the chosen program can be run.
 */
#include "VsftpdServer.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <pwd.h>
#include <unistd.h>

namespace {

// The unpacked one, or else the system's.
QString vsftpdProgram()
{
    // CARDEXO_VSFTPD is a path fixed at build time; when nothing runnable is there, the system
    // path is used.
    const QString unpacked = QStringLiteral(CARDEXO_VSFTPD);
    return QFileInfo(unpacked).isExecutable() ? unpacked : QStringLiteral("/usr/sbin/vsftpd");
}

// Anonymous sessions run as this user: an unpacked vsftpd finds no "ftp" account of its package.
QString launchingUser()
{
    const passwd* entry = ::getpwuid(::geteuid());
    // getpwuid may give no entry; the user name is then empty.
    return entry ? QString::fromLocal8Bit(entry->pw_name) : QString();
}

} // namespace

bool VsftpdServer::installed()
{
    return QFileInfo(vsftpdProgram()).isExecutable();
}

QString VsftpdServer::root() const
{
    return folder_.filePath(QStringLiteral("device"));
}

bool VsftpdServer::start()
{
    // An invalid temporary folder or a root that cannot be made both end start() before any
    // process is launched.
    if (!folder_.isValid() || !QDir().mkpath(root())) {
        error_ = QStringLiteral("no temporary folder");
        return false;
    }
    // vsftpd reads only a configuration file owned by the user that runs it: written here.
    const QString config = folder_.filePath(QStringLiteral("vsftpd.conf"));
    const auto argumentsFor = [&](int port) -> std::optional<QStringList> {
        // WriteOnly truncates the file, so each call writes a whole configuration naming the port
        // it is given.
        QFile file(config);
        if (!file.open(QIODevice::WriteOnly))
            return std::nullopt;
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
                                  "ftp_username=%3\n"
                                  "ftpd_banner=Cardexo for iOS v 4.1 ready\n")
                       .arg(port)
                       .arg(root())
                       .arg(launchingUser())
                       .toUtf8());
        return QStringList{config};
    };
    if (!process_.start(vsftpdProgram(), argumentsFor)) {
        error_ = process_.errorText();
        return false;
    }
    // Taken from the process, which chose it during start; port_ stays 0 when start fails.
    port_ = process_.port();
    return true;
}
