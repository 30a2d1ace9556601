/*
 * Maps field type codes to comparison families, and each family to its fixed operator table, from
 * which the editor's lists and labels are read. Date, time and date-and-time share one table, and
 * number and calculation fields share the number table. Any unlisted type falls into Untested,
 * which gets an empty table.
 */
#include "SmartRuleOperators.h"

#include <span>

namespace SmartRuleOperators {

namespace {

constexpr Operator kTextOperators[] = {
    {kContains, "Contains", ValueKind::Text},
    {kDoesNotContain, "Does not contain", ValueKind::Text},
    {kBeginsWith, "Begins with", ValueKind::Text},
    {kEndsWith, "Ends with", ValueKind::Text},
    {kTextIsEqualTo, "Is equal to", ValueKind::Text},
};

// The same indices 0 to 3 as the date table, so only the labels differ; "Is between" takes two
// texts.
constexpr Operator kNumberOperators[] = {
    {kIsEqualTo, "Is equal to", ValueKind::Text},
    {kIsGreater, "Is greater than", ValueKind::Text},
    {kIsLesser, "Is less than", ValueKind::Text},
    {kIsBetween, "Is between", ValueKind::TwoTexts},
};

constexpr Operator kDateOperators[] = {
    {kIsEqualTo, "Is equal to", ValueKind::Date},
    {kIsGreater, "Is later than", ValueKind::Date},
    {kIsLesser, "Is earlier than", ValueKind::Date},
    {kIsBetween, "Is between", ValueKind::TwoDates},
};

constexpr Operator kChooseOperators[] = {
    {kIs, "Is", ValueKind::Choice},
    {kIsNot, "Is not", ValueKind::Choice},
};

constexpr Operator kCheckboxOperators[] = {
    {kChecked, "Checked", ValueKind::None},
    {kNotChecked, "Not checked", ValueKind::None},
};

std::span<const Operator> tableFor(Family family)
{
    switch (family) {
    case Family::Text:
        return kTextOperators;
    case Family::Number:
        return kNumberOperators;
    case Family::Date:
    case Family::Time:
    case Family::DateAndTime:
        return kDateOperators;
    case Family::Choose:
        return kChooseOperators;
    case Family::Checkbox:
        return kCheckboxOperators;
    case Family::Untested:
        break;
    }
    // Untested, and so every unlisted field type, gets an empty table.
    return {};
}

} // namespace

Family familyForFieldType(qint64 fieldType)
{
    switch (fieldType) {
    case 0:  // main field
    case 1:  // small text
    case 2:  // large text
    case 14: // e-mail
    case 15: // link
    case 18: // phone
        return Family::Text;
    case 3:  // number
    case 11: // calculation
        return Family::Number;
    case 4:
        return Family::Date;
    case 5:
        return Family::Time;
    case 6:
        return Family::DateAndTime;
    case 8:
        return Family::Choose;
    case 16:
        return Family::Checkbox;
    default:
        return Family::Untested;
    }
}

QList<Operator> operatorsForFieldType(qint64 fieldType)
{
    const auto table = tableFor(familyForFieldType(fieldType));
    return QList<Operator>(table.begin(), table.end());
}

QString labelFor(qint64 fieldType, int index)
{
    // The search goes by each operator's index rather than its position: type 16 with index 1
    // gives "Not checked", while index 5 gives an empty string.
    for (const Operator& op : tableFor(familyForFieldType(fieldType))) {
        if (op.index == index)
            return QString::fromLatin1(op.label);
    }
    return {};
}

} // namespace SmartRuleOperators
