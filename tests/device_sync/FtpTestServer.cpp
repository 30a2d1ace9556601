/*
 * Runs a Python FTP script as a child process that serves a "device" folder inside a temporary
 * directory. The test talks to that process through files in the same directory. start() builds
 * the folder, passes every option as a command-line flag and keeps the port the process announces.
 * commands() reads the log the script writes. held(), release() and faultAt() exchange marker
 * files with the script, so they only take effect after start() has handed it these folder paths.
 */
#include "FtpTestServer.h"

#include "DeviceTree.h"

#include <QDir>
#include <QFile>

FtpTestServer::FtpTestServer() : FtpTestServer(Options{}) {}

FtpTestServer::FtpTestServer(Options options) : options_(std::move(options)) {}

QString FtpTestServer::root() const
{
    return folder_.filePath(QStringLiteral("device"));
}

bool FtpTestServer::start()
{
    // mkpath also succeeds when the folder already exists, so only a missing temporary directory
    // or a failed creation stops here.
    if (!folder_.isValid() || !QDir().mkpath(root())) {
        error_ = QStringLiteral("no temporary folder");
        return false;
    }
    if (options_.deviceLayout && !DeviceTree::makeDeviceLayout(root())) {
        error_ = QStringLiteral("cannot lay out the device's tree");
        return false;
    }
    // The command log, control folder and hold folder all sit in the temporary directory, so
    // commands(), held(), release() and faultAt() find them by the same fixed names.
    QStringList arguments{QStringLiteral(FTP_TEST_SERVER_SCRIPT),
                          QStringLiteral("--root"),
                          root(),
                          QStringLiteral("--password"),
                          options_.password,
                          QStringLiteral("--log"),
                          folder_.filePath(QStringLiteral("commands.log"))};
    arguments << QStringLiteral("--control-dir") << folder_.path();
    arguments << QStringLiteral("--fail-logins") << QString::number(options_.failedLogins)
              << QStringLiteral("--fail-stores-after") << QString::number(options_.failStoresAfter);
    if (options_.refuseUsers)
        arguments << QStringLiteral("--refuse-users");
    // Pattern and action go as one value, e.g. pattern "STOR" with action "hold" gives
    // "STOR=hold".
    if (!options_.faultPattern.isEmpty())
        arguments << QStringLiteral("--fault")
                  << options_.faultPattern + QLatin1Char('=') + options_.faultAction
                  << QStringLiteral("--hold-dir") << folder_.path();
    for (const QString& line : options_.greeting)
        arguments << QStringLiteral("--greeting") << line;
    // A port above zero is the only sign of success; the error text is copied either way, so it is
    // cleared or filled on every start.
    port_ = process_.start(QStringLiteral(CARDEXO_SYSTEM_PYTHON), arguments,
                           QStringLiteral("the FTP server"));
    error_ = process_.errorText();
    return port_ > 0;
}

QStringList FtpTestServer::commands() const
{
    QFile log(folder_.filePath(QStringLiteral("commands.log")));
    if (!log.open(QIODevice::ReadOnly))
        return {};
    // A log ending in a newline splits into a trailing empty entry, e.g. "USER a\nPASS b\n" gives
    // three parts, and dropping it leaves two lines. With no log yet, the list is empty.
    QStringList lines = QString::fromUtf8(log.readAll()).split(QLatin1Char('\n'));
    if (!lines.isEmpty() && lines.last().isEmpty())
        lines.removeLast();
    return lines;
}

void FtpTestServer::clearCommands()
{
    QFile::remove(folder_.filePath(QStringLiteral("commands.log")));
}

bool FtpTestServer::held() const
{
    return QFile::exists(folder_.filePath(QStringLiteral("held")));
}

void FtpTestServer::release()
{
    QFile file(folder_.filePath(QStringLiteral("release")));
    // Opening for writing creates the empty file; only its presence matters to the script.
    file.open(QIODevice::WriteOnly);
}

void FtpTestServer::faultAt(int count, const QString& action)
{
    // Written under another name and then renamed, so the script never reads a half-written "arm".
    // The old "arm" is removed first because QFile::rename does not replace an existing file. The
    // content looks like "3 hang-up".
    QFile file(folder_.filePath(QStringLiteral("arm.tmp")));
    if (file.open(QIODevice::WriteOnly)) {
        file.write(QStringLiteral("%1 %2").arg(count).arg(action).toUtf8());
        file.close();
        QFile::remove(folder_.filePath(QStringLiteral("arm")));
        file.rename(folder_.filePath(QStringLiteral("arm")));
    }
}
