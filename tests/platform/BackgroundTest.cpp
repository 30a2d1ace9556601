#include "Background.h"
#include "LongRun.h"

#include "TestSupport.h"

#include <QThread>

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <vector>

TEST(Background, theResultComesBackOnTheContextsThreadAfterTheWorkRanElsewhere)
{
    QObject context;
    QThread* mainThread = QThread::currentThread();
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
    QFuture<void> future = Background::run(
        context.get(),
        [&] {
            while (!release.load())
                QThread::msleep(1);
        },
        [&] { thenRan = true; });
    context.reset();
    release = true;
    future.waitForFinished();
    QCoreApplication::processEvents();
    QCoreApplication::sendPostedEvents();
    EXPECT_FALSE(thenRan);
}

TEST(Background, thenMayDeleteItsOwnContext)
{
    auto* context = new QObject;
    bool done = false;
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
            for (int i = 0; i < 50; ++i)
                steps.report([i, &order, mainThread, &stepsOnMain] {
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
    ASSERT_TRUE(testsupport::waitUntil([&] { return started.load(); }));
    EXPECT_TRUE(run.isRunning());
    EXPECT_FALSE(run.stopRequested());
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
            steps.report([&] { anything = true; }); // queued, then dropped with the context
            while (!release.load())
                QThread::msleep(1);
            steps.report([&] { anything = true; });
            ++reported;
        },
        [&] { anything = true; });
    context.reset();
    release = true;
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
    EXPECT_TRUE(testsupport::waitUntil([&] { return context->children().isEmpty(); }));

    bool gone = false;
    QObject::connect(context, &QObject::destroyed, [&] { gone = true; });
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
    EXPECT_TRUE(testsupport::waitUntil([&] { return own.activeThreadCount() == 1; }));
    release = true;
    onOwn.wait();

    // A run that waits holds none of the shared pool's threads.
    release = false;
    const int sharedActive = QThreadPool::globalInstance()->activeThreadCount();
    Background::Run waiting = Background::start(
        &context,
        [&](const Background::Steps&) {
            while (!release.load())
                QThread::msleep(1);
        },
        [] {});
    EXPECT_EQ(QThreadPool::globalInstance()->activeThreadCount(), sharedActive);
    EXPECT_TRUE(waiting.isRunning());
    release = true;
    waiting.wait();
}
