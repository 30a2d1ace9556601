/*
 * Makes benchmark input files and times outside tools: writeFile repeats one patterned block up to
 * the requested size, and timedProcess runs a program and returns its wall time in seconds, or -1
 * unless it ends normally with exit code 0.
 */
#include "BenchFiles.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>

#include <cstdio>

bool BenchFiles::writeFile(const QString& path, qint64 size, int seed)
{
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    // The block is built once, at most 1 MiB and at least one byte, and written again and again;
    // with a size of 0 the loop below never runs and the file is left empty.
    QByteArray block(qMax<qint64>(1, qMin<qint64>(size, 1024 * 1024)), Qt::Uninitialized);
    for (qsizetype i = 0; i < block.size(); ++i)
        block[i] = char((i * 131 + seed) & 0xff);
    // The last write is cut short: a size of 2.5 MiB gives writes of 1, 1 and 0.5 MiB.
    for (qint64 left = size; left > 0; left -= block.size())
        if (file.write(block.constData(), qMin<qint64>(left, block.size())) < 0)
            return false;
    return true;
}

double BenchFiles::timedProcess(const QString& program, const QStringList& arguments)
{
    QProcess process;
    process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    QElapsedTimer timer;
    timer.start();
    process.start(program, arguments);
    // It gives up after 1,800,000 ms, that is 30 minutes.
    if (!process.waitForFinished(1800000) || process.exitStatus() != QProcess::NormalExit ||
        process.exitCode() != 0) {
        std::fprintf(stderr, "%s failed\n", qPrintable(program));
        return -1;
    }
    return timer.nsecsElapsed() / 1e9;
}
