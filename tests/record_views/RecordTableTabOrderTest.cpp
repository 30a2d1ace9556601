/*
 * Checks which table columns stop the Tab key and where Tab and Shift-Tab move the edit, using a
 * RecordTableTabOrder built from a column list and a field structure. A parameterized test tries
 * each field type in a single column, first editable and then not. A fixture of four columns then
 * traces next and previous along a row and across rows. A Target compares as a row and a column,
 * and column -1 means the row is selected with no cell open.
 */
#include "RecordTableTabOrder.h"
#include "FieldType.h"

#include <gtest/gtest.h>

namespace {

using Target = RecordTableTabOrder::Target;

// One case: a field type and whether its editable column is expected to be a Tab stop.
struct TabStopCase {
    FieldType type;
    bool stops;
};

class TabStopTest : public testing::TestWithParam<TabStopCase> {};

TEST_P(TabStopTest, typedValuesAndPicturesTakeTabAndPopUpsChecksCalculationsDoNot)
{
    // The structure's one field has the same id as the column, so the order can find the column's
    // field.
    const FieldStructure structure{{.id = 4, .type = GetParam().type}};
    RecordListColumn column;
    column.fieldId = 4;
    column.fieldType = GetParam().type;
    EXPECT_EQ(RecordTableTabOrder({column}, structure).isTabStop(0), GetParam().stops);
    // With editable turned off, no type stops Tab, not even the types listed as stops.
    column.editable = false;
    EXPECT_FALSE(RecordTableTabOrder({column}, structure).isTabStop(0));
}

// Picture fields stop like typed values do; Choose, Checkbox and Calculation columns are passed
// over.
INSTANTIATE_TEST_SUITE_P(
    FieldTypes, TabStopTest,
    testing::Values(TabStopCase{FieldType::Main, true}, TabStopCase{FieldType::SmallText, true},
                    TabStopCase{FieldType::LargeText, true}, TabStopCase{FieldType::Number, true},
                    TabStopCase{FieldType::Date, true}, TabStopCase{FieldType::Time, true},
                    TabStopCase{FieldType::DateTime, true}, TabStopCase{FieldType::Image, true},
                    TabStopCase{FieldType::Email, true}, TabStopCase{FieldType::Link, true},
                    TabStopCase{FieldType::Phone, true}, TabStopCase{FieldType::Password, true},
                    TabStopCase{FieldType::Choose, false}, TabStopCase{FieldType::Checkbox, false},
                    TabStopCase{FieldType::Calculation, false}));

// Columns: main text, a choose pop-up, a number, then Created (no field of the structure).
class TabOrderRowsTest : public testing::Test {
protected:
    static RecordListColumn columnOf(qint64 id, FieldType type)
    {
        RecordListColumn column;
        column.fieldId = id;
        column.fieldType = type;
        return column;
    }
    const FieldStructure structure{{.id = 1, .type = FieldType::Main},
                                   {.id = 2, .type = FieldType::Choose},
                                   {.id = 3, .type = FieldType::Number}};
    // The last column carries the Created id and a type cast from -1, and no field of the
    // structure matches it.
    const RecordTableTabOrder order{{columnOf(1, FieldType::Main), columnOf(2, FieldType::Choose),
                                     columnOf(3, FieldType::Number),
                                     columnOf(RecordListColumn::kCreated, FieldType(-1))},
                                    structure};
};

TEST_F(TabOrderRowsTest, tabPassesOverPopUpsAndGoesOnToTheNextRowThenBackToTheFirst)
{
    // From column -1 (row selected, nothing open) Tab opens column 0; from column 0 it skips the
    // Choose column 1 and lands on column 2.
    EXPECT_EQ(order.next(1, -1, 3), (Target{1, 0}));
    EXPECT_EQ(order.next(1, 0, 3), (Target{1, 2}));
    EXPECT_FALSE(order.isTabStop(3)); // Created is not a field
    // Column 2 is the row's last stop because Created is none, so Tab selects row 2 without an
    // edit; from row 2 with 3 as the last argument it wraps to row 0.
    EXPECT_EQ(order.next(1, 2, 3), (Target{2, -1}));
    EXPECT_EQ(order.next(2, 2, 3), (Target{0, -1}));
}

TEST_F(TabOrderRowsTest, shiftTabGoesBackToThePreviousRowAndStaysOnTheFirst)
{
    // From the Created column 3 back to column 2, from 2 over the Choose column to 0, and from
    // column 0 of row 1 to row 0 with nothing open.
    EXPECT_EQ(order.previous(1, 3), (Target{1, 2}));
    EXPECT_EQ(order.previous(1, 2), (Target{1, 0}));
    EXPECT_EQ(order.previous(1, 0), (Target{0, -1}));
    // Row 0 has no row before it, so Shift-Tab keeps row 0 selected and opens no cell.
    EXPECT_EQ(order.previous(0, 0), (Target{0, -1}));
}

} // namespace
