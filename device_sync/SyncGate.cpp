/*
 * A single permit kept as a mutex-guarded flag: take() waits on the condition variable until the
 * flag is set, then clears it, and give() sets it and wakes one waiter.
 */
#include "SyncGate.h"

#include <QtGlobal>

void SyncGate::take()
{
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [this] { return available_; });
    available_ = false;
}

bool SyncGate::tryTake()
{
    std::lock_guard lock(mutex_);
    if (!available_)
        return false;
    available_ = false;
    return true;
}

void SyncGate::give()
{
    {
        std::lock_guard lock(mutex_);
        Q_ASSERT_X(!available_, "SyncGate::give", "the permit was given back twice");
        if (available_)
            return;
        available_ = true;
    }
    // The waiter is notified after the lock is released, so it does not wake only to block on the
    // mutex.
    changed_.notify_one();
}

bool SyncGate::available() const
{
    std::lock_guard lock(mutex_);
    return available_;
}
