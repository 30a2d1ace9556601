#pragma once

#include <QElapsedTimer>
#include <QtGlobal>

// The time this process spent on the bases of its syncs, by kind, so that a benchmark can say
// what they add to a whole sync: as the clock on the wall saw it, and as the processor time of
// the thread that waited (steadier on a busy machine). Counted from any thread.
namespace BaseCosts {

enum class Kind {
    Read,      // a base file read and checked
    Collect,   // a base taken from a copy
    Write,     // a base file written and flushed, as far as the sync waited for it
    Unchanged, // two copies compared with their base
};
constexpr int kKinds = 4;

struct Spent {
    qint64 wall = 0;      // nanoseconds
    qint64 processor = 0; // nanoseconds
};

void add(Kind kind, Spent spent);
Spent spent(Kind kind);
void reset();

// This thread's processor time so far, in nanoseconds.
qint64 threadProcessorTime();

// Adds the time from its making to its end.
class Timer {
public:
    explicit Timer(Kind kind) : kind_(kind), processor_(threadProcessorTime()) { timer_.start(); }
    ~Timer() { add(kind_, {timer_.nsecsElapsed(), threadProcessorTime() - processor_}); }
    Timer(const Timer&) = delete;
    Timer& operator=(const Timer&) = delete;

private:
    Kind kind_;
    qint64 processor_;
    QElapsedTimer timer_;
};

} // namespace BaseCosts
