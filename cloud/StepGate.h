#pragma once

#include <QMutex>
#include <QWaitCondition>

// The worker of a Dropbox job waits here for each step's response. Steps are numbered: a
// response releases only the step it belongs to, so a late answer of a cancelled request can
// never release a later step (a clean-up after a stop waits for its own answer).
class StepGate {
public:
    // Worker: a new step begins; answers its number.
    quint64 begin();
    // Worker: waits until the step has ended; true when it succeeded.
    bool wait(quint64 step);
    // Whether wait(step) would return at once.
    bool hasEnded(quint64 step) const;
    // Main thread: the response of `step`; ignored for any other step, or when it already ended.
    void finish(quint64 step, bool ok);
    // Main thread (stop): the step now in flight ends as failed at once.
    void releaseCurrent();
    // Every step fails at once from now on; the gateway is going away.
    void shutDown();
    bool isShutDown() const;

private:
    mutable QMutex mutex_;
    QWaitCondition changed_;
    quint64 current_ = 0;
    bool ended_ = true;
    bool ok_ = false;
    bool shutDown_ = false;
};
