/*
 * Tests FaultPoint, a process-wide step counter. Unarmed, every step runs and nothing is counted.
 * arm(n) counts each successful step; the n-th still runs its action but reports false and trips
 * the point, after which no action runs until disarm. arm(0) only counts, and armFromEnvironment
 * ends the process at the armed step.
 */
#include "FaultPoint.h"

#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

namespace {

class FaultPointTest : public ::testing::Test {
protected:
    // The armed state outlives each case, so it is cleared after every one.
    void TearDown() override { FaultPoint::disarm(); }
};

} // namespace

TEST_F(FaultPointTest, unarmedNothingIsCountedOrRefused)
{
    int made = 0;
    for (int i = 0; i < 3; ++i)
        EXPECT_TRUE(FaultPoint::step([&] { return ++made > 0; }));
    EXPECT_EQ(made, 3);
    // Unarmed steps are not counted at all.
    EXPECT_EQ(FaultPoint::steps(), 0);
    EXPECT_FALSE(FaultPoint::tripped());
}

TEST_F(FaultPointTest, frozenAfterTheArmedStepNothingMoreHappens)
{
    FaultPoint::arm(2);
    int made = 0;
    EXPECT_TRUE(FaultPoint::step([&] { return ++made > 0; }));
    // A step whose action fails returns false without being counted or tripping the point.
    EXPECT_FALSE(FaultPoint::step([] { return false; })); // a failed step is not counted
    // This is the second counted step, the armed one: its action runs, taking made to 2, but the
    // step reports false.
    EXPECT_FALSE(FaultPoint::step([&] { return ++made > 0; }));
    EXPECT_EQ(made, 2);
    EXPECT_TRUE(FaultPoint::tripped());
    EXPECT_FALSE(FaultPoint::allows());
    // Once tripped, actions no longer run and the count stays at 2.
    EXPECT_FALSE(FaultPoint::step([&] { return ++made > 0; }));
    EXPECT_EQ(made, 2);
    EXPECT_EQ(FaultPoint::steps(), 2);

    FaultPoint::disarm();
    EXPECT_TRUE(FaultPoint::step([&] { return ++made > 0; }));
    EXPECT_EQ(made, 3);
}

TEST_F(FaultPointTest, countingOnlyNeverEndsTheRun)
{
    // A step count of 0 counts steps without ever tripping.
    FaultPoint::arm(0);
    for (int i = 0; i < 5; ++i)
        EXPECT_TRUE(FaultPoint::done());
    EXPECT_EQ(FaultPoint::steps(), 5);
    EXPECT_FALSE(FaultPoint::tripped());
}

TEST_F(FaultPointTest, exitModeEndsTheProcessAtTheArmedStep)
{
    // Run in a child process, so the process that ends is not the one running the tests.
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        ::setenv("CARDEXO_FAULT_AFTER", "2", 1);
        FaultPoint::armFromEnvironment();
        FaultPoint::done();
        FaultPoint::done();
        ::_exit(0); // not reached
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    // The child is expected to end at the second done with exit status 86, not with the 0 after
    // it.
    EXPECT_EQ(WEXITSTATUS(status), 86);
}
