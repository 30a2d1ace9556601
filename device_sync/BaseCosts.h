#pragma once

#include <QElapsedTimer>
#include <QtGlobal>

// The time this process spent on the bases of its syncs, by kind, so that a benchmark can say
// what they add to a whole sync. Counted from any thread.
namespace BaseCosts {

enum class Kind {
    Read,      // a base file read and checked
    Collect,   // a base taken from a copy
    Write,     // a base file written and flushed
    Unchanged, // two copies compared with their base
};
constexpr int kKinds = 4;

void add(Kind kind, qint64 nanoseconds);
qint64 nanoseconds(Kind kind);
void reset();

// Adds the time from its making to its end.
class Timer {
public:
    explicit Timer(Kind kind) : kind_(kind) { timer_.start(); }
    ~Timer() { add(kind_, timer_.nsecsElapsed()); }
    Timer(const Timer&) = delete;
    Timer& operator=(const Timer&) = delete;

private:
    Kind kind_;
    QElapsedTimer timer_;
};

} // namespace BaseCosts
