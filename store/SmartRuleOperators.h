#pragma once

#include <QList>
#include <QString>

// The one table of smart-group operators. The rule editor offers these labels and stores their
// indices in a rule's `m`, and the matcher compares by the same indices, so the two can never
// disagree.
namespace SmartRuleOperators {

// The comparison family a rule uses, chosen by the field type the rule was made for.
enum class Family { Text, Number, Date, Time, DateAndTime, Choose, Checkbox, Untested };

// What the rule editor shows under an operator.
enum class ValueKind { None, Text, TwoTexts, Date, TwoDates, Choice };

struct Operator {
    int index;         // the rule's `m`
    const char* label; // shown untranslated, as the English text
    ValueKind value;
};

// Text family.
constexpr int kContains = 0;
constexpr int kDoesNotContain = 1;
constexpr int kBeginsWith = 2;
constexpr int kEndsWith = 3;
constexpr int kTextIsEqualTo = 4;
// Number, date, time and date-and-time families.
constexpr int kIsEqualTo = 0;
constexpr int kIsGreater = 1; // "Is greater than", "Is later than"
constexpr int kIsLesser = 2;  // "Is less than", "Is earlier than"
constexpr int kIsBetween = 3;
// Choose family.
constexpr int kIs = 0;
constexpr int kIsNot = 1;
// Checkbox family.
constexpr int kChecked = 0;
constexpr int kNotChecked = 1;

Family familyForFieldType(qint64 fieldType);

// The operators offered for a field type, in the order the rule editor shows them; empty
// for types that get no criterion (image, separator, pair of numbers, times, password).
QList<Operator> operatorsForFieldType(qint64 fieldType);

// The label of operator `index` for a field type; empty when there is none.
QString labelFor(qint64 fieldType, int index);

} // namespace SmartRuleOperators
