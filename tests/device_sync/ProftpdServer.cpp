#include "ProftpdServer.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <crypt.h>
#include <grp.h>
#include <pwd.h>
#include <unistd.h>

namespace {

// The path is fixed at build time by a macro; PATH is not searched.
QString proftpdProgram()
{
    return QStringLiteral(CARDEXO_PROFTPD);
}

} // namespace

bool ProftpdServer::installed()
{
    return QFileInfo(proftpdProgram()).isExecutable();
}

ProftpdServer::ProftpdServer(QString user, QString password)
    : user_(std::move(user)), password_(std::move(password))
{
}

QString ProftpdServer::root() const
{
    return folder_.filePath(QStringLiteral("device"));
}

// Fails if the file cannot be opened, cannot be narrowed to owner-only access, or is only partly
// written; the error names the file. Permissions change before the bytes are written.
bool ProftpdServer::writeFile(const QString& name, const QByteArray& bytes, bool privateFile)
{
    QFile file(folder_.filePath(name));
    // The server refuses a password file that others may read.
    if (!file.open(QIODevice::WriteOnly) ||
        (privateFile && !file.setPermissions(QFile::ReadOwner | QFile::WriteOwner)) ||
        file.write(bytes) != bytes.size()) {
        error_ = QStringLiteral("cannot write ") + file.fileName();
        return false;
    }
    return true;
}

bool ProftpdServer::start()
{
    // The user and group names come from the system database; a uid or gid missing from it makes
    // start() fail.
    const passwd* self = ::getpwuid(::getuid());
    const group* selfGroup = ::getgrgid(::getgid());
    if (!folder_.isValid() || !QDir().mkpath(root()) || !self || !selfGroup) {
        error_ = QStringLiteral("no temporary folder or user");
        return false;
    }
    // crypt_r needs zeroed work data. A salt beginning with $6$ selects SHA-512 crypt.
    crypt_data data{};
    const char* hash = ::crypt_r(password_.toUtf8().constData(), "$6$cardexotest$", &data);
    // A failing crypt gives either null or a string starting with '*', and neither can serve as a
    // hash.
    if (!hash || hash[0] == '*') {
        error_ = QStringLiteral("cannot hash the password");
        return false;
    }
    // The login user is the test's own user under another name, so that the server needs no
    // privileges: it serves files as the user that runs it.
    const QByteArray uid = QByteArray::number(::getuid());
    const QByteArray gid = QByteArray::number(::getgid());
    // A passwd line in the form name:hash:uid:gid::home:shell, with home set to root(). For uid
    // 1000 it reads, for example, "Mac:<hash>:1000:1000::<folder>/device:/bin/sh".
    if (!writeFile(QStringLiteral("passwd"),
                   user_.toUtf8() + ':' + hash + ':' + uid + ':' + gid + "::" + root().toUtf8() +
                       ":/bin/sh\n",
                   true) ||
        !writeFile(QStringLiteral("group"), QByteArray(selfGroup->gr_name) + ":x:" + gid + ":\n",
                   true))
        return false;
    const QString userName = QString::fromLocal8Bit(self->pw_name);
    const QString groupName = QString::fromLocal8Bit(selfGroup->gr_name);
    // Each %4 stands for the temporary folder, so the server writes nothing outside it. AuthOrder
    // limits logins to the files written above. RootLogin on lets the login work when the tests
    // run as uid 0, since the passwd entry carries the caller's uid.
    const auto argumentsFor = [&](int port) -> std::optional<QStringList> {
        const QString config = QStringLiteral("ServerType standalone\n"
                                              "DefaultAddress 127.0.0.1\n"
                                              "Port %1\n"
                                              "User %2\n"
                                              "Group %3\n"
                                              "RootLogin on\n"
                                              "AuthUserFile %4/passwd\n"
                                              "AuthGroupFile %4/group\n"
                                              "AuthOrder mod_auth_file.c\n"
                                              "RequireValidShell off\n"
                                              "UseIPv6 off\n"
                                              "WtmpLog off\n"
                                              "PidFile %4/proftpd.pid\n"
                                              "ScoreboardFile %4/proftpd.scoreboard\n"
                                              "DelayTable none\n"
                                              "TransferLog none\n"
                                              "SystemLog none\n"
                                              "UseReverseDNS off\n"
                                              "AllowOverwrite on\n"
                                              "Umask 022\n"
                                              "ServerIdent on \"Cardexo for iOS v 4.1 ready\"\n"
                                              "<IfModule mod_ctrls.c>\n"
                                              "  ControlsEngine off\n"
                                              "</IfModule>\n")
                                   .arg(port)
                                   .arg(userName, groupName, folder_.path());
        // A configuration that cannot be written yields nullopt, which ends the start.
        if (!writeFile(QStringLiteral("proftpd.conf"), config.toUtf8(), false))
            return std::nullopt;
        // -n: stays in the foreground, so that it ends with the test.
        return QStringList{QStringLiteral("-n"), QStringLiteral("-q"), QStringLiteral("-c"),
                           folder_.filePath(QStringLiteral("proftpd.conf"))};
    };
    if (!process_.start(proftpdProgram(), argumentsFor)) {
        // Keeps a writeFile error when one was set; otherwise it takes ServerProcess's text.
        error_ = error_.isEmpty() ? process_.errorText() : error_;
        return false;
    }
    port_ = process_.port();
    return true;
}
