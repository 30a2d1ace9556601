/*
 * Checks that runAndWait runs a job at once when it is already on the main thread and, when called
 * from a worker, blocks that worker until the main thread has run the job, while post only queues
 * a job for a later turn of the event loop.
 */
#include "MainThread.h"

#include "TestSupport.h"

#include <QThread>

#include <gtest/gtest.h>

#include <atomic>

TEST(MainThread, runAndWaitRunsInlineOnTheMainThread)
{
    bool ran = false;
    MainThread::runAndWait([&] { ran = true; });
    EXPECT_TRUE(ran);
    EXPECT_TRUE(MainThread::isCurrent());
}

TEST(MainThread, runAndWaitFromAWorkerBlocksUntilTheJobRanOnTheMainThread)
{
    QThread* mainThread = QThread::currentThread();
    std::atomic<bool> onMain{false};
    std::atomic<bool> workerSawResult{false};
    QThread* worker = QThread::create([&] {
        EXPECT_FALSE(MainThread::isCurrent());
        MainThread::runAndWait([&] { onMain = QThread::currentThread() == mainThread; });
        workerSawResult = onMain.load();
    });
    worker->start();
    // The worker cannot finish until the main thread runs its job, so its finish is awaited
    // through waitUntil before wait() reaps the thread.
    ASSERT_TRUE(testsupport::waitUntil([&] { return worker->isFinished(); }));
    worker->wait();
    delete worker;
    EXPECT_TRUE(workerSawResult);
}

TEST(MainThread, postQueuesForLater)
{
    bool ran = false;
    MainThread::post([&] { ran = true; });
    EXPECT_FALSE(ran);
    ASSERT_TRUE(testsupport::waitUntil([&] { return ran; }));
}
