/*
 * Tests the form and list helpers that need no window. These cover how fields are grouped into
 * form rows, the label widths at load and for a given form width, how a checkbox field's stored
 * structure is turned into a keyed record, sort titles, the record count and welcome texts, and
 * the second line CardListModel shows under each record.
 */
#include "FormPlan.h"
#include "CardListModel.h"
#include "FormGeometry.h"

#include "FieldEditor.h"
#include "FieldEditorFactory.h"
#include "FieldType.h"

#include <QLocale>

#include <gtest/gtest.h>

namespace {

// An adjacent value of -1 means no partner. With no name given, the field is named "F" followed by
// its id, for example "F3".
FieldDefinition planField(qint64 id, FieldType type, qint64 adjacent = -1, const QString& name = {})
{
    FieldDefinition f;
    f.id = id;
    f.type = type;
    f.adjacent = adjacent;
    f.name = name.isEmpty() ? QStringLiteral("F%1").arg(id) : name;
    return f;
}

struct RowsCase {
    const char* name;
    FieldStructure fields;
    QList<QList<int>> rows;
};

class FormRowsTable : public ::testing::TestWithParam<RowsCase> {};

TEST_P(FormRowsTable, pairsOnlyNeighboursThatNameEachOther)
{
    // Each row lists positions in the field list, keeping only fields that have an editor. For
    // example, in "pair", fields 2 and 3 name each other and sit side by side, so they share the
    // row {1, 2}.
    EXPECT_EQ(FormGeometry::rowsFromStructure(GetParam().fields, FieldEditorFactory::hasEditor),
              GetParam().rows);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, FormRowsTable,
    ::testing::Values(
        RowsCase{"pair",
                 {planField(1, FieldType::Main), planField(2, FieldType::SmallText, 3),
                  planField(3, FieldType::SmallText, 2)},
                 {{0}, {1, 2}}},
        RowsCase{"oneSidedAdjacent",
                 {planField(1, FieldType::Main), planField(2, FieldType::SmallText, 3),
                  planField(3, FieldType::SmallText, -1)},
                 {{0}, {1}, {2}}},
        RowsCase{"notNeighbours",
                 {planField(1, FieldType::Main), planField(2, FieldType::SmallText, 4),
                  planField(3, FieldType::SmallText), planField(4, FieldType::SmallText, 2)},
                 {{0}, {1}, {2}, {3}}},
        // The pair-of-numbers field has no editor and no row; its neighbours keep their own.
        RowsCase{"numberPairAbsent",
                 {planField(1, FieldType::Main), planField(2, FieldType::NumberPair),
                  planField(3, FieldType::SmallText)},
                 {{0}, {2}}},
        RowsCase{"partnerWithoutEditorMakesNoThirdEditor",
                 {planField(1, FieldType::Main), planField(2, FieldType::SmallText, 3),
                  planField(3, FieldType::SmallText, 2), planField(4, FieldType::NumberPair, 5),
                  planField(5, FieldType::SmallText, 4)},
                 {{0}, {1, 2}, {4}}},
        RowsCase{"noPairAcrossAnAbsentField",
                 {planField(1, FieldType::Main), planField(2, FieldType::SmallText, 4),
                  planField(3, FieldType::NumberPair), planField(4, FieldType::SmallText, 2)},
                 {{0}, {1}, {3}}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(FormPlan, labelWidthsAtLoadAndForTheForm)
{
    // These are the label widths for measured text widths of 60 and 200.
    EXPECT_EQ(FormGeometry::labelWidthAtLoad(60), 134);
    EXPECT_EQ(FormGeometry::labelWidthAtLoad(200), 205);
    // One paired row halves the width once: 0.35 * 350 = 122.5, raised to 123.
    EXPECT_EQ(FormGeometry::labelWidthForForm(205, 700, true), 123);
    EXPECT_DOUBLE_EQ(FormGeometry::labelWidthForForm(205, 700, false), 205);
    // With no paired row, the width is kept at 205 for a 700-wide form and drops to 175 for a
    // 500-wide one, which equals 0.35 × 500.
    EXPECT_DOUBLE_EQ(FormGeometry::labelWidthForForm(205, 500, false), 175);
}

struct CheckboxCase {
    const char* name;
    QVariant stored;
    std::optional<QVariantMap> written;
};

class CheckboxTable : public ::testing::TestWithParam<CheckboxCase> {};

TEST_P(CheckboxTable, captionIsNormalisedToAKeyedRecord)
{
    // Returns no value when the stored structure is already a keyed record, so it is left alone.
    // Otherwise it returns the record to write. That record takes the caption from the first map
    // of a list, or uses "Yes" when the list is empty, the map lacks a caption, or nothing is
    // stored.
    EXPECT_EQ(FormPlan::checkboxStructureToStore(GetParam().stored), GetParam().written);
}

const QVariantMap kYes{{QStringLiteral("Caption"), QStringLiteral("Yes")}};
const QVariantMap kDoneCaption{{QStringLiteral("Caption"), QStringLiteral("Done")}};

INSTANTIATE_TEST_SUITE_P(
    Cases, CheckboxTable,
    ::testing::Values(CheckboxCase{"emptyList", QVariantList{}, kYes},
                      CheckboxCase{"listWithCaption", QVariantList{kDoneCaption}, kDoneCaption},
                      CheckboxCase{"listWithoutCaption", QVariantList{QVariantMap{}}, kYes},
                      CheckboxCase{"keyedRecordKept", kDoneCaption, std::nullopt},
                      CheckboxCase{"nothing", QVariant(), kYes}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(FormPlan, sortTitlesAndListingTexts)
{
    const FieldStructure fields{
        planField(1, FieldType::Main, -1, QStringLiteral("Name")),
        planField(2, FieldType::SmallText, -1, QStringLiteral("Home\naddress"))};
    // Ids -1 and -2 stand for the creation and change dates. A line break in a field name becomes
    // a space, and an id not in the structure gives no title.
    EXPECT_EQ(FormPlan::sortTitle(-1, fields), QStringLiteral("Date Created"));
    EXPECT_EQ(FormPlan::sortTitle(-2, fields), QStringLiteral("Date Modified"));
    EXPECT_EQ(FormPlan::sortTitle(2, fields), QStringLiteral("Home address"));
    EXPECT_EQ(FormPlan::sortTitle(7, fields), std::nullopt);

    EXPECT_EQ(FormPlan::recordCountText(0), QStringLiteral("0 Records"));
    // The singular ends in a space, so it is as long as "2 Records".
    EXPECT_EQ(FormPlan::recordCountText(1), QStringLiteral("1 Record "));
    EXPECT_EQ(FormPlan::recordCountText(2), QStringLiteral("2 Records"));
    EXPECT_EQ(FormPlan::welcomeText(QStringLiteral("Contacts")),
              QStringLiteral("Welcome to database “Contacts”.\n\nUse the “+” button to add "
                             "records.\nThen, if you want to modify database fields use the "
                             "“Define Fields” button."));
    // An empty database name gives the text for no open database.
    EXPECT_TRUE(FormPlan::welcomeText(QString()).startsWith(
        QStringLiteral("There is no database opened.")));
}

} // namespace

namespace {

TEST(CardListModel, secondLineFollowsTheSortFieldAndIgnoresAChoiceBeyondItsItems)
{
    FieldStructure fields{planField(1, FieldType::Main),     planField(2, FieldType::Choose),
                          planField(3, FieldType::Number),   planField(4, FieldType::Checkbox),
                          planField(5, FieldType::Password), planField(6, FieldType::Image)};
    // The choice field's items, so value 1 picks "Monthly" and value 5 lies beyond them.
    fields[1].structure = QVariantList{QStringLiteral("Annual"), QStringLiteral("Monthly")};
    RecordDict record;
    record.created = 0;
    record.setValue(qint64(2), qint64(5));
    record.setValue(qint64(3), QStringLiteral("1234.500000"));
    record.setValue(qint64(4), QStringLiteral("1"));
    record.setValue(qint64(6), qint64(12));
    // Sets the process-wide default locale, which decides how the number is written, for example
    // "1234.500000" as "1234.5".
    QLocale::setDefault(QLocale(QStringLiteral("en_US")));
    // A choice index beyond the items gives an empty line instead of an item.
    EXPECT_EQ(CardListModel::secondLine(record, 2, fields), QString());
    record.setValue(qint64(2), qint64(1));
    EXPECT_EQ(CardListModel::secondLine(record, 2, fields), QStringLiteral("Monthly"));
    EXPECT_EQ(CardListModel::secondLine(record, 3, fields), QStringLiteral("1234.5"));
    EXPECT_EQ(CardListModel::secondLine(record, 4, fields), QStringLiteral("√"));
    // The password field shows five dots even though this record holds no value for it.
    EXPECT_EQ(CardListModel::secondLine(record, 5, fields), QStringLiteral("•••••"));
    // Picture fields, ids outside the structure and -1 all give an empty second line.
    EXPECT_EQ(CardListModel::secondLine(record, 6, fields), QString());
    EXPECT_EQ(CardListModel::secondLine(record, -1, fields), QString());
    EXPECT_EQ(CardListModel::secondLine(record, 99, fields), QString());
}

} // namespace
