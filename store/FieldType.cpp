#include "FieldType.h"

#include <array>
#include <ostream>

namespace {

using E = FieldEditorKind;
using S = FieldStorage;
using K = FieldSortKind;

struct Row {
    FieldType type;
    FieldTypeTraits traits;
};

// clang-format off
// storage, editor, sorted as, searchable, moment, list column, column sortable, cell editable,
// column resizable, CSV column
constexpr std::array kRows{
    Row{FieldType::Main,             {S::Text,       E::TextLine,    K::Text,   true,  false, true,  true,  true,  true,  true}},
    Row{FieldType::SmallText,        {S::Text,       E::TextLine,    K::Text,   true,  false, true,  true,  true,  true,  true}},
    Row{FieldType::LargeText,        {S::Text,       E::LargeText,   K::Text,   true,  false, true,  true,  true,  true,  true}},
    Row{FieldType::Number,           {S::Number,     E::Number,      K::Number, true,  false, true,  true,  true,  true,  true}},
    Row{FieldType::Date,             {S::Text,       E::Date,        K::Number, false, true,  true,  true,  true,  false, true}},
    Row{FieldType::Time,             {S::Text,       E::Date,        K::Number, false, true,  true,  true,  true,  false, true}},
    Row{FieldType::DateTime,         {S::TextPair,   E::Date,        K::Number, false, true,  true,  true,  true,  false, true}},
    Row{FieldType::Image,            {S::Picture,    E::Picture,     K::None,   false, false, true,  false, true,  false, false}},
    Row{FieldType::Choose,           {S::Choice,     E::Choice,      K::Text,   true,  false, true,  true,  true,  true,  true}},
    Row{FieldType::Separator,        {S::Text,       E::Separator,   K::None,   false, false, false, false, false, false, false}},
    Row{FieldType::NumberPair,       {S::NumberPair, E::None,        K::None,   false, false, false, false, false, false, true}},
    Row{FieldType::Calculation,      {S::Text,       E::Calculation, K::Number, true,  false, true,  true,  false, true,  true}},
    Row{FieldType::CreationTime,     {S::None,       E::None,        K::Number, false, false, false, false, false, false, true}},
    Row{FieldType::ModificationTime, {S::None,       E::None,        K::Number, false, false, false, false, false, false, true}},
    Row{FieldType::Email,            {S::Text,       E::Contact,     K::Text,   true,  false, true,  true,  true,  true,  true}},
    Row{FieldType::Link,             {S::Text,       E::Contact,     K::Text,   true,  false, true,  true,  true,  true,  true}},
    Row{FieldType::Checkbox,         {S::Text,       E::Checkbox,    K::Text,   true,  false, true,  true,  true,  true,  true}},
    Row{FieldType::Password,         {S::Password,   E::Password,    K::Text,   true,  false, true,  false, true,  true,  true}},
    Row{FieldType::Phone,            {S::Text,       E::Contact,     K::Text,   true,  false, true,  true,  true,  true,  true}},
    Row{FieldType::FixedSeparator,   {S::Text,       E::Separator,   K::None,   false, false, false, false, false, false, false}},
};
// clang-format on

// A code read from a file that the program does not know: kept, never shown or edited.
constexpr FieldTypeTraits kUnknown{S::None, E::None, K::None, false, false,
                                   false,   false,   false,   false, true};

constexpr bool rowsInCodeOrder()
{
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
    if (code >= 0 && code < int(kRows.size()) - 1)
        return kRows[std::size_t(code)].traits;
    return type == FieldType::FixedSeparator ? kRows.back().traits : kUnknown;
}

std::ostream& operator<<(std::ostream& out, FieldType type)
{
    return out << fieldTypeCode(type);
}
