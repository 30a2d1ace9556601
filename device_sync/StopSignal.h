#pragma once

#include <atomic>

// A stop request for one network thread. Besides the flag, it wakes every socket wait of that
// thread at once, so that a stop never has to sit out a time-out.
class StopSignal {
public:
    StopSignal();
    ~StopSignal();
    StopSignal(const StopSignal&) = delete;
    StopSignal& operator=(const StopSignal&) = delete;

    // Safe from any thread; stays set.
    void request();
    bool requested() const { return requested_.load(std::memory_order_acquire); }
    // Readable once a stop was requested; socket waits poll it beside their socket.
    int fd() const { return fd_; }

private:
    std::atomic<bool> requested_{false};
    int fd_ = -1;
};
