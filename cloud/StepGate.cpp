/*
 * Keeps one current step number under a mutex: the worker begins a step and waits on it, while the
 * main thread ends that number, ends whatever step is current, or shuts the gate down. Every
 * change wakes all waiters, and each rechecks its own step number.
 */
#include "StepGate.h"

quint64 StepGate::begin()
{
    QMutexLocker lock(&mutex_);
    ++current_;
    // After a shutdown a new step starts already ended, so its wait returns false at once.
    ended_ = shutDown_;
    ok_ = false;
    return current_;
}

bool StepGate::wait(quint64 step)
{
    QMutexLocker lock(&mutex_);
    while (step == current_ && !ended_ && !shutDown_)
        changed_.wait(&mutex_);
    return step == current_ && ended_ && ok_ && !shutDown_;
}

bool StepGate::hasEnded(quint64 step) const
{
    QMutexLocker lock(&mutex_);
    return step != current_ || ended_ || shutDown_;
}

void StepGate::finish(quint64 step, bool ok)
{
    QMutexLocker lock(&mutex_);
    if (step != current_ || ended_)
        return;
    ended_ = true;
    ok_ = ok;
    changed_.wakeAll();
}

void StepGate::releaseCurrent()
{
    QMutexLocker lock(&mutex_);
    if (!ended_) {
        ended_ = true;
        ok_ = false;
    }
    changed_.wakeAll();
}

void StepGate::shutDown()
{
    QMutexLocker lock(&mutex_);
    shutDown_ = true;
    changed_.wakeAll();
}

bool StepGate::isShutDown() const
{
    QMutexLocker lock(&mutex_);
    return shutDown_;
}
