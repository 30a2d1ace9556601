/*
 * Keeps running totals of wall-clock and thread processor nanoseconds for each kind in a fixed
 * array of atomics. Any thread may add to them with relaxed ordering. spent() reads a kind back,
 * and reset() zeroes every kind.
 */
#include "BaseCosts.h"

#include <array>
#include <atomic>

#include <time.h>

namespace {

struct Totals {
    std::atomic<qint64> wall{0};
    std::atomic<qint64> processor{0};
};

std::array<Totals, BaseCosts::kKinds> totals;

} // namespace

namespace BaseCosts {

void add(Kind kind, Spent spent)
{
    // at() throws std::out_of_range for a kind outside 0 to kKinds-1.
    Totals& total = totals.at(size_t(kind));
    total.wall.fetch_add(spent.wall, std::memory_order_relaxed);
    total.processor.fetch_add(spent.processor, std::memory_order_relaxed);
}

Spent spent(Kind kind)
{
    const Totals& total = totals.at(size_t(kind));
    return {total.wall.load(std::memory_order_relaxed),
            total.processor.load(std::memory_order_relaxed)};
}

void reset()
{
    for (Totals& total : totals) {
        total.wall.store(0, std::memory_order_relaxed);
        total.processor.store(0, std::memory_order_relaxed);
    }
}

qint64 threadProcessorTime()
{
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    // For example, 2 s and 5 ns becomes 2000000005.
    return qint64(now.tv_sec) * 1000000000 + now.tv_nsec;
}

} // namespace BaseCosts
