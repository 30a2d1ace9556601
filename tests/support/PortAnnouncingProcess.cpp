#include "PortAnnouncingProcess.h"
#include "TimeScale.h"

#include <QDeadlineTimer>

namespace {
// Only a server that never announces itself fails: on a machine busy with a parallel build and
// test run, starting an interpreter can take many seconds.
constexpr int kStartTimeoutMs = 60000;
} // namespace

PortAnnouncingProcess::~PortAnnouncingProcess()
{
    if (process_.state() == QProcess::NotRunning)
        return;
    process_.closeWriteChannel(); // the server ends when its input closes
    if (!process_.waitForFinished(testsupport::scaled(3000))) {
        process_.kill();
        process_.waitForFinished(testsupport::scaled(3000));
    }
}

int PortAnnouncingProcess::start(const QString& program, const QStringList& arguments,
                                 const QString& what)
{
    process_.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    process_.start(program, arguments);
    if (!process_.waitForStarted(testsupport::scaled(kStartTimeoutMs))) {
        error_ = process_.errorString();
        return 0;
    }
    QDeadlineTimer deadline(testsupport::scaled(kStartTimeoutMs));
    while (!process_.canReadLine()) {
        if (deadline.hasExpired() || process_.state() == QProcess::NotRunning ||
            !process_.waitForReadyRead(int(deadline.remainingTime()))) {
            if (!process_.canReadLine()) {
                error_ = QStringLiteral("%1 did not start").arg(what);
                return 0;
            }
        }
    }
    const QByteArray line = process_.readLine().trimmed();
    if (!line.startsWith("PORT ")) {
        error_ = QString::fromUtf8(line);
        return 0;
    }
    const int port = line.mid(5).toInt();
    if (port <= 0)
        error_ = QStringLiteral("%1 announced no port").arg(what);
    return port;
}
