/*
 * Tests FieldsViewGeometry, which lays field rows out in a column of a given width and finds where
 * a dragged field would land. `setRows` takes each row's field heights and the width. `frames`
 * gives each field's rectangle, with or without the gap a drop target opens. `dropAt` maps a point
 * and the dragged field's row to a DropTarget holding a flag, a row index and a place. The flag is
 * false when the drop would leave the field where it already is.
 */
#include "FieldsViewGeometry.h"

#include <gtest/gtest.h>

namespace {

// Main field 60 high, A 60, the pair B (60) + C (90), D 60; 300 wide.
FieldsViewGeometry column()
{
    FieldsViewGeometry g;
    // Rows span 0–60, 60–120, 120–210 and 210–270; the pair's taller field sets its row height.
    g.setRows({{60}, {60}, {60, 90}, {60}}, 300);
    return g;
}

struct DropCase {
    const char* name;
    QPointF point;
    int dragged;
    DropTarget expected;
};

void PrintTo(const DropCase& c, std::ostream* os)
{
    *os << c.name;
}

class DropTest : public ::testing::TestWithParam<DropCase> {};

// In a single-field row, points in the outer thirds (x under 100 or over 200) choose Left or
// Right. In the middle third, the half of the row chooses the row: y 90 is A's midpoint and picks
// row 1, while 95 picks row 2. The main row is never offered a side. A pair row only offers rows,
// split at its midpoint 165.
TEST_P(DropTest, FindsRowAndPlaceByHalvesAndThirds)
{
    const DropCase& c = GetParam();
    EXPECT_EQ(column().dropAt(c.point, c.dragged), c.expected)
        << "got index " << column().dropAt(c.point, c.dragged).index;
}

constexpr auto Own = RowLocation::OwnRow;
constexpr auto Left = RowLocation::Left;
constexpr auto Right = RowLocation::Right;

INSTANTIATE_TEST_SUITE_P(
    Column, DropTest,
    ::testing::Values(DropCase{"AboveMainGoesBelowIt", {150, 10}, -1, {true, 1, Own}},
                      DropCase{"LowerHalfOfMain", {150, 50}, -1, {true, 1, Own}},
                      DropCase{"NeverBesideMain", {20, 30}, -1, {true, 1, Own}},
                      DropCase{"RightThird", {280, 90}, -1, {true, 1, Right}},
                      DropCase{"LeftThird", {20, 90}, -1, {true, 1, Left}},
                      DropCase{"MiddleUpperHalf", {150, 90}, -1, {true, 1, Own}},
                      DropCase{"MiddleLowerHalf", {150, 95}, -1, {true, 2, Own}},
                      DropCase{"PairOffersRowsOnlyUpper", {50, 165}, -1, {true, 2, Own}},
                      DropCase{"PairOffersRowsOnlyLower", {280, 170}, -1, {true, 3, Own}},
                      DropCase{"BelowTheLastRowAppends", {150, 400}, -1, {true, 4, Own}},
                      DropCase{"SingleOnItsOwnRow", {150, 70}, 1, {false, 1, Own}},
                      DropCase{"SingleRightAfterItself", {150, 95}, 1, {false, 2, Own}},
                      DropCase{"SingleBesideItself", {280, 90}, 1, {false, 1, Right}},
                      DropCase{"PairFieldSplitsBefore", {50, 130}, 2, {true, 2, Own}},
                      DropCase{"PairFieldSplitsAfter", {50, 200}, 2, {true, 3, Own}},
                      DropCase{"SingleBesideAnother", {280, 240}, 1, {true, 3, Right}},
                      DropCase{"LastBesideFirstField", {20, 90}, 3, {true, 1, Left}}),
    [](const ::testing::TestParamInfo<DropCase>& info) { return std::string(info.param.name); });

TEST(FieldsViewGeometry, EmptyColumnTakesTheFirstRow)
{
    FieldsViewGeometry g;
    g.setRows({}, 300);
    // With no rows, any point takes row 0.
    EXPECT_EQ(g.dropAt({10, 10}, -1), (DropTarget{true, 0, Own}));
}

TEST(FieldsViewGeometry, FramesAndGap)
{
    const FieldsViewGeometry g = column();
    // The content height is 60 + 60 + 90 + 60.
    EXPECT_EQ(g.contentHeight(), 270);
    const auto plain = g.frames();
    // A pair splits the 300 width at 150, and each half keeps its own height.
    EXPECT_EQ(plain[2][0], QRectF(0, 120, 150, 60));
    EXPECT_EQ(plain[2][1], QRectF(150, 120, 150, 90));
    EXPECT_EQ(plain[3][0], QRectF(0, 210, 300, 60));

    // A gap before row 2 pushes rows 2 and later down by 20 and leaves earlier rows in place.
    const auto own = g.frames({true, 2, Own});
    EXPECT_EQ(own[1][0], plain[1][0]);
    EXPECT_EQ(own[2][1], QRectF(150, 140, 150, 90));
    EXPECT_EQ(own[3][0], QRectF(0, 230, 300, 60));

    // A side drop narrows the target field by 20 on that side.
    EXPECT_EQ(g.frames({true, 1, Left})[1][0], QRectF(20, 60, 280, 60));
    EXPECT_EQ(g.frames({true, 1, Right})[1][0], QRectF(0, 60, 280, 60));
    // A target that changes nothing opens no gap.
    EXPECT_EQ(g.frames({false, 1, Own}), plain);
    // A drop under the open gap is still found where the rows stood without it.
    EXPECT_EQ(g.dropAt({150, 95}, -1), (DropTarget{true, 2, Own}));
}

} // namespace
