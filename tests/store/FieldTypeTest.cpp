#include "FieldType.h"
#include "FieldDisplayText.h"

#include <gtest/gtest.h>

#include <QLocale>

namespace {

const FieldType kNamed[] = {FieldType::Main,         FieldType::SmallText,
                            FieldType::LargeText,    FieldType::Number,
                            FieldType::Date,         FieldType::Time,
                            FieldType::DateTime,     FieldType::Image,
                            FieldType::Choose,       FieldType::Separator,
                            FieldType::NumberPair,   FieldType::Calculation,
                            FieldType::CreationTime, FieldType::ModificationTime,
                            FieldType::Email,        FieldType::Link,
                            FieldType::Checkbox,     FieldType::Password,
                            FieldType::Phone,        FieldType::FixedSeparator};

class FieldTypeTraitsTest : public testing::TestWithParam<FieldType> {};

TEST_P(FieldTypeTraitsTest, aTableColumnBelongsToATypeWithAnEditorAndAStoredValue)
{
    const FieldTypeTraits& traits = fieldTypeTraits(GetParam());
    if (traits.hasListColumn) {
        EXPECT_NE(traits.editor, FieldEditorKind::None);
        EXPECT_NE(traits.storage, FieldStorage::None);
    }
    if (traits.columnSortable || traits.cellEditable || traits.columnResizable) {
        EXPECT_TRUE(traits.hasListColumn);
    }
}

TEST_P(FieldTypeTraitsTest, momentsAreEditedWithTheDateEditorAndSortedAsNumbers)
{
    const FieldTypeTraits& traits = fieldTypeTraits(GetParam());
    EXPECT_EQ(traits.isMoment, traits.editor == FieldEditorKind::Date);
    if (traits.isMoment) {
        EXPECT_EQ(traits.sortedAs, FieldSortKind::Number);
        EXPECT_FALSE(traits.columnResizable);
    }
}

INSTANTIATE_TEST_SUITE_P(EveryNamedType, FieldTypeTraitsTest, testing::ValuesIn(kNamed));

TEST(FieldTypeTest, aCodeWithoutANameIsKeptButNeitherShownNorEdited)
{
    for (const int code : {-1, 19, 29, 31, 99}) {
        const FieldTypeTraits& traits = fieldTypeTraits(FieldType(code));
        EXPECT_EQ(traits.editor, FieldEditorKind::None) << code;
        EXPECT_FALSE(traits.hasListColumn) << code;
        EXPECT_FALSE(traits.searchable) << code;
        EXPECT_EQ(traits.storage, FieldStorage::None) << code;
        EXPECT_TRUE(traits.hasCsvColumn) << code;
        EXPECT_EQ(fieldTypeCode(FieldType(code)), code);
    }
}

TEST(FieldTypeTest, theStoredCodesStayAsTheyAre)
{
    EXPECT_EQ(fieldTypeCode(FieldType::Main), 0);
    EXPECT_EQ(fieldTypeCode(FieldType::Choose), 8);
    EXPECT_EQ(fieldTypeCode(FieldType::Phone), 18);
    EXPECT_EQ(fieldTypeCode(FieldType::FixedSeparator), 30);
}

FieldDefinition fieldOf(FieldType type, const QVariant& structure = QVariantList{})
{
    FieldDefinition field;
    field.id = 1;
    field.type = type;
    field.structure = structure;
    return field;
}

TEST(DisplayTextTest, eachPlaceShowsACheckBoxInItsOwnWords)
{
    const FieldDefinition box =
        fieldOf(FieldType::Checkbox, QVariantList{QVariantMap{{"Caption", "Member"}}});
    EXPECT_EQ(displayText(box, "1", TextPurpose::Csv), QString("Yes"));
    EXPECT_EQ(displayText(box, "0", TextPurpose::Csv), QString("No"));
    EXPECT_EQ(displayText(box, "1", TextPurpose::Mail), QString("Member"));
    EXPECT_EQ(displayText(box, "0", TextPurpose::Mail), QString());
    EXPECT_EQ(displayText(box, true, TextPurpose::Sync), QString("YES"));
    EXPECT_EQ(displayText(box, "1", TextPurpose::Cell), QString());
}

TEST(DisplayTextTest, aChoiceShowsItsItemEverywhereAndNothingOutsideTheItems)
{
    const FieldDefinition choice = fieldOf(FieldType::Choose, QVariantList{"Red", "Blue"});
    for (const TextPurpose purpose :
         {TextPurpose::Csv, TextPurpose::Mail, TextPurpose::Sync, TextPurpose::Cell}) {
        EXPECT_EQ(displayText(choice, qint64(1), purpose), QString("Blue"));
        EXPECT_EQ(displayText(choice, qint64(2), purpose), QString());
        EXPECT_EQ(displayText(choice, qint64(-1), purpose), QString());
    }
}

TEST(DisplayTextTest, passwordsAreLeftOutOfFilesWhenAskedAndHiddenInTheSyncList)
{
    const FieldDefinition password = fieldOf(FieldType::Password);
    const QVariantMap value{{"t", "pw"}, {"s", false}};
    EXPECT_EQ(displayText(password, value, TextPurpose::Csv), QString("pw"));
    EXPECT_EQ(displayText(password, value, TextPurpose::Csv, {.passwords = false}), QString());
    EXPECT_EQ(displayText(password, value, TextPurpose::Mail, {.passwords = false}), QString());
    EXPECT_EQ(displayText(password, value, TextPurpose::Sync), QString("•••••"));
    EXPECT_EQ(displayText(password, value, TextPurpose::Cell), QString("pw"));
}

TEST(DisplayTextTest, aDateThatIsNoNumberIsLeftEmptyInFilesAndMail)
{
    const FieldDefinition date = fieldOf(FieldType::Date);
    EXPECT_EQ(displayText(date, "soon", TextPurpose::Csv), QString());
    EXPECT_EQ(displayText(date, "soon", TextPurpose::Mail), QString());
    EXPECT_EQ(displayText(date, QString(), TextPurpose::Mail), QString());
}

} // namespace
