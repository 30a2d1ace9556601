/*
 * Checks a widget stack controller that shows one view at a time inside a shared container.
 * Pushing hides the old top and shows the new one at full size, popping goes back, and a delegate
 * is told of each move with the view left on top. The fixture builds three hidden siblings, shows
 * only the root, sets the delegate before the root and turns animation off so every move finishes
 * inside its call; one test turns animation on to check that the end state is the same.
 */
#include "NavigationController.h"

#include <QWidget>

#include <gtest/gtest.h>

namespace {

// Records the top view passed to each callback, in order, so tests can both count notifications
// and see which view each one reported.
struct CountingDelegate : NavigationControllerDelegate {
    QList<QWidget*> pushes;
    QList<QWidget*> pops;
    void navigationControllerDidPush(NavigationController*, QWidget* top) override
    {
        pushes.append(top);
    }
    void navigationControllerDidPopTo(NavigationController*, QWidget* top) override
    {
        pops.append(top);
    }
};

struct StackFixture : ::testing::Test {
    QWidget container;
    // Declared after container so it exists when these are built; as Qt children they are deleted
    // with it, after stack and delegate are destroyed.
    QWidget* a = new QWidget(&container);
    QWidget* b = new QWidget(&container);
    QWidget* c = new QWidget(&container);
    NavigationController stack;
    CountingDelegate delegate;

    void SetUp() override
    {
        // Zero makes each push and pop complete before the call returns. The setting is static, so
        // it is set again here for every test, undoing the 30 used by the animated test.
        NavigationController::setAnimationDuration(0);
        container.resize(600, 400);
        for (QWidget* w : {a, b, c}) {
            w->setGeometry(0, 0, 600, 400);
            w->hide();
        }
        a->show();
        container.show();
        // The delegate is set before setRoot, yet the tests expect no push or pop recorded from
        // it, so setting the root is not reported as a move.
        stack.setDelegate(&delegate);
        stack.setRoot(a);
    }
};

} // namespace

TEST_F(StackFixture, pushShowsTheNewViewInPlaceAndHidesTheOldOne)
{
    stack.pushView(b);
    EXPECT_EQ(stack.views(), (QList<QWidget*>{a, b}));
    EXPECT_EQ(stack.topView(), b);
    EXPECT_TRUE(b->isVisible());
    EXPECT_FALSE(a->isVisible());
    EXPECT_EQ(b->geometry(), QRect(0, 0, 600, 400));
    EXPECT_EQ(delegate.pushes, QList<QWidget*>{b});
}

// A second push of the current top changes nothing: the size stays 2 and the delegate is told only
// once.
TEST_F(StackFixture, pushingTheTopViewChangesNothing)
{
    stack.pushView(b);
    stack.pushView(b);
    EXPECT_EQ(stack.views().size(), 2);
    EXPECT_EQ(delegate.pushes.size(), 1);
}

// From a,b,c pushing b again moves it out of its place to the top, giving a,c,b with no duplicate
// entry.
TEST_F(StackFixture, pushingAViewLowerDownMovesItToTheTop)
{
    stack.pushView(b);
    stack.pushView(c);
    stack.pushView(b);
    EXPECT_EQ(stack.views(), (QList<QWidget*>{a, c, b}));
}

TEST_F(StackFixture, popAndPopToRoot)
{
    // With only the root on the stack there is nothing to pop, so no delegate call is made.
    stack.pop(); // one view: nothing
    EXPECT_TRUE(delegate.pops.isEmpty());
    stack.pushView(b);
    stack.pushView(c);
    stack.pop();
    EXPECT_EQ(stack.views(), (QList<QWidget*>{a, b}));
    EXPECT_EQ(delegate.pops, QList<QWidget*>{b});
    EXPECT_TRUE(b->isVisible());
    EXPECT_FALSE(c->isVisible());

    stack.pushView(c);
    delegate.pops.clear();
    // From a,b,c this drops two views, but the delegate hears only once, with a as the new top.
    stack.popToRoot();
    EXPECT_EQ(stack.views(), QList<QWidget*>{a});
    EXPECT_EQ(delegate.pops, QList<QWidget*>{a}); // told once
    EXPECT_TRUE(a->isVisible());
    EXPECT_FALSE(b->isVisible());
    EXPECT_FALSE(c->isVisible());
    EXPECT_EQ(a->geometry(), QRect(0, 0, 600, 400));
}

// setRoot swaps only the bottom entry and reports no pop, whether the root is new or the same as
// before.
TEST_F(StackFixture, setRootReplacesOnlyTheBottomView)
{
    stack.pushView(b);
    stack.pushView(c);
    QWidget* root = new QWidget(&container);
    stack.setRoot(root);
    EXPECT_EQ(stack.views(), (QList<QWidget*>{root, b, c}));
    EXPECT_TRUE(delegate.pops.isEmpty());

    // The same root again keeps every view above it.
    stack.setRoot(root);
    EXPECT_EQ(stack.views(), (QList<QWidget*>{root, b, c}));
}

TEST_F(StackFixture, animatedMovesEndInTheSameState)
{
    // With 30 ms the moves animate, but the checks run right after each call, so geometry,
    // visibility and no graphics effect left on b must already hold when push and pop return.
    NavigationController::setAnimationDuration(30);
    stack.pushView(b);
    EXPECT_EQ(b->geometry(), QRect(0, 0, 600, 400));
    EXPECT_FALSE(a->isVisible());
    EXPECT_EQ(b->graphicsEffect(), nullptr);
    stack.pop();
    EXPECT_TRUE(a->isVisible());
    EXPECT_FALSE(b->isVisible());
    EXPECT_EQ(a->geometry(), QRect(0, 0, 600, 400));
}
