#include "BaseCosts.h"

#include <array>
#include <atomic>

namespace {

std::array<std::atomic<qint64>, BaseCosts::kKinds> totals{};

} // namespace

namespace BaseCosts {

void add(Kind kind, qint64 nanoseconds)
{
    totals.at(size_t(kind)).fetch_add(nanoseconds, std::memory_order_relaxed);
}

qint64 nanoseconds(Kind kind)
{
    return totals.at(size_t(kind)).load(std::memory_order_relaxed);
}

void reset()
{
    for (std::atomic<qint64>& total : totals)
        total.store(0, std::memory_order_relaxed);
}

} // namespace BaseCosts
