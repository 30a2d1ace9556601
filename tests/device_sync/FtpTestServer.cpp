#include "FtpTestServer.h"

#include "DeviceTree.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>

FtpTestServer::FtpTestServer() : FtpTestServer(Options{}) {}

FtpTestServer::FtpTestServer(Options options) : options_(std::move(options)) {}

FtpTestServer::~FtpTestServer()
{
    if (process_.state() == QProcess::NotRunning)
        return;
    process_.closeWriteChannel(); // the server ends when its input closes
    if (!process_.waitForFinished(3000)) {
        process_.kill();
        process_.waitForFinished(3000);
    }
}

QString FtpTestServer::root() const
{
    return folder_.filePath(QStringLiteral("device"));
}

bool FtpTestServer::start()
{
    if (!folder_.isValid() || !QDir().mkpath(root())) {
        error_ = QStringLiteral("no temporary folder");
        return false;
    }
    if (options_.deviceLayout && !DeviceTree::makeDeviceLayout(root())) {
        error_ = QStringLiteral("cannot lay out the device's tree");
        return false;
    }
    QStringList arguments{QStringLiteral(FTP_TEST_SERVER_SCRIPT),
                          QStringLiteral("--root"),
                          root(),
                          QStringLiteral("--password"),
                          options_.password,
                          QStringLiteral("--log"),
                          folder_.filePath(QStringLiteral("commands.log"))};
    arguments << QStringLiteral("--fail-logins") << QString::number(options_.failedLogins)
              << QStringLiteral("--fail-stores-after") << QString::number(options_.failStoresAfter);
    if (options_.refuseUsers)
        arguments << QStringLiteral("--refuse-users");
    for (const QString& line : options_.greeting)
        arguments << QStringLiteral("--greeting") << line;
    process_.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    process_.start(QStringLiteral(CARDEXO_SYSTEM_PYTHON), arguments);
    if (!process_.waitForStarted(10000)) {
        error_ = process_.errorString();
        return false;
    }
    QDeadlineTimer deadline(20000);
    while (!process_.canReadLine()) {
        if (deadline.hasExpired() || process_.state() == QProcess::NotRunning ||
            !process_.waitForReadyRead(int(deadline.remainingTime()))) {
            if (!process_.canReadLine()) {
                error_ = QStringLiteral("the FTP server did not start");
                return false;
            }
        }
    }
    const QByteArray line = process_.readLine().trimmed();
    if (!line.startsWith("PORT ")) {
        error_ = QString::fromUtf8(line);
        return false;
    }
    port_ = line.mid(5).toInt();
    return port_ > 0;
}

QStringList FtpTestServer::commands() const
{
    QFile log(folder_.filePath(QStringLiteral("commands.log")));
    if (!log.open(QIODevice::ReadOnly))
        return {};
    QStringList lines = QString::fromUtf8(log.readAll()).split(QLatin1Char('\n'));
    if (!lines.isEmpty() && lines.last().isEmpty())
        lines.removeLast();
    return lines;
}

void FtpTestServer::clearCommands()
{
    QFile::remove(folder_.filePath(QStringLiteral("commands.log")));
}
