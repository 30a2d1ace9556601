/*
 * Creates the program's thread pools when they are first used, as objects that are never deleted,
 * and each one registers a post routine that waits for its work when the application object is
 * torn down. SideTask lets one job run exactly once, either on a free thread of the beside pool or
 * on the thread that waits for it. A mutex-guarded state moves from Waiting to Running to Done,
 * and whichever side claims it first runs it. inParallel uses SideTask helpers that, together with
 * the caller, take indices from one shared atomic counter, so each index is handled by one thread
 * only.
 */
#include "WorkPools.h"

#include "LongRun.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QThread>

#include <algorithm>
#include <atomic>
#include <vector>

namespace Background {

namespace {

int machineThreads()
{
    // Never below one, whatever idealThreadCount() reports.
    return std::max(1, QThread::idealThreadCount());
}

// Work beside other work waits mostly on a disk: a few more threads than processors.
int besideThreads()
{
    // At least four: two processors give 4 threads, eight give 8.
    return std::max(4, machineThreads());
}

// A pool that lives for the whole run of the program.
QThreadPool* lastingPool(int threads)
{
    // No parent, and never deleted.
    auto* pool = new QThreadPool;
    pool->setMaxThreadCount(threads);
    return pool;
}

} // namespace

// As Qt's global pool did, the program's own pools end their work before the program ends.
QThreadPool* sharedPool()
{
    static QThreadPool* const pool = [] {
        // The routine calls sharedPool() again; by then the static is initialised, so it gets this
        // same pool.
        qAddPostRoutine([] { sharedPool()->waitForDone(); });
        return lastingPool(machineThreads());
    }();
    return pool;
}

QThreadPool* besidePool()
{
    static QThreadPool* const pool = [] {
        qAddPostRoutine([] { besidePool()->waitForDone(); });
        return lastingPool(besideThreads());
    }();
    return pool;
}

void holdPoolsTo(int threads)
{
    const bool held = threads > 0;
    // Zero or a negative count gives each pool back its usual size.
    sharedPool()->setMaxThreadCount(held ? threads : machineThreads());
    besidePool()->setMaxThreadCount(held ? threads : besideThreads());
    longRunPool()->setMaxThreadCount(held ? threads : kLongRunThreads);
    QThreadPool::globalInstance()->setMaxThreadCount(held ? threads : machineThreads());
}

bool waitForPools(int msecs)
{
    const QDeadlineTimer deadline(msecs);
    // One deadline covers both waits, so the second waits only for the time left. && skips the
    // beside pool when the shared pool did not become idle in time.
    return sharedPool()->waitForDone(int(std::max<qint64>(0, deadline.remainingTime()))) &&
           besidePool()->waitForDone(int(std::max<qint64>(0, deadline.remainingTime())));
}

namespace detail {

SideTask::SideTask(std::function<void()> work) : shared_(std::make_shared<Shared>())
{
    shared_->work = std::move(work);
}

bool SideTask::claim(Shared& shared)
{
    // Only the first caller to find it Waiting gets to run the work.
    const std::lock_guard lock(shared.mutex);
    if (shared.state != State::Waiting)
        return false;
    shared.state = State::Running;
    return true;
}

void SideTask::end(Shared& shared)
{
    {
        const std::lock_guard lock(shared.mutex);
        shared.state = State::Done;
    }
    // Waiters in finish() and drop() wake only after the state is Done.
    shared.done.notify_all();
}

bool SideTask::offer()
{
    // tryStart: a task queued behind busy threads could wait for its own waiter.
    return besidePool()->tryStart([shared = shared_] {
        // The waiter has already run or dropped it.
        if (!claim(*shared))
            return;
        shared->work();
        end(*shared);
    });
}

void SideTask::finish()
{
    // No thread has begun it, so the caller runs it here instead of waiting.
    if (claim(*shared_)) {
        shared_->work();
        end(*shared_);
        return;
    }
    std::unique_lock lock(shared_->mutex);
    // Another thread is running it; wait until end() marks it Done.
    shared_->done.wait(lock, [this] { return shared_->state == State::Done; });
}

void SideTask::drop()
{
    std::unique_lock lock(shared_->mutex);
    // Never begun: marked Done, so a pool thread that starts it later returns at once.
    if (shared_->state == State::Waiting) {
        shared_->state = State::Done;
        return;
    }
    // Already running: wait, because the work may use what its owner holds.
    shared_->done.wait(lock, [this] { return shared_->state == State::Done; });
}

} // namespace detail

void inParallel(qsizetype count, const std::function<void(qsizetype)>& each)
{
    // drain captures the counter by reference, which holds because this function does not return
    // until every helper is finished.
    std::atomic<qsizetype> next{0};
    const auto drain = [&] {
        // The counter may pass count, since each thread makes one extra fetch before it stops.
        // With count 3, indices 0, 1 and 2 each run once.
        for (qsizetype i = next++; i < count; i = next++)
            each(i);
    };
    std::vector<std::unique_ptr<detail::SideTask>> helpers;
    // The caller is one worker, so count - 1 helpers: count 1 gives none, and count 0 gives -1, so
    // the loop does not run.
    const qsizetype wanted = std::min<qsizetype>(count - 1, besidePool()->maxThreadCount());
    for (qsizetype i = 0; i < wanted; ++i) {
        auto helper = std::make_unique<detail::SideTask>(drain);
        // A refusal means no thread is free, so later offers would fail too.
        if (!helper->offer())
            break;
        helpers.push_back(std::move(helper));
    }
    drain();
    // A helper no thread took runs drain here, finds the counter used up and returns at once.
    for (const auto& helper : helpers)
        helper->finish();
}

} // namespace Background
