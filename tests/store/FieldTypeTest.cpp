/*
 * Pins down the trait table that fieldTypeTraits answers for every field type, the numeric codes
 * types are stored as, and the text that displayText and FieldValueText produce from stored
 * values. Property tests run over each named type in kNamed and check rules that hold between
 * traits, such as a list column requiring an editor and a stored value. A second parameterized
 * suite fixes each type's storage, editor, sort kind and seven flags row by row. The remaining
 * tests cover codes without a name, the cell button's geometry, display text for each purpose, and
 * how moments are parsed and formatted.
 */
#include "FieldType.h"
#include "FieldDisplayText.h"
#include "FieldValueText.h"

#include <gtest/gtest.h>

#include <QLocale>

#include <array>

namespace {

// All 20 named types; the property suites below check each of them.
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

// A type shown in the list must be editable and stored, and a column can only be sorted, edited or
// resized if it is shown.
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
    // A type is a moment exactly when it uses the date editor, as Date, Time and DateTime do.
    EXPECT_EQ(traits.isMoment, traits.editor == FieldEditorKind::Date);
    // Moments have an option flag, a fixed positive column width, sort as numbers and leave their
    // text room to edit.
    if (traits.isMoment) {
        EXPECT_TRUE(traits.hasOptionFlag);
        EXPECT_GT(traits.columnWidth, 0);
        EXPECT_EQ(traits.sortedAs, FieldSortKind::Number);
        EXPECT_FALSE(traits.columnResizable);
        EXPECT_GT(traits.momentEditing.textWidth, 0);
    }
}

// The form's date editor: a calendar for what has a date, whole seconds for what has a time,
// a date and time's text wider.
TEST(FieldTypeTest, eachMomentIsEditedInTheFormAsBefore)
{
    // Reads only the form-editing part of a type's traits.
    const auto editing = [](FieldType type) { return fieldTypeTraits(type).momentEditing; };
    EXPECT_EQ(editing(FieldType::Date).textWidth, 147);
    EXPECT_EQ(editing(FieldType::Time).textWidth, 147);
    // A date and time's text field is 218 wide against 147 for a date or a time alone.
    EXPECT_EQ(editing(FieldType::DateTime).textWidth, 218);
    EXPECT_TRUE(editing(FieldType::Date).hasCalendar);
    EXPECT_FALSE(editing(FieldType::Time).hasCalendar);
    EXPECT_TRUE(editing(FieldType::DateTime).hasCalendar);
    EXPECT_FALSE(editing(FieldType::Date).wholeSeconds);
    EXPECT_TRUE(editing(FieldType::Time).wholeSeconds);
    EXPECT_TRUE(editing(FieldType::DateTime).wholeSeconds);
}

INSTANTIATE_TEST_SUITE_P(EveryNamedType, FieldTypeTraitsTest, testing::ValuesIn(kNamed));

// What each type is known for, one row a type: storage, editor, sort, then the flags searchable,
// moment, list column, column sortable, cell editable, column resizable, CSV column.
struct KnownTraits {
    // The type whose traits this row states.
    FieldType type;
    FieldStorage storage;
    FieldEditorKind editor;
    FieldSortKind sortedAs;
    // The seven flags, in the order given in the comment above the struct.
    std::array<bool, 7> flags;
};

class FieldTypeKnownTraitsTest : public testing::TestWithParam<KnownTraits> {};

TEST_P(FieldTypeKnownTraitsTest, eachTypeIsStoredShownSortedAndEditedAsBefore)
{
    const KnownTraits& known = GetParam();
    const FieldTypeTraits& traits = fieldTypeTraits(known.type);
    EXPECT_EQ(traits.storage, known.storage);
    EXPECT_EQ(traits.editor, known.editor);
    EXPECT_EQ(traits.sortedAs, known.sortedAs);
    // Built in the same order as KnownTraits::flags so the two arrays compare element by element.
    const std::array<bool, 7> flags{
        traits.searchable,   traits.isMoment,        traits.hasListColumn, traits.columnSortable,
        traits.cellEditable, traits.columnResizable, traits.hasCsvColumn};
    EXPECT_EQ(flags, known.flags);
}

using E = FieldEditorKind;
using S = FieldStorage;
using K = FieldSortKind;
// Short names keep each row of the table on one line.
constexpr bool T = true, F = false;

// clang-format off
INSTANTIATE_TEST_SUITE_P(EveryNamedType, FieldTypeKnownTraitsTest, testing::Values(
    KnownTraits{FieldType::Main,             S::Text,       E::TextLine,    K::Text,   {T, F, T, T, T, T, T}},
    KnownTraits{FieldType::SmallText,        S::Text,       E::TextLine,    K::Text,   {T, F, T, T, T, T, T}},
    KnownTraits{FieldType::LargeText,        S::Text,       E::LargeText,   K::Text,   {T, F, T, T, T, T, T}},
    KnownTraits{FieldType::Number,           S::Number,     E::Number,      K::Number, {T, F, T, T, T, T, T}},
    KnownTraits{FieldType::Date,             S::Text,       E::Date,        K::Number, {F, T, T, T, T, F, T}},
    KnownTraits{FieldType::Time,             S::Text,       E::Date,        K::Number, {F, T, T, T, T, F, T}},
    KnownTraits{FieldType::DateTime,         S::TextPair,   E::Date,        K::Number, {F, T, T, T, T, F, T}},
    KnownTraits{FieldType::Image,            S::Picture,    E::Picture,     K::None,   {F, F, T, F, T, F, F}},
    KnownTraits{FieldType::Choose,           S::Choice,     E::Choice,      K::Text,   {T, F, T, T, T, T, T}},
    KnownTraits{FieldType::Separator,        S::Text,       E::Separator,   K::None,   {F, F, F, F, F, F, F}},
    KnownTraits{FieldType::NumberPair,       S::NumberPair, E::None,        K::None,   {F, F, F, F, F, F, T}},
    KnownTraits{FieldType::Calculation,      S::Text,       E::Calculation, K::Number, {T, F, T, T, F, T, T}},
    KnownTraits{FieldType::CreationTime,     S::None,       E::None,        K::Number, {F, F, F, F, F, F, T}},
    KnownTraits{FieldType::ModificationTime, S::None,       E::None,        K::Number, {F, F, F, F, F, F, T}},
    KnownTraits{FieldType::Email,            S::Text,       E::Contact,     K::Text,   {T, F, T, T, T, T, T}},
    KnownTraits{FieldType::Link,             S::Text,       E::Contact,     K::Text,   {T, F, T, T, T, T, T}},
    KnownTraits{FieldType::Checkbox,         S::Text,       E::Checkbox,    K::Text,   {T, F, T, T, T, T, T}},
    KnownTraits{FieldType::Password,         S::Password,   E::Password,    K::Text,   {T, F, T, F, T, T, T}},
    KnownTraits{FieldType::Phone,            S::Text,       E::Contact,     K::Text,   {T, F, T, T, T, T, T}},
    KnownTraits{FieldType::FixedSeparator,   S::Text,       E::Separator,   K::None,   {F, F, F, F, F, F, F}}));
// clang-format on

TEST_P(FieldTypeTraitsTest, aCellButtonHasItsGlyphAndLeavesItsTextRoom)
{
    // The cell button a type draws in a list cell.
    const FieldCellButton& button = fieldTypeTraits(GetParam()).cellButton;
    // Without a glyph there is no button, and the text is inset 4 both when hit-tested and when
    // drawn.
    if (!button.glyph) {
        EXPECT_EQ(button.textInset, 4);
        EXPECT_EQ(button.drawnTextInset, 4);
        return;
    }
    // The text starts beyond the button's hit area, and the drawn text starts no earlier than
    // that.
    EXPECT_GT(button.textInset, button.hit.width);
    EXPECT_GE(button.drawnTextInset, button.textInset);
    EXPECT_GT(button.drawn.width, 0);
    EXPECT_GT(button.hit.height, 0);
}

TEST(FieldTypeTest, aCodeWithoutANameIsKeptButNeitherShownNorEdited)
{
    // Codes outside the named set, below it, in its gap and above it: no editor, list column,
    // search or storage, but still a CSV column, and the code comes back unchanged.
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
    // These codes are written to files, so changing any of them would misread existing data.
    EXPECT_EQ(fieldTypeCode(FieldType::Main), 0);
    EXPECT_EQ(fieldTypeCode(FieldType::Choose), 8);
    EXPECT_EQ(fieldTypeCode(FieldType::Phone), 18);
    EXPECT_EQ(fieldTypeCode(FieldType::FixedSeparator), 30);
}

// A minimal field with id 1; the structure defaults to an empty list, which the password and date
// tests rely on.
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
    // A checkbox's structure holds its caption in the first map's "Caption".
    const FieldDefinition box =
        fieldOf(FieldType::Checkbox, QVariantList{QVariantMap{{"Caption", "Member"}}});
    // CSV writes Yes or No, mail writes the caption or nothing, sync writes YES for true, and a
    // cell shows no text.
    EXPECT_EQ(displayText(box, "1", TextPurpose::Csv), QString("Yes"));
    EXPECT_EQ(displayText(box, "0", TextPurpose::Csv), QString("No"));
    EXPECT_EQ(displayText(box, "1", TextPurpose::Mail), QString("Member"));
    EXPECT_EQ(displayText(box, "0", TextPurpose::Mail), QString());
    EXPECT_EQ(displayText(box, true, TextPurpose::Sync), QString("YES"));
    EXPECT_EQ(displayText(box, "1", TextPurpose::Cell), QString());
}

TEST(DisplayTextTest, aChoiceShowsItsItemEverywhereAndNothingOutsideTheItems)
{
    // A choice's value is an index into its items, so 1 picks "Blue".
    const FieldDefinition choice = fieldOf(FieldType::Choose, QVariantList{"Red", "Blue"});
    for (const TextPurpose purpose :
         {TextPurpose::Csv, TextPurpose::Mail, TextPurpose::Sync, TextPurpose::Cell}) {
        EXPECT_EQ(displayText(choice, qint64(1), purpose), QString("Blue"));
        // Indexes past the end or negative give empty text for every purpose.
        EXPECT_EQ(displayText(choice, qint64(2), purpose), QString());
        EXPECT_EQ(displayText(choice, qint64(-1), purpose), QString());
    }
}

TEST(DisplayTextTest, passwordsAreLeftOutOfFilesWhenAskedAndHiddenInTheSyncList)
{
    const FieldDefinition password = fieldOf(FieldType::Password);
    // A password value is a map whose "t" holds the text.
    const QVariantMap value{{"t", "pw"}, {"s", false}};
    EXPECT_EQ(displayText(password, value, TextPurpose::Csv), QString("pw"));
    // The `passwords` option set to false leaves the text out of CSV and mail.
    EXPECT_EQ(displayText(password, value, TextPurpose::Csv, {.passwords = false}), QString());
    EXPECT_EQ(displayText(password, value, TextPurpose::Mail, {.passwords = false}), QString());
    // The sync list shows five bullets, whatever the password's length.
    EXPECT_EQ(displayText(password, value, TextPurpose::Sync), QString("•••••"));
    EXPECT_EQ(displayText(password, value, TextPurpose::Cell), QString("pw"));
}

TEST(DisplayTextTest, aDateThatIsNoNumberIsLeftEmptyInFilesAndMail)
{
    const FieldDefinition date = fieldOf(FieldType::Date);
    // A date that does not parse as a number gives empty text, and so does an empty one.
    EXPECT_EQ(displayText(date, "soon", TextPurpose::Csv), QString());
    EXPECT_EQ(displayText(date, "soon", TextPurpose::Mail), QString());
    EXPECT_EQ(displayText(date, QString(), TextPurpose::Mail), QString());
}

TEST(FieldValueTextTest, aSearchOrSortReadsTheChosenItemAndThePasswordsText)
{
    const QStringList items{"Red", "Blue"};
    // Search and sort read the chosen item's text by index, with nothing for an index outside the
    // items.
    EXPECT_EQ(FieldValueText::plainText(FieldType::Choose, items, qint64(1)), QString("Blue"));
    EXPECT_EQ(FieldValueText::plainText(FieldType::Choose, items, qint64(2)), QString());
    EXPECT_EQ(FieldValueText::plainText(FieldType::Choose, items, qint64(-1)), QString());
    EXPECT_EQ(FieldValueText::plainText(FieldType::Password, {}, QVariantMap{{"t", "pw"}}),
              QString("pw"));
    // Only a choice maps a value through the items; a small text keeps "1" as it is.
    EXPECT_EQ(FieldValueText::plainText(FieldType::SmallText, items, QString("1")), QString("1"));
}

TEST(FieldValueTextTest, aMomentIsReadFromItsTextOrItsPairWithNowForAnEmptyHalf)
{
    using FieldValueText::momentSeconds;
    const double day = double(FieldValueText::kSecondsPerDay);
    // A date or time is its text read as seconds; empty text gives no moment.
    EXPECT_EQ(momentSeconds(FieldType::Date, QString("90.5"), 0), 90.5);
    EXPECT_EQ(momentSeconds(FieldType::Time, QString(""), 0), std::nullopt);
    EXPECT_EQ(momentSeconds(FieldType::DateTime, QVariantList{"", ""}, 0), std::nullopt);
    // A date and time is a pair of texts, date seconds then time seconds: 3 days plus 70 seconds.
    EXPECT_EQ(momentSeconds(FieldType::DateTime, QVariantList{QString::number(3 * day), "70"}, 0),
              3 * day + 70);
    // An empty date half takes the day from the given now: now is 2 days and 5 seconds, its day is
    // 2 days, and the time half adds 70.
    EXPECT_EQ(momentSeconds(FieldType::DateTime, QVariantList{"", "70"}, 2 * day + 5),
              2 * day + 70);
}

TEST(FieldValueTextTest, aMomentIsShownInTheLocalesShortFormatOfItsType)
{
    // The C locale keeps the expected text the same on every machine.
    const QLocale c = QLocale::c();
    const QDateTime moment(QDate(2024, 3, 9), QTime(14, 5));
    EXPECT_EQ(FieldValueText::shortMomentText(FieldType::Date, moment, c),
              c.toString(moment.date(), FieldValueText::shortDateFormat(c)));
    EXPECT_EQ(FieldValueText::shortMomentText(FieldType::Time, moment, c),
              c.toString(moment.time(), FieldValueText::shortTimeFormat(c)));
    EXPECT_EQ(FieldValueText::shortMomentText(FieldType::DateTime, moment, c),
              c.toString(moment, FieldValueText::shortDateTimeFormat(c)));
    // The C locale's short date-time format keeps the full year.
    EXPECT_TRUE(FieldValueText::shortMomentText(FieldType::DateTime, moment, c).contains("2024"));
}

} // namespace
