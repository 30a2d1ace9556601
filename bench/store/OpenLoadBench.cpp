// Times openDB + loadDbData of one bundle. Usage: store_bench BUNDLE_PATH [ROUNDS]
#include "DBManager.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFileInfo>

#include <sys/resource.h>

#include <algorithm>
#include <cstdio>

namespace {

// User and system time of every thread of the process so far.
double cpuSeconds()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    // The microsecond parts are summed before dividing, so a total above 1,000,000 µs still
    // converts to the right seconds.
    return double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
           double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    if (argc < 2) {
        std::fprintf(stderr, "usage: store_bench BUNDLE_PATH [ROUNDS]\n");
        return 2;
    }
    const QString bundle = QString::fromLocal8Bit(argv[1]);
    // Defaults to one round; a bad count becomes 1.
    const int rounds = argc > 2 ? std::max(1, atoi(argv[2])) : 1;
    double best = 1e9;
    double bestCpu = 1e9;
    qsizetype records = 0;
    for (int r = 0; r < rounds; ++r) {
        // A fresh DBManager per round, so every round opens and loads from scratch; it is
        // destroyed after the timing ends.
        DBManager db;
        QElapsedTimer timer;
        const double cpuBefore = cpuSeconds();
        timer.start();
        if (!db.openDB(bundle) || !db.records().loadDbData()) {
            std::fprintf(stderr, "cannot open or load %s\n", argv[1]);
            return 1;
        }
        // The best wall time and the best CPU time are kept separately, so they may come from
        // different rounds.
        best = std::min(best, double(timer.nsecsElapsed()) / 1e9);
        bestCpu = std::min(bestCpu, cpuSeconds() - cpuBefore);
        records = db.records().dbData().size();
    }
    // ru_maxrss is the peak over the whole process and all its rounds. It is counted in KiB here,
    // hence the division by 1024.
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    const double fileMiB =
        double(QFileInfo(bundle + QStringLiteral("/database.db")).size()) / (1024.0 * 1024.0);
    std::printf(
        "records %lld  openDB+loadDbData %.3f s, CPU %.3f s (best of %d)  peak RSS %.1f MiB  "
        "file %.1f MiB\n",
        static_cast<long long>(records), best, bestCpu, rounds, double(usage.ru_maxrss) / 1024.0,
        fileMiB);
    return 0;
}
