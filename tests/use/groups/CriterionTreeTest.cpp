/*
 * Checks how CriterionTree::build turns a field structure into one criterion node for each
 * supported field, plus a rules template of value items shared by the whole tree. Each node keeps
 * its field's id and name and has one child per operator. Each operator names the template entry
 * that edits its value through a valueItem index, and -1 means it has none. Choices of a choose
 * field hang under each of its operators, and fields of other types produce neither a node nor
 * template items.
 */
#include "CriterionTree.h"
#include "FieldType.h"
#include "RuleCases.h"

#include <gtest/gtest.h>

namespace {

using rulecases::field;

// Collects node names in order, so that a whole child list can be compared at once.
QStringList namesOf(const QList<Criterion>& nodes)
{
    QStringList names;
    for (const Criterion& node : nodes)
        names.append(node.name);
    return names;
}

// type is the raw number handed to FieldType, and name only labels the generated test.
struct TreeCase {
    const char* name;
    int type;
    QStringList operators;
    // Template kinds the field adds, in order.
    QList<CriterionKind> templateKinds;
};

class CriterionTreeByType : public ::testing::TestWithParam<TreeCase> {};

TEST_P(CriterionTreeByType, fieldGetsTheOperatorsAndValueItemsOfItsType)
{
    const TreeCase& c = GetParam();
    // Id 7 differs from the position 0, which shows the node copies the field's id.
    const CriterionTree tree =
        CriterionTree::build({field(7, QStringLiteral("F"), FieldType(c.type))});
    ASSERT_EQ(tree.criterionArray.size(), 1);
    const Criterion& node = tree.criterionArray.first();
    EXPECT_EQ(node.id, 7);
    EXPECT_EQ(node.name, QStringLiteral("F"));
    EXPECT_EQ(namesOf(node.children), c.operators);
    // Operator ids are simply their positions under the field, starting at 0.
    for (int i = 0; i < node.children.size(); ++i)
        EXPECT_EQ(node.children.at(i).id, i);
    QList<CriterionKind> kinds;
    for (const CriterionValueItem& item : tree.rulesTemplate)
        kinds.append(item.kind);
    EXPECT_EQ(kinds, c.templateKinds);
}

const QStringList kText{"Contains", "Does not contain", "Begins with", "Ends with", "Is equal to"};
const QStringList kNumber{"Is equal to", "Is greater than", "Is less than", "Is between"};
const QStringList kDate{"Is equal to", "Is later than", "Is earlier than", "Is between"};
using K = CriterionKind;

// Types 0, 1, 2, 14, 15 and 18 behave as text. Number and Calculation add a second item for "Is
// between", as the three date types do with two dates. Choose and Checkbox need no typed value and
// add no template items.
INSTANTIATE_TEST_SUITE_P(
    Types, CriterionTreeByType,
    ::testing::Values(TreeCase{"Main", 0, kText, {K::Text}}, TreeCase{"Small", 1, kText, {K::Text}},
                      TreeCase{"Large", 2, kText, {K::Text}},
                      TreeCase{"Email", 14, kText, {K::Text}},
                      TreeCase{"Link", 15, kText, {K::Text}},
                      TreeCase{"Phone", 18, kText, {K::Text}},
                      TreeCase{"Number", 3, kNumber, {K::Text, K::TwoTexts}},
                      TreeCase{"Calculation", 11, kNumber, {K::Text, K::TwoTexts}},
                      TreeCase{"Date", 4, kDate, {K::Date, K::TwoDates}},
                      TreeCase{"Time", 5, kDate, {K::Date, K::TwoDates}},
                      TreeCase{"DateTime", 6, kDate, {K::Date, K::TwoDates}},
                      TreeCase{"Choose", 8, {"Is", "Is not"}, {}},
                      TreeCase{"Checkbox", 16, {"Checked", "Not checked"}, {}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(CriterionTree, untestedTypesGetNoNode)
{
    const CriterionTree tree = CriterionTree::build(
        {field(1, "Image", FieldType::Image), field(2, "Sep", FieldType::Separator),
         field(3, "Pair", FieldType::NumberPair), field(4, "Pwd", FieldType::Password),
         field(5, "Fixed", FieldType::FixedSeparator)});
    EXPECT_TRUE(tree.criterionArray.isEmpty());
    EXPECT_TRUE(tree.rulesTemplate.isEmpty());
}

TEST(CriterionTree, operatorsOfOneKindShareOneValueItem)
{
    // The template grows field by field: Number adds items 0 and 1, and Time adds 2 and 3.
    // Number's first three operators share item 0 and only "Is between" uses item 1. Number items
    // set numbers, while Time's items carry style 1 and do not.
    const CriterionTree tree = CriterionTree::build(
        {field(1, "Age", FieldType::Number), field(2, "Time", FieldType::Time)});
    ASSERT_EQ(tree.rulesTemplate.size(), 4);
    const Criterion& age = tree.criterionArray.at(0);
    EXPECT_EQ(age.children.at(0).valueItem, 0);
    EXPECT_EQ(age.children.at(1).valueItem, 0);
    EXPECT_EQ(age.children.at(2).valueItem, 0);
    EXPECT_EQ(age.children.at(3).valueItem, 1);
    EXPECT_TRUE(tree.rulesTemplate.at(0).numbers);
    EXPECT_TRUE(tree.rulesTemplate.at(1).numbers);
    const Criterion& time = tree.criterionArray.at(1);
    EXPECT_EQ(time.children.at(0).valueItem, 2);
    EXPECT_EQ(time.children.at(3).valueItem, 3);
    EXPECT_EQ(tree.rulesTemplate.at(2).style, 1);
    EXPECT_EQ(tree.rulesTemplate.at(3).style, 1);
    EXPECT_FALSE(tree.rulesTemplate.at(2).numbers);
}

TEST(CriterionTree, choicesHangUnderEachChooseOperator)
{
    // A choose field with an empty choice list still gets both operators, just with no children
    // under them.
    const CriterionTree tree =
        CriterionTree::build({field(4, "Kind", FieldType::Choose, QVariantList{"A", "B", "C"}),
                              field(5, "Empty", FieldType::Choose, QVariantList{})});
    const Criterion& kind = tree.criterionArray.at(0);
    for (const Criterion& op : kind.children) {
        EXPECT_EQ(namesOf(op.children), (QStringList{"A", "B", "C"}));
        // Choice ids are their positions in the list, and choose operators point to no template
        // item.
        EXPECT_EQ(op.children.at(2).id, 2);
        EXPECT_EQ(op.valueItem, -1);
    }
    const Criterion& empty = tree.criterionArray.at(1);
    EXPECT_EQ(namesOf(empty.children), (QStringList{"Is", "Is not"}));
    EXPECT_TRUE(empty.children.at(0).children.isEmpty());
}

TEST(CriterionTree, fieldsKeepStructureOrderAndTheirIds)
{
    // Ids 9 and 3 are out of order on purpose: nodes follow the structure's order, and fieldIndex
    // maps an id to that position, giving -1 for an id that is absent.
    FieldStructure structure{field(9, "Zed", FieldType::SmallText),
                             field(3, "Alpha", FieldType::Checkbox)};
    CriterionTree tree = CriterionTree::build(structure);
    EXPECT_EQ(namesOf(tree.criterionArray), (QStringList{"Zed", "Alpha"}));
    EXPECT_EQ(tree.fieldIndex(3), 1);
    EXPECT_EQ(tree.fieldIndex(4), -1);
    // The tree holds no link to the structure, so a rename shows only after build runs again, and
    // the id survives it.
    structure[0].name = QStringLiteral("Renamed");
    tree = CriterionTree::build(structure);
    EXPECT_EQ(tree.criterionArray.at(0).name, QStringLiteral("Renamed"));
    EXPECT_EQ(tree.criterionArray.at(0).id, 9);
}

} // namespace
