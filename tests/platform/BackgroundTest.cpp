/*
 * Tests the background runner. Background::run sends one function to another thread and hands its
 * return value to a second function on the thread of a context object. Background::start also
 * gives the work a Steps object, which queues closures back to that thread in order and carries a
 * stop flag the work polls, and it returns a Run handle that can stop the work, be asked about it,
 * or be waited on. The cases check that a destroyed context drops what is still owed to it, that
 * the last function may delete its own context, and that pools held to one or two threads still
 * finish work that waits on more work.
 */
#include "Background.h"
#include "LongRun.h"

#include "TestSupport.h"
#include "WorkPools.h"

#include <QThread>

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <vector>

TEST(Background, theResultComesBackOnTheContextsThreadAfterTheWorkRanElsewhere)
{
    QObject context;
    QThread* mainThread = QThread::currentThread();
    // Written on the worker thread, so atomic; it starts true so that the check below fails if the
    // work never ran or ran on the main thread.
    std::atomic<bool> workedOnMain{true};
    int answer = 0;
    bool thenOnMain = false;
    Background::run(
        &context,
        [&] {
            workedOnMain = QThread::currentThread() == mainThread;
            return 42;
        },
        [&](int result) {
            answer = result;
            thenOnMain = QThread::currentThread() == mainThread;
        });
    // The work returns 42 and answer starts at 0, so a non-zero answer means the result function
    // has run.
    ASSERT_TRUE(testsupport::waitUntil([&] { return answer != 0; }));
    EXPECT_EQ(answer, 42);
    EXPECT_FALSE(workedOnMain.load());
    EXPECT_TRUE(thenOnMain);
}

TEST(Background, aResultWhoseContextHasGoneIsDropped)
{
    auto context = std::make_unique<QObject>();
    std::atomic<bool> release{false};
    bool thenRan = false;
    // The work blocks on release, so the context can be destroyed before any result could be
    // delivered.
    QFuture<void> future = Background::run(
        context.get(),
        [&] {
            while (!release.load())
                QThread::msleep(1);
        },
        [&] { thenRan = true; });
    // The context goes first and only then is the work let go, so the result is ready only after
    // its context is gone.
    context.reset();
    release = true;
    future.waitForFinished();
    // Both calls flush any delivery still queued, so thenRan staying false means the result was
    // dropped, not merely late.
    QCoreApplication::processEvents();
    QCoreApplication::sendPostedEvents();
    EXPECT_FALSE(thenRan);
}

TEST(Background, thenMayDeleteItsOwnContext)
{
    auto* context = new QObject;
    bool done = false;
    // done is set by the destroyed signal, so the wait ends only once the delete inside the result
    // function has run.
    QObject::connect(context, &QObject::destroyed, [&] { done = true; });
    Background::run(
        context, [] { return 1; }, [context](int) { delete context; });
    EXPECT_TRUE(testsupport::waitUntil([&] { return done; }));
}

// --- long runs with steps and Stop

TEST(LongRun, stepsArriveInOrderOnTheContextsThreadAndTheResultAfterThem)
{
    QObject context;
    QThread* mainThread = QThread::currentThread();
    std::vector<int> seen;
    bool stepsOnMain = true;
    std::vector<int> order;
    bool done = false;
    Background::start(
        &context,
        [&order, mainThread, &stepsOnMain](const Background::Steps& steps) {
            EXPECT_NE(QThread::currentThread(), mainThread);
            // Fifty reports, each pushing its own index; the result function copies the list, so
            // its size shows whether every step arrived before the result.
            for (int i = 0; i < 50; ++i)
                steps.report([i, &order, mainThread, &stepsOnMain] {
                    // Stays true only if every one of the fifty steps ran on the main thread.
                    stepsOnMain = stepsOnMain && QThread::currentThread() == mainThread;
                    order.push_back(i);
                });
        },
        [&] {
            seen = order;
            done = true;
        });
    ASSERT_TRUE(testsupport::waitUntil([&] { return done; }));
    ASSERT_EQ(seen.size(), 50u);
    for (int i = 0; i < 50; ++i)
        EXPECT_EQ(seen[size_t(i)], i);
    EXPECT_TRUE(stepsOnMain);
}

TEST(LongRun, stopIsAFlagTheWorkPollsAndItsResultStillComesBack)
{
    QObject context;
    std::atomic<bool> started{false};
    // -1 marks that no result has come yet; the work returns 1.
    int result = -1;
    Background::Run run = Background::start(
        &context,
        [&started](const Background::Steps& steps) {
            started = true;
            while (!steps.stopRequested())
                QThread::msleep(1);
            return 1;
        },
        [&](int r) { result = r; });
    // Waits until the work is inside its loop, so isRunning and stopRequested are checked while it
    // is really running.
    ASSERT_TRUE(testsupport::waitUntil([&] { return started.load(); }));
    EXPECT_TRUE(run.isRunning());
    EXPECT_FALSE(run.stopRequested());
    // Only the flag is set; the work sees it at its next poll, leaves the loop and returns 1,
    // which is still delivered.
    run.stop();
    EXPECT_TRUE(run.stopRequested());
    ASSERT_TRUE(testsupport::waitUntil([&] { return result != -1; }));
    EXPECT_EQ(result, 1);
    EXPECT_FALSE(run.isRunning());
}

TEST(LongRun, stepsAndResultOfAGoneContextAreDroppedAndTheRunCanBeAwaited)
{
    auto context = std::make_unique<QObject>();
    std::atomic<bool> release{false};
    std::atomic<int> reported{0};
    bool anything = false;
    Background::Run run = Background::start(
        context.get(),
        [&](const Background::Steps& steps) {
            // The second report below runs after the context is gone; reported shows the work
            // carried on past it.
            steps.report([&] { anything = true; }); // queued, then dropped with the context
            while (!release.load())
                QThread::msleep(1);
            steps.report([&] { anything = true; });
            ++reported;
        },
        [&] { anything = true; });
    context.reset();
    release = true;
    // wait blocks until the work has ended, so the flushes below see everything the run ever
    // queued.
    run.wait();
    EXPECT_FALSE(run.isRunning());
    QCoreApplication::processEvents();
    QCoreApplication::sendPostedEvents();
    EXPECT_EQ(reported.load(), 1);
    EXPECT_FALSE(anything);
}

TEST(LongRun, aRunLetsGoOfItsContextAtItsEndAndThenMayDeleteIt)
{
    auto* context = new QObject;
    bool done = false;
    Background::start(
        context, [](const Background::Steps&) { return 1; },
        [context, &done](int) {
            EXPECT_EQ(context->children().size(), 1); // this run's own link
            done = true;
        });
    ASSERT_TRUE(testsupport::waitUntil([&] { return done; }));
    // The run's link is gone only after its end, so this waits for it rather than checking at
    // once.
    EXPECT_TRUE(testsupport::waitUntil([&] { return context->children().isEmpty(); }));

    bool gone = false;
    QObject::connect(context, &QObject::destroyed, [&] { gone = true; });
    // A second run on the same context whose result function deletes it; gone is set by destroyed.
    Background::start(
        context, [](const Background::Steps&) {}, [context] { delete context; });
    EXPECT_TRUE(testsupport::waitUntil([&] { return gone; }));
}

TEST(LongRun, runsOnTheGivenPoolOrApartFromTheSharedOne)
{
    QObject context;
    QThreadPool own;
    std::atomic<bool> release{false};
    Background::Run onOwn = Background::start(
        &context,
        [&](const Background::Steps&) {
            while (!release.load())
                QThread::msleep(1);
        },
        [] {}, &own);
    // One active thread in the private pool shows the work ran there.
    EXPECT_TRUE(testsupport::waitUntil([&] { return own.activeThreadCount() == 1; }));
    release = true;
    onOwn.wait();

    // A run that waits holds none of the shared pool's threads.
    release = false;
    // Taken before the start so the count after it can show the waiting run took no shared thread.
    const int sharedActive = Background::sharedPool()->activeThreadCount();
    Background::Run waiting = Background::start(
        &context,
        [&](const Background::Steps&) {
            while (!release.load())
                QThread::msleep(1);
        },
        [] {});
    EXPECT_EQ(Background::sharedPool()->activeThreadCount(), sharedActive);
    EXPECT_TRUE(waiting.isRunning());
    release = true;
    waiting.wait();
}

namespace {

// Holds the program's pools to `threads` for one case, as a machine of that many processors.
class HeldPools {
public:
    // Waits for all background work before lifting the hold with holdPoolsTo(0), so nothing from
    // the case still runs once the pools are let go.
    explicit HeldPools(int threads) { Background::holdPoolsTo(threads); }
    ~HeldPools()
    {
        testsupport::waitForBackgroundWork();
        Background::holdPoolsTo(0);
    }
};

// Work that waits for work beside it, which waits for work beside it in turn, as a restore waits
// for a copy's proof, which checks the copy's databases side by side.
int nestedWork(int depth)
{
    // At the bottom each call sleeps briefly and counts 1, so work really overlaps.
    if (depth == 0) {
        QThread::msleep(2);
        return 1;
    }
    std::atomic<int> sum{0};
    Background::Beside beside([depth] { return nestedWork(depth - 1); });
    // The callback may run on several threads at once, hence the atomic sum.
    Background::inParallel(3, [&](qsizetype) { sum += nestedWork(depth - 1); });
    // take waits for the beside work; each level adds one beside call and three parallel calls, so
    // nestedWork(1) is 4, nestedWork(2) 16 and nestedWork(3) 64.
    return sum + beside.take();
}

} // namespace

TEST(WorkPools, workThatWaitsForWorkBesideItEndsWithOneOrTwoThreads)
{
    // Each pass holds the pools to that many threads, then lifts the hold when held leaves scope.
    for (const int threads : {1, 2}) {
        SCOPED_TRACE(threads);
        const HeldPools held(threads);
        QObject context;
        // More jobs than threads: every thread of each pool is a waiter.
        std::vector<int> answers;
        for (int job = 0; job < 3; ++job)
            Background::run(
                &context, [] { return nestedWork(3); }, [&](int sum) { answers.push_back(sum); });
        int longAnswer = 0;
        Background::start(
            &context, [](const Background::Steps&) { return nestedWork(3); },
            [&](int sum) { longAnswer = sum; });
        EXPECT_TRUE(testsupport::waitUntil(
            "nested work on pools of one or two threads",
            [&] { return answers.size() == 3 && longAnswer != 0; }, 30000));
        // Each job is nestedWork(3), that is 4 × 4 × 4 = 64.
        EXPECT_EQ(answers, std::vector<int>(3, 64));
        EXPECT_EQ(longAnswer, 64);
    }
}

TEST(WorkPools, workNoThreadTookRunsInItsWaiterOrNotAtAllWhenItIsDropped)
{
    const HeldPools held(1);
    std::atomic<bool> release{false};
    std::atomic<bool> holding{false};
    // Takes the one thread of the held pool and keeps it until release is set.
    Background::Beside holder([&] {
        holding = true;
        while (!release)
            QThread::msleep(1);
        return true;
    });
    ASSERT_TRUE(testsupport::waitUntil("the beside pool's one thread taken",
                                       [&] { return holding.load(); }));
    bool droppedRan = false;
    {
        // Destroyed without take while no thread is free, so its work must not run at all.
        Background::Beside dropped([&] { return droppedRan = true; });
    }
    EXPECT_FALSE(droppedRan);
    QThread* ranOn = nullptr;
    Background::Beside waited([&] { return ranOn = QThread::currentThread(); });
    // With no free thread, take runs the work on the calling thread, so the returned thread is the
    // test's own.
    EXPECT_EQ(waited.take(), QThread::currentThread());
    release = true;
    EXPECT_TRUE(holder.take());
}
