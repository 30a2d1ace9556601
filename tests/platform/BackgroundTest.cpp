#include "Background.h"

#include "TestSupport.h"

#include <QThread>

#include <gtest/gtest.h>

#include <atomic>
#include <memory>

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
