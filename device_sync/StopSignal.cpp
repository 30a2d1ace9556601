/*
 * Backs the stop flag with a non-blocking eventfd whose counter starts at zero and becomes
 * readable once a stop is first requested.
 */
#include "StopSignal.h"

#include <sys/eventfd.h>
#include <unistd.h>

#include <cstdint>

StopSignal::StopSignal() : fd_(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)) {}

StopSignal::~StopSignal()
{
    if (fd_ >= 0)
        ::close(fd_);
}

void StopSignal::request()
{
    // Only the first request writes, so the counter is raised once.
    if (requested_.exchange(true, std::memory_order_acq_rel))
        return;
    if (fd_ >= 0) {
        const std::uint64_t one = 1;
        [[maybe_unused]] const ssize_t n = ::write(fd_, &one, sizeof one);
    }
}
