#include "AfterFirstPaint.h"
#include "TestSupport.h"

#include <QTest>
#include <QWidget>

#include <gtest/gtest.h>

namespace {

// Shows a window until it has painted.
void paintAWindow()
{
    QWidget window;
    window.resize(200, 100);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window, testsupport::scaled(5000)));
    window.repaint();
    QTest::qWait(20);
}

} // namespace

// Work waits for the first paint and, from then on, while the program says it is busy (unless
// it is never held); it runs at once when the program is not busy at the paint.
TEST(AfterFirstPaint, heldWorkRunsOnlyOnceThePaintIsDoneAndTheProgramIdle)
{
    struct Case {
        const char* name;
        bool busyAtPaint;
        AfterFirstPaint::Hold hold;
    };
    using AfterFirstPaint::Hold;
    for (const Case& c : {Case{"idle", false, Hold::WhileBusy}, Case{"busy", true, Hold::WhileBusy},
                          Case{"busy, never held", true, Hold::Never}}) {
        SCOPED_TRACE(c.name);
        bool busy = c.busyAtPaint;
        int runs = 0;
        AfterFirstPaint::holdWhile([&busy] { return busy; });
        AfterFirstPaint::run([&runs] { ++runs; }, c.hold);
        QTest::qWait(20);
        EXPECT_EQ(runs, 0);

        paintAWindow();
        if (c.busyAtPaint && c.hold == Hold::WhileBusy) {
            QTest::qWait(3 * AfterFirstPaint::kBusyPollMs);
            EXPECT_EQ(runs, 0);
            busy = false;
        }
        EXPECT_TRUE(testsupport::waitUntil([&runs] { return runs > 0; }, 5000));
        QTest::qWait(2 * AfterFirstPaint::kBusyPollMs);
        EXPECT_EQ(runs, 1);
        AfterFirstPaint::holdWhile({});
    }
}
