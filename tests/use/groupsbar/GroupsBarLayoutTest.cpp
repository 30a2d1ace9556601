#include "GroupsBarLayout.h"

#include <gtest/gtest.h>

namespace {

// Start 45: the first button stands at 50. A bar 443 wide leaves 300 for the buttons.
GroupsBarLayout layoutOf(const QList<double>& widths, double barWidth)
{
    GroupsBarLayout layout;
    layout.setStart(45);
    layout.setWidths(widths, barWidth);
    return layout;
}

QList<double> shownXs(const GroupsBarLayout& layout)
{
    QList<double> xs;
    for (int k = 0; k < layout.count(); ++k)
        xs.append(layout.x(k));
    return xs;
}

} // namespace

TEST(GroupsBarLayout, buttonWidthsFollowTheTitleWithAMinimumAndSmartGroupsWider)
{
    EXPECT_EQ(GroupsBarLayout::buttonWidth(10, false), 62);
    EXPECT_EQ(GroupsBarLayout::buttonWidth(10, true), 70);
    EXPECT_EQ(GroupsBarLayout::buttonWidth(50, false), 82);
    EXPECT_EQ(GroupsBarLayout::buttonWidth(50, true), 90);
}

TEST(GroupsBarLayout, fullLayoutPlacesTheButtonsThatFitAndOffersTheRest)
{
    struct Case {
        QList<double> widths;
        double barWidth;
        int last;
        QList<double> xs;
        double overflowX;
        bool overflow;
    };
    const Case cases[] = {
        {{60, 60, 60}, 443, 2, {50, 115, 180}, 245, false},
        // 50 + 4 × 65 = 310 > 300: the fourth button and the fifth are off.
        {{60, 60, 60, 60, 60}, 443, 2, {50, 115, 180, -1, -1}, 245, true},
        // Exactly at the limit still fits.
        {{60, 60, 60, 50}, 443, 3, {50, 115, 180, 245}, 300, false},
        {{300}, 443, -1, {-1}, 50, true}, // not even the first fits
        {{}, 443, -1, {}, 50, false},
    };
    for (const Case& c : cases) {
        const GroupsBarLayout layout = layoutOf(c.widths, c.barWidth);
        EXPECT_EQ(layout.lastItemIndex(), c.last) << c.widths.size();
        EXPECT_EQ(shownXs(layout), c.xs) << c.widths.size();
        EXPECT_EQ(layout.overflowShown(), c.overflow) << c.widths.size();
        EXPECT_EQ(layout.overflowX(), c.overflowX) << c.widths.size();
        EXPECT_EQ(layout.selected(), -1);
    }
}

TEST(GroupsBarLayout, aSelectedButtonBeyondTheRunStandsRightAfterIt)
{
    struct Case {
        int select;
        int last;
        QList<double> xs;
        QList<int> overflow;
    };
    // Six buttons of 60 in 300: the run is 0 … 2.
    const Case cases[] = {
        {0, 2, {50, 115, 180, -1, -1, -1}, {3, 4, 5}},
        {2, 2, {50, 115, 180, -1, -1, -1}, {3, 4, 5}},
        // The selected one needs room: the run's last button leaves.
        {4, 1, {50, 115, -1, -1, 180, -1}, {2, 3, 5}},
        {5, 1, {50, 115, -1, -1, -1, 180}, {2, 3, 4}},
    };
    for (const Case& c : cases) {
        GroupsBarLayout layout = layoutOf({60, 60, 60, 60, 60, 60}, 443);
        layout.setSelected(c.select);
        EXPECT_EQ(layout.lastItemIndex(), c.last) << c.select;
        EXPECT_EQ(shownXs(layout), c.xs) << c.select;
        EXPECT_EQ(layout.overflowIndexes(), c.overflow) << c.select;
        EXPECT_EQ(layout.overflowX(), 245) << c.select;
    }
}

TEST(GroupsBarLayout, leavingAButtonBeyondTheRunBringsTheRunBack)
{
    GroupsBarLayout layout = layoutOf({60, 60, 60, 60, 60, 60}, 443);
    layout.setSelected(4);
    ASSERT_EQ(layout.lastItemIndex(), 1);
    layout.setSelected(0);
    EXPECT_EQ(layout.lastItemIndex(), 2);
    EXPECT_EQ(shownXs(layout), QList<double>({50, 115, 180, -1, -1, -1}));

    // A wide selected button beyond the run takes two off; choosing another beyond it gives
    // them back first.
    layout = layoutOf({60, 60, 60, 60, 120, 60}, 443);
    layout.setSelected(4);
    EXPECT_EQ(layout.lastItemIndex(), 0);
    EXPECT_EQ(layout.x(4), 115);
    layout.setSelected(5);
    EXPECT_EQ(layout.lastItemIndex(), 1);
    EXPECT_EQ(layout.x(5), 180);
    EXPECT_EQ(layout.x(4), -1);

    // A selected button that alone does not fit is still shown.
    layout = layoutOf({60, 400}, 443);
    layout.setSelected(1);
    EXPECT_EQ(layout.lastItemIndex(), -1);
    EXPECT_EQ(layout.x(1), 50);
}

TEST(GroupsBarLayout, resizingBringsButtonsBackInOrderAndNeverDropsTheSelection)
{
    GroupsBarLayout layout = layoutOf({60, 60, 60, 60, 60, 60}, 443);
    layout.setSelected(5);
    ASSERT_EQ(shownXs(layout), QList<double>({50, 115, -1, -1, -1, 180}));

    // Wider: 2 and 3 come back before the selected button, which moves right.
    layout.resize(443 + 130);
    EXPECT_EQ(layout.lastItemIndex(), 3);
    EXPECT_EQ(shownXs(layout), QList<double>({50, 115, 180, 245, -1, 310}));
    // Wider still: 4 comes back and the selected button joins the run where it stands.
    layout.resize(443 + 200);
    EXPECT_EQ(layout.lastItemIndex(), 5);
    EXPECT_EQ(shownXs(layout), QList<double>({50, 115, 180, 245, 310, 375}));
    EXPECT_FALSE(layout.overflowShown());

    // Narrower with the selection inside the run: buttons leave from the end around it.
    layout.setSelected(4);
    layout.resize(443);
    EXPECT_EQ(layout.lastItemIndex(), 1);
    EXPECT_EQ(shownXs(layout), QList<double>({50, 115, -1, -1, 180, -1}));
    layout.resize(200);
    EXPECT_EQ(layout.lastItemIndex(), -1);
    EXPECT_EQ(shownXs(layout), QList<double>({-1, -1, -1, -1, 50, -1}));
    layout.resize(443);
    EXPECT_EQ(shownXs(layout), QList<double>({50, 115, -1, -1, 180, -1}));

    GroupsBarLayout empty = layoutOf({}, 443);
    empty.resize(100);
    EXPECT_EQ(empty.lastItemIndex(), -1);
}
