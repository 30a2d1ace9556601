/*
 * Checks how window frames are written as text, stored in a short-key map and converted between
 * saved and on-screen sizes, then how windows are fitted onto screens and shown again until they
 * reach one. DBWindowInfo turns text into an optional rectangle that is empty on bad input. A
 * frame is saved without a 54-point band and gets the band back when restored, and only restored
 * frames at or above a minimum size are kept. smallestWindow clamps that minimum to the screen's
 * room. WindowPlacement works on plain geometry and a screen list, so no real screen is needed
 * except for the last test.
 */
#include "DBWindowInfo.h"
#include "TestSupport.h"
#include "WindowPlacement.h"

#include <QEvent>
#include <QTest>
#include <QWidget>

#include <gtest/gtest.h>

TEST(DBWindowInfo, rectangleTextRoundTrips)
{
    // A fractional width and a negative y are used so the round trip must keep both exactly, not
    // just whole numbers.
    const QRectF rect(12, -40, 915.5, 521);
    // Written form is "{{x, y}, {w, h}}" with a comma and one space between numbers, and whole
    // values print without a decimal point.
    EXPECT_EQ(rectToString(QRectF(10, 20, 1000, 700)), QStringLiteral("{{10, 20}, {1000, 700}}"));
    EXPECT_EQ(rectFromString(rectToString(rect)), rect);
    // Reading does not need the spaces that writing puts in.
    EXPECT_EQ(rectFromString(QStringLiteral("{{1,2},{3,4}}")), QRectF(1, 2, 3, 4));
    // Spaces, tabs and newlines may sit around any token, and numbers may carry a plus sign or an
    // exponent: -1.5e2 reads as -150 and 4e0 as 4.
    EXPECT_EQ(rectFromString(QStringLiteral(" \t{ {-1.5e2 ,+2}\n,{3.25,4e0} }\n ")),
              QRectF(-150, 2, 3.25, 4));
    // Each string breaks one rule: it is empty, it is flat, a value is not a number, a value is
    // missing, text trails, a comma is missing, a brace is unclosed, a value is out of double
    // range, there are two decimal points, a value is empty, or the separator is wrong. Every one
    // must give an empty optional, never a partial rectangle.
    for (const char* bad :
         {"", "{1, 2, 3, 4}", "{{a, 2}, {3, 4}}", "{{1, 2}, {3}}", "{{1, 2}, {3, 4}}x",
          "{{1 2, 3}, {4, 5}}", "{{1, 2}, {3, 4}", "{{1e999, 2}, {3, 4}}", "{{1.2.3, 2}, {3, 4}}",
          "{{, 2}, {3, 4}}", "{{1, 2}; {3, 4}}"})
        EXPECT_FALSE(rectFromString(QString::fromLatin1(bad)).has_value()) << bad;
}

// Map keys are the single letters n, f and s, and fromMap must read back what toMap wrote.
TEST(DBWindowInfo, dictionaryFormUsesTheShortKeys)
{
    DBWindowInfo info;
    info.name = QStringLiteral("Books.cardexo");
    info.frame = QRectF(5, 6, 1000, 646);
    info.section = 1;
    const QVariantMap map = info.toMap();
    EXPECT_EQ(map.value(QStringLiteral("n")).toString(), QStringLiteral("Books.cardexo"));
    // The frame goes into the map as text in the rectangle format, not as a rectangle value.
    EXPECT_EQ(map.value(QStringLiteral("f")).toString(), QStringLiteral("{{5, 6}, {1000, 646}}"));
    EXPECT_EQ(map.value(QStringLiteral("s")).toInt(), 1);
    const DBWindowInfo back = DBWindowInfo::fromMap(map);
    EXPECT_EQ(back.name, info.name);
    EXPECT_EQ(back.frame, info.frame);
    EXPECT_EQ(back.section, 1);
}

// A 1000x700 window is saved as 1000x646, so 54 points of height come off. The top-left corner
// stays where it is, and restoring adds the 54 back: 646 + 54 = 700.
TEST(DBWindowInfo, savedFrameLeavesOutTheToolbarBandAndKeepsTheTopEdge)
{
    const QRect window(100, 80, 1000, 700);
    const QRectF saved = DBWindowInfo::savedFrameFromWindow(window);
    EXPECT_EQ(saved, QRectF(100, 80, 1000, 646));
    const auto restored = DBWindowInfo::windowFrameFromSaved(saved);
    ASSERT_TRUE(restored.has_value());
    EXPECT_EQ(*restored, window);
    EXPECT_EQ(restored->top(), window.top());
}

// Saved frames narrower than 915 or lower than 521 are dropped, and windowFrameFromSaved returns
// an empty optional for them. 915x521 is the first size kept, and the zero rectangle is rejected.
TEST(DBWindowInfo, framesBelowTheMinimumAreIgnored)
{
    struct Case {
        QRectF saved;
        bool applied;
    };
    const Case cases[] = {
        {QRectF(0, 0, 914, 600), false},
        {QRectF(0, 0, 915, 520), false},
        {QRectF(0, 0, 915, 521), true},
        {QRectF(0, 0, 0, 0), false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(DBWindowInfo::windowFrameFromSaved(c.saved).has_value(), c.applied)
            << rectToString(c.saved).toStdString();
}

// smallestWindow clamps 915x575 to the room it is given in each direction: 1366x500 gives 915x500,
// 640x482 stays as it is, and a negative height becomes 0.
TEST(DBWindowInfo, aWindowIsNeverMadeSmallerThanAFrameThatIsKept)
{
    struct Case {
        const char* name;
        QSize room;
        QSize smallest;
    };
    const Case cases[] = {
        {"a large screen", {1920, 1050}, {915, 575}},
        {"a screen as high as it", {1280, 575}, {915, 575}},
        {"a short screen", {1366, 500}, {915, 500}},
        {"a small scaled screen", {640, 482}, {640, 482}},
        {"no room", {0, -5}, {0, 0}},
    };
    for (const Case& c : cases) {
        const QSize smallest = DBWindowInfo::smallestWindow(c.room);
        EXPECT_EQ(smallest, c.smallest) << c.name;
        // A window of that size is kept wherever the screen has room for the least kept one.
        const bool kept = DBWindowInfo::windowFrameFromSaved(
                              DBWindowInfo::savedFrameFromWindow(QRect(QPoint(0, 0), smallest)))
                              .has_value();
        // 575 is the kept minimum of 521 plus the 54-point band. A clamped 915x500 window saves as
        // 915x446, which is below 521, so it is not kept.
        EXPECT_EQ(kept, c.room.width() >= 915 && c.room.height() >= 575) << c.name;
    }
}

// A named input geometry and the geometry fittedToScreens must return for it.
struct FitCase {
    const char* name;
    QRect geometry;
    QRect fitted;
};

TEST(WindowPlacement, aWindowIsFittedWholeOntoTheScreenItShowsMostOn)
{
    // Two screens side by side; 30 points of title bar above every window.
    const QList<QRect> screens{QRect(0, 0, 1280, 1024), QRect(1280, 0, 640, 512)};
    // Only the top margin is set: the title bar sits above the geometry and must stay on a screen
    // too.
    const QMargins bar(0, 30, 0, 0);
    // Worked cases: a top of 10 moves down to 30 to fit the bar. A window from 1500 overlaps only
    // the second screen (1280–1920), so it moves to 1920 − 600 = 1320. A 1400x1100 window shrinks
    // to 1280 wide and 1024 − 30 = 994 high. A window off every screen goes to the nearest one,
    // the second: 1920 − 400 = 1520 and 512 − 300 = 212.
    const FitCase cases[] = {
        {"fits: stays", {100, 100, 900, 600}, {100, 100, 900, 600}},
        {"title bar above the top", {100, 10, 900, 600}, {100, 30, 900, 600}},
        {"above and left of the screen", {-160, -64, 960, 640}, {0, 30, 960, 640}},
        {"past the right edge of the second", {1500, 100, 600, 300}, {1320, 100, 600, 300}},
        {"larger than the screen", {10, 40, 1400, 1100}, {0, 30, 1280, 994}},
        {"off every screen: the nearest", {3000, 2000, 400, 300}, {1520, 212, 400, 300}},
    };
    for (const FitCase& c : cases)
        EXPECT_EQ(WindowPlacement::fittedToScreens(c.geometry, bar, screens), c.fitted) << c.name;
    // With an empty screen list the geometry comes back unchanged.
    EXPECT_EQ(WindowPlacement::fittedToScreens(QRect(5, 5, 10, 10), bar, {}), QRect(5, 5, 10, 10));
}

TEST(WindowPlacement, aWindowNotYetOnScreenIsShownAgainAFewTimes)
{
    // Counts Show events and returns false, so the widget still handles each one normally.
    struct ShowCount : QObject {
        int shows = 0;
        bool eventFilter(QObject*, QEvent* event) override
        {
            if (event->type() == QEvent::Show)
                ++shows;
            return false;
        }
    };
    // One that never reaches the screen (as one the window manager lost): shown 1 + 3 times.
    QWidget lost;
    // The widget turns visible for Qt but is never exposed, so bringToFrontUntilOnScreen keeps
    // retrying as it would for a lost window.
    lost.setAttribute(Qt::WA_DontShowOnScreen);
    ShowCount lostShows;
    lost.installEventFilter(&lostShows);
    // With the 3 passed here the test expects one show plus three retries, four Show events in
    // all.
    WindowPlacement::bringToFrontUntilOnScreen(&lost, 20, 3);
    EXPECT_TRUE(testsupport::waitUntil([&] { return lostShows.shows == 4; }, 5000));
    EXPECT_TRUE(lost.isVisible());

    // One on screen is shown once.
    QWidget shown;
    ShowCount shownShows;
    shown.installEventFilter(&shownShows);
    WindowPlacement::bringToFrontUntilOnScreen(&shown, 20, 3);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&shown, testsupport::scaled(5000)));
    // The wait outlasts the retries, so any late extra show would be counted before the checks.
    QTest::qWait(150); // past the tries
    EXPECT_EQ(shownShows.shows, 1);
    // The lost widget stays at four: the retries stop after three.
    EXPECT_EQ(lostShows.shows, 4);
}
