/*
 * Holds one compile-time table of traits per field type, built from helpers for the common kinds,
 * and answers lookups by type. Every row but the last sits at the position of its type's code, and
 * the last is FixedSeparator; a static_assert checks both, so the lookup can index the table by
 * code. A type whose code has no row, such as a code read from a file the program does not know,
 * gets kUnknown, which has no storage.
 */
#include "FieldType.h"

#include <array>
#include <ostream>

namespace {

using E = FieldEditorKind;
using S = FieldStorage;
using K = FieldSortKind;

// Pairs each type with its traits so the compile-time check can compare a row's type with its
// position.
struct Row {
    FieldType type;
    FieldTypeTraits traits;
};

// A value typed in: searched, a column the user sizes, sorts and edits.
constexpr FieldTypeTraits typedIn(E editor, S storage = S::Text, K sortedAs = K::Text,
                                  FieldCellButton button = {})
{
    // Members not set here keep the defaults of FieldTypeTraits.
    return {.storage = storage,
            .editor = editor,
            .sortedAs = sortedAs,
            .searchable = true,
            .hasListColumn = true,
            .columnSortable = true,
            .cellEditable = true,
            .columnResizable = true,
            .cellButton = button};
}

// Keeps every trait of its argument but column sorting; only the password row uses it.
constexpr FieldTypeTraits withoutColumnSort(FieldTypeTraits traits)
{
    traits.columnSortable = false;
    return traits;
}

// A date, a time, or both: a column of fixed width, sorted by its seconds, never searched.
constexpr FieldTypeTraits moment(S storage, int columnWidth, FieldMomentEditing editing)
{
    return {.storage = storage,
            .editor = E::Date,
            .sortedAs = K::Number,
            .isMoment = true,
            .momentEditing = editing,
            .hasOptionFlag = true,
            .hasListColumn = true,
            .columnSortable = true,
            .cellEditable = true,
            .columnWidth = columnWidth};
}

// Separators store no value and have no CSV column.
constexpr FieldTypeTraits kSeparator{.editor = E::Separator, .hasCsvColumn = false};
// Its column keeps what the record was added with.
constexpr FieldTypeTraits kFixedSeparator{
    .editor = E::Separator, .hasCsvColumn = false, .writtenOnChange = false};

// The record's own times: exported, sorted by their seconds, never a field's column.
constexpr FieldTypeTraits kRecordTime{.storage = S::None, .sortedAs = K::Number};

// The drawn and hit rectangles are given apart, so the glyph can be drawn at one place and be
// clicked in a slightly different one.
constexpr FieldCellButton kMailButton{.glyph = u'✉',
                                      .textInset = 49,
                                      .drawnTextInset = 49,
                                      .drawn = {.right = 43, .width = 40, .height = 20, .down = -1},
                                      .hit = {.right = 45, .width = 40, .height = 20}};
constexpr FieldCellButton kPhoneButton{.glyph = u'☎',
                                       .textInset = 49,
                                       .drawnTextInset = 49,
                                       .drawn = {.right = 43, .width = 40, .height = 25, .down = 2},
                                       .hit = {.right = 45, .width = 40, .height = 20}};
constexpr FieldCellButton kLinkButton{.glyph = u'➜',
                                      .textInset = 39,
                                      .drawnTextInset = 39,
                                      .drawn = {.right = 33, .width = 30, .height = 24, .down = 2},
                                      .hit = {.right = 35, .width = 30, .height = 20}};
// The menu of a password (copy, show) spans the cell's height; it is there only over a text.
constexpr FieldCellButton kPasswordButton{
    .glyph = u'⋯',
    .textInset = 37,
    .drawnTextInset = 79,
    .drawn = {.right = 28, .width = 18, .down = -3},
    .hit = {.right = 28, .width = 18, .height = 20, .down = -3},
    .hitNeedsText = true};

// A new type must go at the position of its code and before FixedSeparator, or the static_assert
// below fails and the lookup by code would return another type's traits.
constexpr std::array kRows{
    Row{FieldType::Main, typedIn(E::TextLine)},
    Row{FieldType::SmallText, typedIn(E::TextLine)},
    Row{FieldType::LargeText, typedIn(E::LargeText)},
    Row{FieldType::Number, typedIn(E::Number, S::Number, K::Number)},
    Row{FieldType::Date, moment(S::Text, 150, {.textWidth = 147, .hasCalendar = true})},
    Row{FieldType::Time, moment(S::Text, 110, {.textWidth = 147, .wholeSeconds = true})},
    Row{FieldType::DateTime,
        moment(S::TextPair, 190, {.textWidth = 218, .hasCalendar = true, .wholeSeconds = true})},
    Row{FieldType::Image,
        {.storage = S::Picture,
         .editor = E::Picture,
         .hasOptionFlag = true,
         .hasListColumn = true,
         .cellEditable = true,
         .hasCsvColumn = false}},
    Row{FieldType::Choose, typedIn(E::Choice, S::Choice)},
    Row{FieldType::Separator, kSeparator},
    Row{FieldType::NumberPair, {.storage = S::NumberPair}},
    Row{FieldType::Calculation,
        {.editor = E::Calculation,
         .sortedAs = K::Number,
         .searchable = true,
         .hasListColumn = true,
         .columnSortable = true,
         .columnResizable = true,
         .changedAsNumber = true}},
    Row{FieldType::CreationTime, kRecordTime},
    Row{FieldType::ModificationTime, kRecordTime},
    Row{FieldType::Email, typedIn(E::Contact, S::Text, K::Text, kMailButton)},
    Row{FieldType::Link, typedIn(E::Contact, S::Text, K::Text, kLinkButton)},
    Row{FieldType::Checkbox, typedIn(E::Checkbox)},
    Row{FieldType::Password,
        withoutColumnSort(typedIn(E::Password, S::Password, K::Text, kPasswordButton))},
    Row{FieldType::Phone, typedIn(E::Contact, S::Text, K::Text, kPhoneButton)},
    Row{FieldType::FixedSeparator, kFixedSeparator},
};

// A code read from a file that the program does not know: kept, never shown or edited.
constexpr FieldTypeTraits kUnknown{.storage = S::None};

constexpr bool rowsInCodeOrder()
{
    // Checks every row but the last against its index; the last is checked by its type alone.
    for (std::size_t i = 0; i + 1 < kRows.size(); ++i)
        if (fieldTypeCode(kRows[i].type) != int(i))
            return false;
    return kRows.back().type == FieldType::FixedSeparator;
}
static_assert(rowsInCodeOrder(), "the rows of codes 0 to 18 are looked up by code");

} // namespace

const FieldTypeTraits& fieldTypeTraits(FieldType type)
{
    const int code = fieldTypeCode(type);
    // Example: code 3 takes kRows[3]; a code from the last position on, or a negative one, goes on
    // to the FixedSeparator check.
    if (code >= 0 && code < int(kRows.size()) - 1)
        return kRows[std::size_t(code)].traits;
    // Any other type gets kUnknown: no storage, so its values are kept but never shown or edited.
    return type == FieldType::FixedSeparator ? kRows.back().traits : kUnknown;
}

std::ostream& operator<<(std::ostream& out, FieldType type)
{
    // Writes the numeric code of the type, not a name.
    return out << fieldTypeCode(type);
}
