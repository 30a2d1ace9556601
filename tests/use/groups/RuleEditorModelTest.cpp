/*
 * Checks that RuleEditorModel turns smart rules into editable rows and back without losing the
 * field, operator or value. Each fixture test sets a criterion tree built from
 * rulecases::everyType(), loads rules with setRules, edits rows, and reads rules() back.
 * completedRules is checked separately, against a small field structure of its own.
 */
#include "RuleEditorModel.h"
#include "Clock.h"
#include "FieldType.h"
#include "RuleCases.h"
#include "SmartRuleOperators.h"

#include <QDateTime>
#include <QTimeZone>

#include <gtest/gtest.h>

namespace {

using namespace rulecases;

const QDateTime kFirst(QDate(2024, 3, 1), QTime(8, 30), QTimeZone::utc());
const QDateTime kSecond(QDate(2025, 1, 2), QTime(17, 45), QTimeZone::utc());

class RuleEditorModelTest : public ::testing::Test {
protected:
    void SetUp() override { model.setTree(CriterionTree::build(everyType())); }
    RuleEditorModel model;
};

TEST_F(RuleEditorModelTest, everyOperatorOfEveryTypeRoundTrips)
{
    const QList<SmartRule> rules = everyOperator();
    // The total, 54, must equal the number of operators SmartRuleOperators gives for the 13 fields
    // of everyType(), so it changes whenever those operator lists change.
    ASSERT_EQ(rules.size(), 6 * 5 + 2 * 4 + 3 * 4 + 2 + 2);
    model.setRules(rules);
    ASSERT_EQ(model.rowCount(), rules.size());
    const QList<SmartRule> back = model.rules();
    ASSERT_EQ(back.size(), rules.size());
    for (int i = 0; i < rules.size(); ++i) {
        SCOPED_TRACE(
            QStringLiteral("field %1 op %2").arg(rules[i].fieldId).arg(rules[i].op).toStdString());
        EXPECT_EQ(back[i].fieldId, rules[i].fieldId);
        EXPECT_EQ(back[i].op, rules[i].op);
        EXPECT_EQ(back[i].value, rules[i].value);
    }
}

TEST_F(RuleEditorModelTest, chooseIsNotKeepsItsChoice)
{
    // The value arrives as the text 2 and comes back as the integer 2, the choice the row keeps.
    model.setRules({rule(12, 8, 1, QStringLiteral("2"))});
    EXPECT_EQ(model.row(0).op, 1);
    EXPECT_EQ(model.row(0).choice, 2);
    EXPECT_EQ(model.rules().first().value, QVariant(qint64(2)));
}

TEST_F(RuleEditorModelTest, twoRowsOnOneFieldKeepSeparateValues)
{
    model.setRules({rule(7, 3, 3, QVariantList{"1", "5"}), rule(7, 3, 3, QVariantList{"2", "9"})});
    // Only row 0 changes, although both rows use field 7 with the same operator.
    model.setValue(0, QVariantList{"3", "4"});
    const QList<SmartRule> rules = model.rules();
    EXPECT_EQ(rules[0].value, QVariant(QVariantList{"3", "4"}));
    EXPECT_EQ(rules[1].value, QVariant(QVariantList{"2", "9"}));
}

TEST_F(RuleEditorModelTest, aRowKeepsTheValueOfAnItemItsOperatorsShare)
{
    model.setRules({rule(2, 1, 0, QStringLiteral("Ber"))});
    // Switching to operator 2 keeps the text Ber.
    model.setOperator(0, 2);
    EXPECT_EQ(model.value(0), QVariant(QStringLiteral("Ber")));
    model.setField(0, 6); // the number field starts empty
    EXPECT_EQ(model.value(0), QVariant(QString()));
}

TEST_F(RuleEditorModelTest, anInsertedRowGetsFreshValuesAndTheOthersKeepTheirs)
{
    // The clock override is cleared before setField runs, yet the picker still shows kSecond, so a
    // fresh row's values are fixed when insertRow runs.
    Clock::setOverride([] { return double(kSecond.toSecsSinceEpoch()); });
    model.setRules({rule(1, 0, 0, QStringLiteral("a")), rule(9, 4, 0, kFirst)});
    // The new row takes field 1 with an empty value, and the date rule moves from index 1 to index
    // 2.
    model.insertRow(1);
    Clock::setOverride(nullptr);
    ASSERT_EQ(model.rowCount(), 3);
    const QList<SmartRule> rules = model.rules();
    EXPECT_EQ(rules[0].value, QVariant(QStringLiteral("a")));
    EXPECT_EQ(rules[1].fieldId, 1);
    EXPECT_EQ(rules[1].value, QVariant(QString()));
    EXPECT_EQ(rules[2].value.toDateTime(), kFirst);
    model.setField(1, 8);
    EXPECT_EQ(model.value(1).toDateTime(), kSecond); // a fresh picker starts now
}

TEST_F(RuleEditorModelTest, removingSeveralRowsRemovesEachOfThem)
{
    QList<SmartRule> rules;
    for (int i = 0; i < 5; ++i)
        rules.append(rule(1, 0, 0, QString::number(i)));
    model.setRules(rules);
    // The indexes are unsorted and one is repeated: rows 1 and 3 are each removed once, leaving
    // the rows 0, 2 and 4.
    model.removeRows({3, 1, 3});
    const QList<SmartRule> left = model.rules();
    ASSERT_EQ(left.size(), 3);
    EXPECT_EQ(left[0].value, QVariant("0"));
    EXPECT_EQ(left[1].value, QVariant("2"));
    EXPECT_EQ(left[2].value, QVariant("4"));
}

TEST_F(RuleEditorModelTest, rulesOutsideTheTreeGiveNoRow)
{
    // Field 99 is not in the tree and operator 42 is not one of field 1's, so only the rule on
    // field 13 makes a row, and that rule carries no value.
    model.setRules({rule(99, 0, 0, "x"), rule(1, 0, 42, "y"), rule(13, 16, 1)});
    ASSERT_EQ(model.rowCount(), 1);
    EXPECT_FALSE(model.rules().first().value.isValid());
}

TEST(RuleEditorModel, completedRulesTakeTheCurrentTypeAndDropGoneFields)
{
    const FieldStructure structure{field(1, FieldType::Main), field(2, FieldType::Number)};
    // Field 5 is gone from the structure, so its rule is dropped. Field 2's given type 0 is
    // replaced with 3, the code of its Number definition, and the rules keep their order.
    const QList<SmartRule> done = RuleEditorModel::completedRules(
        {rule(2, 0, 1, "5"), rule(5, 1, 0, "x"), rule(1, 0, 0, "y")}, structure);
    ASSERT_EQ(done.size(), 2);
    EXPECT_EQ(done[0].fieldType, 3);
    EXPECT_EQ(done[1].fieldId, 1);
}

} // namespace
