#pragma once

#include <condition_variable>
#include <mutex>

// The gate a sync run's worker waits on: a single permit, taken on one thread and given back on
// another (a step's callback, a button, a stop). Unlike a counting semaphore it never holds more
// than one permit: a second give-back without a take between is a fault of the caller, asserted
// in debug builds and ignored otherwise, so a callback that fires twice cannot let two steps run.
class SyncGate {
public:
    // Blocks until the permit is available and takes it.
    void take();
    // Takes the permit when it is available; false when it is held.
    bool tryTake();
    // Gives the permit back.
    void give();
    bool available() const;

private:
    mutable std::mutex mutex_;
    std::condition_variable changed_;
    bool available_ = true;
};
