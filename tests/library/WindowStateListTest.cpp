/*
 * Tests the window-state helpers on records that are QVariantMaps with keys "n" for the name, "f"
 * for the frame as a "{{x, y}, {w, h}}" string, and "s". merged builds the list to save from the
 * stored records, the library's names and the open windows' records. keptOnScreen pulls a frame
 * back onto the screens, either as a QRect or inside a record, while cascaded places a window that
 * has no frame. nextIndex and previousIndex step through windows with wrapping.
 */
#include "WindowStateList.h"

#include "DBWindowInfo.h"

#include <gtest/gtest.h>

using namespace WindowStateList;

namespace {
QVariantMap record(const QString& name, const QString& frame = "{{0, 0}, {1000, 600}}", int s = 0)
{
    // Unless a test says otherwise, a record has a 1000 x 600 frame at the origin and "s" is 0.
    return {{"n", name}, {"f", frame}, {"s", s}};
}
QStringList namesOf(const QVariantList& list)
{
    QStringList names;
    for (const QVariant& v : list)
        names.append(v.toMap().value("n").toString());
    return names;
}
} // namespace

TEST(WindowStateList, savedListDropsGoneDatabasesKeepsClosedOnesAndPutsOpenWindowsLast)
{
    const QVariantList stored{record("A.cardexo"), record("Gone.cardexo"), record("B.cardexo"),
                              record("C.cardexo", "{{5, 5}, {1000, 600}}")};
    const QStringList library{"C.cardexo", "B.cardexo", "A.cardexo"};
    const QList<QVariantMap> open{record("C.cardexo", "{{9, 9}, {1200, 700}}", 1),
                                  record("A.cardexo", "{{1, 1}, {1000, 600}}")};
    // Gone.cardexo is missing from the library and dropped; B is stored but closed, so it stays
    // and comes first; the open C and A follow in open order.
    const QVariantList merged = WindowStateList::merged(stored, library, open);
    EXPECT_EQ(namesOf(merged), (QStringList{"B.cardexo", "C.cardexo", "A.cardexo"}));
    // C's entry takes the open window's frame and "s", not the stored {{5, 5}, ...} frame.
    EXPECT_EQ(merged[1].toMap().value("f").toString(), "{{9, 9}, {1200, 700}}");
    EXPECT_EQ(merged[1].toMap().value("s").toInt(), 1);
}

TEST(WindowStateList, renamedDatabaseLosesItsOldRecord)
{
    // Books.cardexo is not in the library and no window is open, so nothing remains.
    const QVariantList merged =
        WindowStateList::merged({record("Books.cardexo")}, {"Novels.cardexo"}, {});
    EXPECT_TRUE(merged.isEmpty());
}

TEST(WindowStateList, recordsAreFoundByNameWithOrWithoutExtension)
{
    const QVariantList stored{record("A.cardexo", "{{1, 1}, {1000, 600}}"),
                              record("A.cardexo", "{{2, 2}, {1000, 600}}")};
    ASSERT_TRUE(firstNamed(stored, "A.cardexo"));
    // With two records of the same name, the first one wins.
    EXPECT_EQ(firstNamed(stored, "A.cardexo")->value("f").toString(), "{{1, 1}, {1000, 600}}");
    // firstNamed needs the whole name; firstNamedWithoutExtension matches "A" against "A.cardexo".
    EXPECT_FALSE(firstNamed(stored, "A"));
    ASSERT_TRUE(firstNamedWithoutExtension(stored, "A"));
    EXPECT_FALSE(firstNamedWithoutExtension(stored, "B"));
}

TEST(WindowStateList, aFrameOffEveryScreenMovesOntoTheNearestOne)
{
    // Two screens side by side; the second spans x 1920 to 3200 and y 0 to 1024.
    const QList<QRect> screens{QRect(0, 0, 1920, 1080), QRect(1920, 0, 1280, 1024)};
    const struct {
        QRect frame, expected;
    } cases[] = {
        {{100, 100, 1000, 600}, {100, 100, 1000, 600}},    // on screen: kept
        {{1800, 100, 1000, 600}, {1800, 100, 1000, 600}},  // across both: kept
        {{5000, 200, 1000, 600}, {2200, 200, 1000, 600}},  // far right: onto the second
        {{-3000, -2000, 1000, 600}, {0, 0, 1000, 600}},    // far up-left: onto the first
        {{100, 1075, 1000, 600}, {100, 480, 1000, 600}},   // only its top edge shows
        {{6000, 5000, 3000, 2000}, {1920, 0, 3000, 2000}}, // larger than the screen
    };
    // Worked cases: a frame at x 5000, width 1000, moves to x 3200 - 1000 = 2200 on the second
    // screen; one at y 1075 with height 600 moves up to 1080 - 600 = 480; one larger than the
    // screen is pinned to the second screen's top-left corner.
    for (const auto& c : cases)
        EXPECT_EQ(keptOnScreen(c.frame, screens), c.expected) << c.frame.x() << "," << c.frame.y();
}

TEST(WindowStateList, storedFrameIsCorrectedInItsOwnForm)
{
    const QList<QRect> screens{QRect(0, 0, 1920, 1080)};
    const QVariantMap off = record("A.cardexo", "{{4000, 100}, {1000, 600}}", 1);
    // The record overload rewrites only "f"; "n" and "s" are checked to come back unchanged.
    const QVariantMap fixed = keptOnScreen(off, screens);
    EXPECT_EQ(fixed.value("n"), off.value("n"));
    EXPECT_EQ(fixed.value("s"), off.value("s"));
    const DBWindowInfo info = DBWindowInfo::fromMap(fixed);
    // Only the position changes; the saved size stays 1000 x 600.
    EXPECT_EQ(info.frame.size(), QSizeF(1000, 600));
    const QRect window = *DBWindowInfo::windowFrameFromSaved(info.frame);
    // The window rect made from the corrected frame fits within the one screen.
    EXPECT_TRUE(QRect(0, 0, 1920, 1080).contains(window));
    // A frame the window manager would ignore is left alone.
    const QVariantMap small = record("A.cardexo", "{{4000, 100}, {300, 200}}");
    // A 300 x 200 frame is returned untouched even though x 4000 lies off the screen.
    EXPECT_EQ(keptOnScreen(small, screens), small);
}

TEST(WindowStateList, nextAndPreviousWindowWrap)
{
    // The first argument is the window count and the second the current index: the last wraps to
    // 0, -1 (none current) gives the first or the last, and a count of 0 gives -1.
    EXPECT_EQ(nextIndex(3, 2), 0);
    EXPECT_EQ(nextIndex(3, 0), 1);
    EXPECT_EQ(nextIndex(3, -1), 0);
    EXPECT_EQ(previousIndex(3, 0), 2);
    EXPECT_EQ(previousIndex(3, 2), 1);
    EXPECT_EQ(previousIndex(3, -1), 2);
    EXPECT_EQ(nextIndex(0, -1), -1);
    EXPECT_EQ(previousIndex(0, -1), -1);
}

TEST(WindowStateList, aWindowWithoutFrameCascadesFromTheLastOneAndStaysOnItsScreen)
{
    const QList<QRect> screens{QRect(0, 0, 1600, 1000), QRect(1600, 0, 1280, 1024)};
    const QSize size(1000, 700);
    // Each new window steps 32 right and down from the last: (300, 150) becomes (332, 182).
    EXPECT_EQ(WindowStateList::cascaded(QRect(300, 150, 1000, 700), size, screens),
              QRect(332, 182, 1000, 700));
    // Past the bottom of its screen: back to that screen's top-left corner.
    EXPECT_EQ(WindowStateList::cascaded(QRect(500, 290, 1000, 700), size, screens),
              QRect(0, 0, 1000, 700));
    // From (1800, 330) on the second screen, 330 + 32 + 700 = 1062 passes its bottom at 1024, so
    // the window goes to that screen's corner (1600, 0); the previous case does the same on the
    // first screen, since 322 + 700 = 1022 passes 1000.
    EXPECT_EQ(WindowStateList::cascaded(QRect(1800, 330, 1000, 700), size, screens),
              QRect(1600, 0, 1000, 700));
}
