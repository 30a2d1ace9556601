/*
 * Tests OptionLists, the helpers of the option editors. `formulaText` writes a formula of field
 * tokens and operators using the fields' names. `newItemText` picks a default name for a new list
 * item. `moveRow` moves an item the way a list view drop does.
 */
#include "OptionLists.h"

#include <gtest/gtest.h>

namespace {

using OptionLists::NumberFields;

// Names of number fields by ID. An ID missing here, such as 9, stands for a deleted field.
const NumberFields kNumbers{{4, QStringLiteral("Price")}, {7, QStringLiteral("Qty")}};

CalculationToken f(qint64 id)
{
    return CalculationToken::field(id);
}
CalculationToken op(char symbol)
{
    return CalculationToken::oper(QLatin1Char(symbol));
}

struct FormulaCase {
    const char* name;
    Formula formula;
    const char* text;
};

void PrintTo(const FormulaCase& c, std::ostream* os)
{
    *os << c.name;
}

class FormulaTextTest : public ::testing::TestWithParam<FormulaCase> {};

TEST_P(FormulaTextTest, ShowsCompleteFormulasOnly)
{
    EXPECT_EQ(OptionLists::formulaText(GetParam().formula, kNumbers),
              QLatin1String(GetParam().text));
}

// A formula is shown only when operands and operators alternate, starting and ending with an
// operand. Each part is followed by a space, and a field ID with no name shows as "Not Found".
INSTANTIATE_TEST_SUITE_P(
    Formulas, FormulaTextTest,
    ::testing::Values(
        FormulaCase{"Empty", {}, "Not yet defined."},
        FormulaCase{"OneOperand", {f(4)}, "Not yet defined."},
        FormulaCase{"OperandOperator", {f(4), op('+')}, "Not yet defined."},
        FormulaCase{"Complete", {f(4), op('*'), f(7)}, "Price * Qty "},
        FormulaCase{"Longer", {f(4), op('-'), f(7), op('/'), f(4)}, "Price - Qty / Price "},
        FormulaCase{"TwoOperands", {f(4), f(7), f(4)}, "Not yet defined."},
        FormulaCase{"TwoOperators", {f(4), op('+'), op('+'), f(7)}, "Not yet defined."},
        FormulaCase{"OperatorFirst", {op('+'), f(4), op('+'), f(7)}, "Not yet defined."},
        FormulaCase{"DeletedField", {f(9), op('+'), f(7)}, "Not Found + Qty "}),
    [](const ::testing::TestParamInfo<FormulaCase>& info) { return std::string(info.param.name); });

// The number starts one past the item count and rises while that text is taken. Two items give
// "Item 3"; with "Item 2" and "Item 3" present, 3 is taken, so the result is "Item 4".
TEST(OptionLists, NewItemsTakeTheFirstFreeNumber)
{
    EXPECT_EQ(OptionLists::newItemText({}), QStringLiteral("Item 1"));
    EXPECT_EQ(OptionLists::newItemText({QStringLiteral("A"), QStringLiteral("B")}),
              QStringLiteral("Item 3"));
    // One more item, then the first removed: "Item 3" is already there.
    EXPECT_EQ(OptionLists::newItemText({QStringLiteral("Item 2"), QStringLiteral("Item 3")}),
              QStringLiteral("Item 4"));
}

struct MoveCase {
    int from;
    int dropRow;
    const char* result; // empty: refused
};

class MoveRowTest : public ::testing::TestWithParam<MoveCase> {};

TEST_P(MoveRowTest, MovesAsAListDropDoes)
{
    QStringList list{"a", "b", "c", "d"};
    const bool moved = OptionLists::moveRow(list, GetParam().from, GetParam().dropRow);
    const QString expected = QLatin1String(GetParam().result);
    // A move onto the item's own place still reports success with the list unchanged; only a
    // refusal gives false.
    EXPECT_EQ(moved, !expected.isEmpty());
    EXPECT_EQ(list.join(QString()), expected.isEmpty() ? QStringLiteral("abcd") : expected);
}

// `dropRow` counts the gaps between items, like a drop indicator. Dropping item 0 at gap 0 or 1
// leaves it in place, gap 2 gives "bacd", and gap 4 puts it last. A `from` outside 0–3 or a gap
// outside 0–4 is refused and the list stays "abcd".
INSTANTIATE_TEST_SUITE_P(Rows, MoveRowTest,
                         ::testing::Values(MoveCase{0, 0, "abcd"}, MoveCase{0, 1, "abcd"},
                                           MoveCase{0, 2, "bacd"}, MoveCase{0, 4, "bcda"},
                                           MoveCase{3, 0, "dabc"}, MoveCase{2, 1, "acbd"},
                                           MoveCase{-1, 0, ""}, MoveCase{4, 0, ""},
                                           MoveCase{0, 5, ""}, MoveCase{0, -1, ""}));

} // namespace
