/*
 * Tests the pure layout arithmetic of the card form and its printing. It checks row pairing, label
 * widths, row stacking, growth, single-line and multi-line editor frames, and text-area resizing.
 * It also checks where print pages cut. Each case feeds plain numbers and checks exact results,
 * and a parameterised suite walks page-cut cases on a letter-sized page with a 500 by 700
 * printable area.
 */
#include "FormGeometry.h"

#include <gtest/gtest.h>

using namespace FormGeometry;

namespace {

FieldDefinition field(qint64 id, FieldType type, qint64 adjacent = -1)
{
    FieldDefinition f;
    f.id = id;
    f.type = type;
    f.adjacent = adjacent;
    f.name = QStringLiteral("F%1").arg(id);
    return f;
}

// NumberPair is the one type given no editor, so its field drops out of every row.
bool allHaveEditors(FieldType type)
{
    return type != FieldType::NumberPair;
}

PageGeometry letter(double scale = 1, bool pageNumbers = false)
{
    PageGeometry page;
    page.paper = QSizeF(612, 792);
    page.left = page.right = 56;
    page.top = page.bottom = 46;
    page.scale = scale;
    page.includePageNumber = pageNumbers;
    return page; // printable 500 x 700
}

} // namespace

// Rows hold structure indices, not ids. 2 and 3 name each other, so they pair as {1, 2}. 4 names 5
// but 5 names nobody, so each stands alone. Index 5 is the NumberPair, so it is left out. 9 names
// 8, but 8 names 7, so 9 stays alone as {8}.
TEST(FormRows, fieldsShareARowOnlyWhenEachNamesTheOther)
{
    const FieldStructure fields{
        field(1, FieldType::Main),          field(2, FieldType::SmallText, 3),
        field(3, FieldType::SmallText, 2),  field(4, FieldType::SmallText, 5),
        field(5, FieldType::SmallText, -1), field(6, FieldType::NumberPair),
        field(7, FieldType::Number, 8),     field(8, FieldType::Number, 7),
        field(9, FieldType::Number, 8)};
    const QList<QList<int>> rows = rowsFromStructure(fields, allHaveEditors);
    EXPECT_EQ(rows, (QList<QList<int>>{{0}, {1, 2}, {3}, {4}, {6, 7}, {8}}));
}

TEST(FormRows, labelWidthFollowsTheLongestLabelWithinBounds)
{
    EXPECT_EQ(labelWidthAtLoad(80), 134);
    EXPECT_EQ(labelWidthAtLoad(140), 145);
    EXPECT_EQ(labelWidthForForm(145, 1000, false), 145);
    EXPECT_EQ(labelWidthForForm(300, 600, false), 0.35 * 600);
    EXPECT_EQ(labelWidthForForm(300, 600, true), 123); // 0.35 * 300 is below the floor
}

TEST(FormRows, rowsStackFromTheTopOffsetAndPairsSplitTheWidth)
{
    // Rows start 12 down. Their heights are 40, then max(30, 70) = 70, then 20, so the tops are
    // 12, 52 and 122. totalHeight, 130, is the sum of the row heights without the offset. Each
    // partner in a pair takes half of 600.
    const RowFrames f = layoutRows({{40}, {30, 70}, {20}}, 600);
    EXPECT_EQ(f.totalHeight, 130);
    EXPECT_EQ(f.frames[0][0], QRectF(0, 12, 600, 40));
    EXPECT_EQ(f.frames[1][0], QRectF(0, 52, 300, 30));
    EXPECT_EQ(f.frames[1][1], QRectF(300, 52, 300, 70));
    EXPECT_EQ(f.frames[2][0], QRectF(0, 122, 600, 20));
    // The form is never shorter than the visible height it is given.
    EXPECT_EQ(formHeight(130, 500), 500);
    EXPECT_EQ(formHeight(900, 500), 900);
}

TEST(FormRows, aTallerPartnerAbsorbsGrowth)
{
    // Without a partner, the row grows by the whole change.
    EXPECT_EQ(rowGrowth(130, 30, std::nullopt), 30);
    // The field was 100 and its partner 150: growing to 130 grows the row by nothing.
    EXPECT_EQ(rowGrowth(130, 30, 150.0), 0);
    // The row was 150 and is now 170, so it grows by 20. In the last case, 130 shrinks to 100
    // while still above the partner's 50, so the whole -30 applies.
    EXPECT_EQ(rowGrowth(170, 70, 150.0), 20);
    EXPECT_EQ(rowGrowth(100, -30, 50.0), -30);
}

TEST(EditorLayout, textLinesCentreOnOneLineAndTopAlignOnSeveral)
{
    TextLineInput in;
    in.labelHeight = 17;
    in.valueHeight = 17;
    // One line is centred in the frame; several lines are placed at fixed tops.
    TextLineFrames f = textLineLayout(in);
    EXPECT_FALSE(f.multiline);
    EXPECT_EQ(f.height, 41);
    EXPECT_EQ(f.valueTop, (41 - 23) / 2.0);
    EXPECT_EQ(f.labelTop, (41 - 20) / 2.0);

    in.valueHeight = 34;
    in.valueIsOneLine = false;
    f = textLineLayout(in);
    EXPECT_TRUE(f.multiline);
    EXPECT_EQ(f.height, 58);
    EXPECT_EQ(f.valueTop, 8);
    EXPECT_EQ(f.labelTop, 9);

    in.valueIsOneLine = true;
    in.valueHeight = 17;
    in.forceMultiline = true; // the partner is multi-line
    EXPECT_TRUE(textLineLayout(in).multiline);
    // topAtEdge wins over forceMultiline.
    in.topAtEdge = true; // the main field does not follow a partner
    EXPECT_FALSE(textLineLayout(in).multiline);

    in = TextLineInput{};
    in.labelHeight = 10;
    in.valueHeight = 0;
    in.minimumValueHeight = 18;
    // A value height of 0 is raised to the minimum of 18, so the height is one point more than
    // with a 17-point value.
    EXPECT_EQ(textLineLayout(in).height, 42);
}

TEST(EditorLayout, textAreaStopsAtItsMinimumAndIgnoresEmptyDrags)
{
    // 150 - 100 = 50 is clamped to the minimum of 117. Shrinking an editor already at 117, or a
    // zero drag, gives no height at all.
    EXPECT_EQ(grownTextAreaHeight(150, 20), 170.0);
    EXPECT_EQ(grownTextAreaHeight(150, -100), 117.0);
    EXPECT_FALSE(grownTextAreaHeight(117, -10));
    EXPECT_FALSE(grownTextAreaHeight(150, 0));
}

TEST(EditorLayout, printSizesOfPictureAndDateText)
{
    EXPECT_EQ(pictureSideForPrint(150, 169, 300), 140);
    EXPECT_EQ(pictureSideForPrint(150, 100, 400), 169);
    EXPECT_EQ(pictureSideForPrint(150, 100, 310), 100);
    EXPECT_EQ(dateTextWidthForPrint(150, 200, 300, 147), 130);
    EXPECT_EQ(dateTextWidthForPrint(150, 100, 400, 147), 147);
    EXPECT_EQ(dateTextWidthForPrint(150, 100, 400, 218), 218);
    EXPECT_EQ(dateTextWidthForPrint(150, 100, 340, 218), 100);
}

// The subviews are the row frames in view coordinates, and the expected page rectangles are in
// order, top to bottom and left to right within each band.
struct PageCase {
    const char* name;
    QList<QRectF> subviews;
    QSizeF view;
    PageGeometry page;
    QList<QRectF> expected;
};

class PageCutTest : public ::testing::TestWithParam<PageCase> {};

TEST_P(PageCutTest, cutsAtTheTopOfTheFirstRowThatDoesNotFit)
{
    const PageCase& c = GetParam();
    EXPECT_EQ(pageRects(c.subviews, c.view, c.page), c.expected) << c.name;
    // No page may come out with zero height.
    for (const QRectF& r : pageRects(c.subviews, c.view, c.page))
        EXPECT_GT(r.height(), 0) << c.name;
}

// In the first case, 300 high fits in 700. In the second, the foot at 700 falls inside the row 412
// to 812, so the first page ends at 412, and 412 to 912 fits on the next. With page numbers the
// depth is 670, and the row 662 to 682 crosses it. A row taller than a page is cut at 700 rather
// than at its top, 12. For a pair 112 to 912, the full page 112 to 812 comes first. At half scale,
// rectangles are in scaled units: rows 6 to 506 and 506 to 806.
INSTANTIATE_TEST_SUITE_P(
    Pages, PageCutTest,
    ::testing::Values(
        PageCase{"fits on one page",
                 {QRectF(0, 12, 400, 100), QRectF(0, 112, 400, 100)},
                 QSizeF(400, 300),
                 letter(),
                 {QRectF(0, 0, 400, 300)}},
        PageCase{"cut at the row that crosses the page foot",
                 {QRectF(0, 12, 400, 400), QRectF(0, 412, 400, 400), QRectF(0, 812, 400, 100)},
                 QSizeF(400, 912),
                 letter(),
                 {QRectF(0, 0, 400, 412), QRectF(0, 412, 400, 500)}},
        PageCase{"page numbers take 30 points",
                 {QRectF(0, 12, 400, 650), QRectF(0, 662, 400, 20)},
                 QSizeF(400, 682),
                 letter(1, true),
                 {QRectF(0, 0, 400, 662), QRectF(0, 662, 400, 20)}},
        PageCase{"a form wider than the paper is cut across",
                 {QRectF(0, 12, 500, 100)},
                 QSizeF(500, 200),
                 [] {
                     PageGeometry p = letter();
                     p.left = p.right = 106; // printable width 400
                     return p;
                 }(),
                 {QRectF(0, 0, 400, 200), QRectF(400, 0, 100, 200)}},
        PageCase{"a first row taller than a page gives no empty page and goes on the next",
                 {QRectF(0, 12, 400, 900), QRectF(0, 912, 400, 100)},
                 QSizeF(400, 1012),
                 letter(),
                 {QRectF(0, 0, 400, 700), QRectF(0, 700, 400, 212), QRectF(0, 912, 400, 100)}},
        PageCase{"a pair taller than a page gives no empty page and goes on the next",
                 {QRectF(0, 12, 400, 100), QRectF(0, 112, 200, 800), QRectF(200, 112, 200, 750),
                  QRectF(0, 912, 400, 50)},
                 QSizeF(400, 962),
                 letter(),
                 {QRectF(0, 0, 400, 112), QRectF(0, 112, 400, 700), QRectF(0, 812, 400, 100),
                  QRectF(0, 912, 400, 50)}},
        PageCase{"an editor three pages tall, wider than the paper, goes on every page",
                 {QRectF(0, 12, 500, 2000)},
                 QSizeF(600, 2012),
                 letter(),
                 {QRectF(0, 0, 500, 700), QRectF(500, 0, 100, 700), QRectF(0, 700, 500, 700),
                  QRectF(500, 700, 100, 700), QRectF(0, 1400, 500, 612),
                  QRectF(500, 1400, 100, 612)}},
        PageCase{"scaled by one half",
                 {QRectF(0, 12, 400, 1000), QRectF(0, 1012, 400, 600)},
                 QSizeF(400, 1612),
                 letter(0.5),
                 {QRectF(0, 0, 200, 506), QRectF(0, 506, 200, 300)}}),
    [](const ::testing::TestParamInfo<PageCase>& info) {
        // Case names contain spaces, so the test names use the index instead.
        return "case" + std::to_string(info.index);
    });

TEST(PageCut, aTextTallerThanAPageEndsEachPageAtTheTopOfALine)
{
    // Lines 15 high from 12 on: the page foot at 700 falls inside the line from 687.
    QList<double> lineTops;
    // The line tops are 12, 27, 42 and so on up to 1497.
    for (double top = 12; top < 1512; top += 15)
        lineTops.append(top);
    EXPECT_EQ(pageRects({QRectF(0, 12, 400, 1500)}, QSizeF(400, 1512), letter(), lineTops),
              (QList<QRectF>{QRectF(0, 0, 400, 687), QRectF(0, 687, 400, 690),
                             QRectF(0, 1377, 400, 135)}));
    // At half the size the lines are 7.5 high: the foot falls inside the line from 696.
    EXPECT_EQ(pageRects({QRectF(0, 12, 400, 1500)}, QSizeF(400, 1512), letter(0.5), lineTops),
              (QList<QRectF>{QRectF(0, 0, 200, 696), QRectF(0, 696, 200, 60)}));
}
