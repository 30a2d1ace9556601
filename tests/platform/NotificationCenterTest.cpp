/*
 * Exercises a notification center that calls observers by name and by sender. A plain post runs
 * the matching observers at once on the posting thread. Idle posts are held until the event loop
 * runs, and repeats with the same name and sender fold into the last one. An observer given a
 * context object runs on that object's thread and stops when the object is deleted, and
 * removeObserver takes the token that addObserver returned.
 */
#include "NotificationCenter.h"

#include "TestSupport.h"

#include <QThread>

#include <gtest/gtest.h>

#include <atomic>

TEST(NotificationCenter, postCallsMatchingObserversAtOnceOnThePostingThread)
{
    NotificationCenter center;
    int a = 0;
    int b = 0;
    int any = 0;
    // x and y serve only as distinct sender addresses; their values never matter.
    const int x = 0;
    const int y = 0;
    center.addObserver("DBEditDateNotification", &x, [&](const Notification& n) {
        ++a;
        EXPECT_EQ(n.userInfo.value("k").toInt(), 7);
    });
    center.addObserver("DBEditDateNotification", &y, [&](const Notification&) { ++b; });
    // A null sender makes this observer match every sender of the name, so it counts the post from
    // x as well.
    const int token =
        center.addObserver("DBEditDateNotification", nullptr, [&](const Notification&) { ++any; });
    center.post("DBEditDateNotification", &x, {{"k", 7}});
    EXPECT_EQ(a, 1);
    EXPECT_EQ(b, 0);
    EXPECT_EQ(any, 1);
    center.removeObserver(token);
    center.post("DBEditDateNotification", &y);
    EXPECT_EQ(b, 1);
    EXPECT_EQ(any, 1);
}

TEST(NotificationCenter, idlePostsArriveOnceAfterTheEventLoopRuns)
{
    NotificationCenter center;
    const int sender = 0;
    QList<int> seen;
    center.addObserver("DBBackgroundChangedNotification", nullptr,
                       [&](const Notification& n) { seen.append(n.userInfo.value("v").toInt()); });
    center.enqueueWhenIdle({"DBBackgroundChangedNotification", &sender, {{"v", 1}}});
    center.enqueueWhenIdle({"DBBackgroundChangedNotification", &sender, {{"v", 2}}});
    EXPECT_TRUE(seen.isEmpty());
    // Both idle posts share a name and a sender, so only the later one, v = 2, is delivered, and
    // the extra processEvents shows that no second delivery follows.
    ASSERT_TRUE(testsupport::waitUntil([&] { return !seen.isEmpty(); }));
    QCoreApplication::processEvents();
    EXPECT_EQ(seen, QList<int>{2});

    // A later post is a new delivery.
    center.enqueueWhenIdle({"DBBackgroundChangedNotification", &sender, {{"v", 3}}});
    ASSERT_TRUE(testsupport::waitUntil([&] { return seen.size() == 2; }));
}

TEST(NotificationCenter, idlePostsOfDifferentSendersAreNotFolded)
{
    NotificationCenter center;
    const int s1 = 0;
    const int s2 = 0;
    int count = 0;
    center.addObserver("N", nullptr, [&](const Notification&) { ++count; });
    center.enqueueWhenIdle({"N", &s1, {}});
    center.enqueueWhenIdle({"N", &s2, {}});
    // The third post repeats s1's, so three posts give two deliveries: one for s1 and one for s2.
    center.enqueueWhenIdle({"N", &s1, {}});
    ASSERT_TRUE(testsupport::waitUntil([&] { return count == 2; }));
    QCoreApplication::processEvents();
    EXPECT_EQ(count, 2);
}

TEST(NotificationCenter, contextObserverRunsOnItsOwnThreadAndEndsWithIt)
{
    NotificationCenter center;
    std::atomic<QThread*> ranOn{nullptr};
    auto* context = new QObject;
    center.addObserver("N", nullptr, context,
                       [&](const Notification&) { ranOn = QThread::currentThread(); });
    // The post comes from a worker, yet the observer must run on the thread of context, which is
    // this test's thread.
    QThread* worker = QThread::create([&] { center.post("N", nullptr); });
    worker->start();
    worker->wait();
    delete worker;
    ASSERT_TRUE(testsupport::waitUntil([&] { return ranOn.load() != nullptr; }));
    EXPECT_EQ(ranOn.load(), QThread::currentThread());

    ranOn = nullptr;
    // Deleting the context ends its observer, so the next post reaches no one.
    delete context;
    center.post("N", nullptr);
    QCoreApplication::processEvents();
    EXPECT_EQ(ranOn.load(), nullptr);
}
