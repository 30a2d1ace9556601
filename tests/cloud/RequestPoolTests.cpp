/*
 * Runs RequestPool against fake tasks that answer after a delay on the event loop and records what
 * the pool did with them. `Bench::task` builds a task closure; when the pool starts it, the
 * closure logs the start and counts it in flight, then answers through the pool's `Done` either at
 * once or from a timer. It hands back a `Cancel` that answers `false` if nothing has answered yet.
 * The pool is created with a limit, a failure policy and a stop predicate that reads
 * `Bench::stop`. `Bench::run` hands the pool an end callback that counts its calls, so each test
 * can check the end comes exactly once.
 */
#include "RequestPool.h"

#include "TestSupport.h"

#include <QPointer>
#include <QTimer>

#include <gtest/gtest.h>

namespace {

// Tasks that answer after a while on the event loop, and what the pool did with them.
struct Bench {
    // Task ids in the order the pool started them.
    QList<int> started;
    // Ids whose `Cancel` ran before the task had answered; a cancel after the answer is not
    // logged.
    QList<int> cancelled;
    // Raised when a task starts and lowered on its first answer only, so it counts tasks the pool
    // still waits on.
    int inFlight = 0;
    // Peak of `inFlight`, compared with the pool's limit.
    int mostInFlight = 0;
    // Read by the pool's stop predicate each time the pool calls it.
    bool stop = false;
    int finishedCount = 0;
    RequestPool::Outcome outcome;
    // Context for the single-shot timers: Qt drops pending timers whose context object is
    // destroyed, so no timer fires into a Bench that is gone.
    QObject context;

    std::shared_ptr<RequestPool> pool(int limit, RequestPool::OnFailure policy)
    {
        // The predicate captures `this`, so setting `bench.stop` takes effect at the pool's next
        // check.
        return RequestPool::create(limit, policy, [this] { return stop; });
    }

    // Task `id` answers `ok` after `ms` (at once when negative); `then` runs before it answers.
    RequestPool::Task task(int id, int ms, bool ok = true, std::function<void()> then = {})
    {
        // `id`, `ms`, `ok` and `then` are copied into the task, so one Bench can make many
        // independent tasks.
        return [this, id, ms, ok, then](RequestPool::Done done) -> RequestPool::Cancel {
            started << id;
            mostInFlight = qMax(mostInFlight, ++inFlight);
            // Shared by the timer callback and the cancel, so whichever comes second sees the
            // first already answered.
            auto answered = std::make_shared<bool>(false);
            const auto answer = [this, answered, done, then](bool result) {
                // `std::exchange` returns the old flag, so a timer firing after a cancel, or a
                // cancel after the timer, returns here: `done` runs at most once and `inFlight`
                // drops once.
                if (std::exchange(*answered, true))
                    return;
                --inFlight;
                // `then` runs before `done`, so tasks it adds reach the pool before the pool
                // learns this one finished, and it runs only on success.
                if (then && result)
                    then();
                done(result);
            };
            // A negative delay answers inside the start call itself, before the task has returned
            // its `Cancel`.
            if (ms < 0)
                answer(ok);
            else
                QTimer::singleShot(ms, &context, [answer, ok] { answer(ok); });
            // The cancel answers `false` through the same guard, so cancelling an answered task
            // changes nothing.
            return [this, id, answered, answer] {
                if (!*answered)
                    cancelled << id;
                answer(false);
            };
        };
    }

    // Each end increments `finishedCount`, so a second end would show as 2.
    void run(const std::shared_ptr<RequestPool>& pool)
    {
        pool->run([this](const RequestPool::Outcome& end) {
            ++finishedCount;
            outcome = end;
        });
    }

    bool waitForEnd()
    {
        // `true` once the end callback has run at least once.
        return testsupport::waitUntil([this] { return finishedCount > 0; });
    }
};

// Ids 0 to count−1 in order, e.g. `upTo(3)` is {0, 1, 2}.
QList<int> upTo(int count)
{
    QList<int> ids;
    for (int i = 0; i < count; ++i)
        ids << i;
    return ids;
}

} // namespace

TEST(RequestPool, startsTasksInOrderWithAtMostTheLimitInFlight)
{
    Bench bench;
    const auto pool = bench.pool(3, RequestPool::OnFailure::EndAll);
    for (int i = 0; i < 10; ++i)
        pool->add(bench.task(i, 5 + (i % 3) * 5));
    bench.run(pool);
    ASSERT_TRUE(bench.waitForEnd());
    EXPECT_TRUE(bench.outcome.ok);
    EXPECT_EQ(bench.started, upTo(10));
    // Equal to 3, not just at most 3: the pool fills every slot.
    EXPECT_EQ(bench.mostInFlight, 3);
    // −1 when no group failed.
    EXPECT_EQ(bench.outcome.firstFailedGroup, -1);
}

TEST(RequestPool, anEmptyPoolAndTasksThatAnswerAtOnceEndAtOnce)
{
    Bench empty;
    const auto none = empty.pool(4, RequestPool::OnFailure::EndAll);
    // With no tasks the end comes synchronously inside `run`, so the count is checked without
    // waiting.
    empty.run(none);
    EXPECT_EQ(empty.finishedCount, 1);
    EXPECT_TRUE(empty.outcome.ok);

    Bench bench;
    const auto pool = bench.pool(2, RequestPool::OnFailure::EndAll);
    for (int i = 0; i < 5; ++i)
        pool->add(bench.task(i, -1));
    bench.run(pool);
    EXPECT_EQ(bench.finishedCount, 1);
    EXPECT_TRUE(bench.outcome.ok);
    EXPECT_EQ(bench.started, upTo(5));
}

TEST(RequestPool, theFirstFailureCancelsThoseInFlightStartsNoMoreAndEndsOnce)
{
    Bench bench;
    const auto pool = bench.pool(3, RequestPool::OnFailure::EndAll);
    for (int i = 0; i < 10; ++i)
        pool->add(bench.task(i, i == 1 ? 5 : 2000, i != 1), i / 2);
    bench.run(pool);
    ASSERT_TRUE(bench.waitForEnd());
    // Lets any late timers or a second end callback run before the count is checked.
    QCoreApplication::processEvents();
    EXPECT_EQ(bench.finishedCount, 1);
    EXPECT_FALSE(bench.outcome.ok);
    EXPECT_FALSE(bench.outcome.stopped);
    // Task 1's group, since 1 / 2 is 0.
    EXPECT_EQ(bench.outcome.firstFailedGroup, 0);
    EXPECT_EQ(bench.outcome.failedGroups, QSet<int>{0});
    // Limit 3 starts 0, 1 and 2; after the failure nothing more starts.
    EXPECT_EQ(bench.started, QList<int>({0, 1, 2}));
    // Task 1 is absent because it had already answered when the others were cancelled.
    EXPECT_EQ(bench.cancelled, QList<int>({0, 2}));
}

TEST(RequestPool, aFailedGroupIsSkippedAndTheOthersGoOnWhenAskedTo)
{
    Bench bench;
    const auto pool = bench.pool(2, RequestPool::OnFailure::SkipGroup);
    // Group 0: tasks 0 (fails), 2, 4; group 1: tasks 1, 3, 5.
    for (int i = 0; i < 6; ++i)
        pool->add(bench.task(i, 5, i != 0), i % 2);
    bench.run(pool);
    ASSERT_TRUE(bench.waitForEnd());
    EXPECT_FALSE(bench.outcome.ok);
    EXPECT_EQ(bench.outcome.failedGroups, QSet<int>{0});
    // Limit 2 starts 0 and 1; 0 fails, so 2 and 4 of its group are never started, while group 1
    // goes on with 3 and 5.
    EXPECT_EQ(bench.started, QList<int>({0, 1, 3, 5}));
    // Skipping a group cancels nothing.
    EXPECT_TRUE(bench.cancelled.isEmpty());
}

TEST(RequestPool, tasksAddedWhileRunningRunToo)
{
    Bench bench;
    const auto pool = bench.pool(2, RequestPool::OnFailure::EndAll);
    // The `then` callbacks hold a weak pointer rather than the shared pointer, so the tasks do not
    // own the pool they add to.
    std::weak_ptr<RequestPool> weak = pool;
    // Task 0 adds 10 and 11 when it answers; 10 adds 20.
    pool->add(bench.task(0, 5, true, [&bench, weak] {
        weak.lock()->add(
            bench.task(10, 5, true, [&bench, weak] { weak.lock()->add(bench.task(20, -1)); }));
        weak.lock()->add(bench.task(11, 5));
    }));
    // Task 1 takes 30 ms and stays in flight while 0's descendants are added, so they share the
    // second slot.
    pool->add(bench.task(1, 30));
    bench.run(pool);
    ASSERT_TRUE(bench.waitForEnd());
    EXPECT_TRUE(bench.outcome.ok);
    // The pool ends only after 20, the last task added at run time, has answered.
    EXPECT_EQ(bench.started, QList<int>({0, 1, 10, 11, 20}));
}

TEST(RequestPool, aStopStartsNothingMoreAndEndsWhenThoseInFlightAreCancelled)
{
    Bench bench;
    const auto pool = bench.pool(3, RequestPool::OnFailure::EndAll);
    // The tests keep each started task's `Cancel` so the owner can cancel its requests itself, as
    // the stop sequence below does.
    QList<RequestPool::Cancel> cancels;
    for (int i = 0; i < 8; ++i) {
        pool->add([&bench, &cancels, i](RequestPool::Done done) -> RequestPool::Cancel {
            RequestPool::Cancel cancel = bench.task(i, 2000)(std::move(done));
            cancels << cancel;
            return cancel;
        });
    }
    bench.run(pool);
    // `run` starts the first three (the limit) synchronously, before any event loop turn.
    ASSERT_EQ(bench.started, QList<int>({0, 1, 2}));
    // The owner's stop: the flag, then every request of its own cancelled.
    bench.stop = true;
    // Only the three started tasks put a cancel in the list. Each answers `false` while the stop
    // flag is set.
    for (const RequestPool::Cancel& cancel : cancels)
        cancel();
    // The end came synchronously during the cancels, without the event loop.
    EXPECT_EQ(bench.finishedCount, 1);
    EXPECT_TRUE(bench.outcome.stopped);
    EXPECT_FALSE(bench.outcome.ok);
    // The `false` answers after the stop count as stopped, not as a failed group.
    EXPECT_EQ(bench.outcome.firstFailedGroup, -1);
    EXPECT_EQ(bench.started, QList<int>({0, 1, 2}));
}
