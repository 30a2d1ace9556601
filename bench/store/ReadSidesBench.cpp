// Times the merge's first read of two copies of one database side by side: this computer's
// copy with its IDs and times only, the other's with its rows looked at for a copy of them and
// the values of its calculations' fields.
// Usage: store_read_sides_bench HERE OTHER [ROUNDS [both|here|other|open]] (one of them alone, for
// profiles)
#include "CalculationStore.h"
#include "ClosedBundle.h"

#include <QCoreApplication>
#include <QElapsedTimer>

#if defined(__GLIBC__)
#include <malloc.h>
#endif

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <thread>
#include <vector>

namespace {

// Processor time of every thread of the process so far.
double cpuSeconds()
{
    return double(std::clock()) / CLOCKS_PER_SEC;
}

double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values.empty() ? 0 : values[values.size() / 2];
}

bool readOther(ClosedBundle& copy)
{
    return copy.readRecordTimes(
        true, CalculationStore::calculationFields(copy.store().structure().dbStructure()));
}

} // namespace

int main(int argc, char** argv)
{
#if defined(__GLIBC__)
    mallopt(M_ARENA_MAX, 1); // as the program's heap
#endif
    QCoreApplication app(argc, argv);
    if (argc < 3) {
        std::fprintf(stderr, "usage: store_read_sides_bench HERE OTHER [ROUNDS]\n");
        return 2;
    }
    const QString herePath = QString::fromLocal8Bit(argv[1]);
    const QString otherPath = QString::fromLocal8Bit(argv[2]);
    const int rounds = argc > 3 ? std::max(1, atoi(argv[3])) : 5;
    const QByteArray only = argc > 4 ? QByteArray(argv[4]) : QByteArray();
    const int only_side = only == "here" ? 1 : only == "other" ? 2 : only == "open" ? 3 : 0;
    std::vector<double> wall, cpu, hereCpu, otherCpu, openCpu;
    for (int r = 0; r < rounds; ++r) {
        for (int side = 0; side < 4; ++side) {
            if (!only.isEmpty() && only != QByteArray(side == 0   ? "both"
                                                      : side == 1 ? "here"
                                                      : side == 2 ? "other"
                                                                  : "open"))
                continue;
            ClosedBundle here;
            ClosedBundle other;
            QElapsedTimer timer;
            const double cpuBefore = cpuSeconds();
            timer.start();
            bool ok = here.openAsItIsToReadAll(herePath) && other.openAsItIsToReadAll(otherPath);
            if (side == 0) {
                bool otherOk = false;
                std::thread reader([&] { otherOk = readOther(other); });
                ok = here.readRecordTimes() && ok;
                reader.join();
                ok = ok && otherOk;
            } else if (side == 1) {
                ok = ok && here.readRecordTimes();
            } else if (side == 2) {
                ok = ok && readOther(other);
            }
            const double seconds = double(timer.nsecsElapsed()) / 1e9;
            const double used = cpuSeconds() - cpuBefore;
            if (!ok) {
                std::fprintf(stderr, "cannot read the copies\n");
                return 1;
            }
            (side == 0   ? cpu
             : side == 1 ? hereCpu
             : side == 2 ? otherCpu
                         : openCpu)
                .push_back(used);
            if (side == 0 || side == only_side)
                wall.push_back(seconds);
        }
    }
    std::printf("both sides: wall %.4f s, CPU %.4f s; this computer's alone CPU %.4f s, the "
                "other's alone CPU %.4f s, both opened only CPU %.4f s (medians of %d)\n",
                median(wall), median(cpu), median(hereCpu), median(otherCpu), median(openCpu),
                rounds);
    return 0;
}
