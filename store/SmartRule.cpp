/*
 * Converts smart-group rules to and from the short-keyed maps they are stored in, and checks
 * whether a rule still fits its field. Every whole number read back goes through
 * wholeNumberFromValue, which accepts doubles, texts and integers and clamps them into qint64. A
 * stored ID or operator therefore reads the same whether it was kept as a number or as a text.
 */
#include "SmartRule.h"

#include "ValueConversions.h"

#include <cmath>
#include <limits>

namespace {
const QString kFieldId = QStringLiteral("i");
const QString kFieldType = QStringLiteral("y");
const QString kOperator = QStringLiteral("m");
const QString kValue = QStringLiteral("f");
// The same type code that SmartRuleOperators maps to the Choose family.
constexpr qint64 kChooseType = 8;

// Truncated toward zero and held within qint64, as the number scanners hold their integers;
// NaN reads as 0.
qint64 saturatedWholeNumber(double d)
{
    // 2^63 is exact as a double; every double below it truncates into range.
    constexpr double kLimit = 9223372036854775808.0;
    if (std::isnan(d))
        return 0;
    // For example, 1e19 gives the qint64 maximum, -1e19 the minimum, 3.9 gives 3 and -3.9 gives
    // -3.
    if (d >= kLimit)
        return std::numeric_limits<qint64>::max();
    if (d < -kLimit)
        return std::numeric_limits<qint64>::min();
    return qint64(std::trunc(d));
}
} // namespace

qint64 wholeNumberFromValue(const QVariant& value)
{
    switch (value.typeId()) {
    case QMetaType::Double:
    case QMetaType::Float: {
        const double d = value.toDouble();
        // Infinities read as 0 here instead of being clamped.
        return std::isfinite(d) ? saturatedWholeNumber(d) : 0;
    }
    case QMetaType::QString:
    case QMetaType::QByteArray:
        return saturatedWholeNumber(ValueConversions::doubleNumberFromString(value.toString()));
    case QMetaType::ULongLong:
    case QMetaType::ULong:
        // Unsigned values above the qint64 maximum are clamped instead of wrapping around to a
        // negative number.
        return value.toULongLong() > quint64(std::numeric_limits<qint64>::max())
                   ? std::numeric_limits<qint64>::max()
                   : value.toLongLong();
    default:
        return value.toLongLong();
    }
}

SmartRule SmartRule::defaultRule()
{
    return SmartRule{1, 0, 0, QString()};
}

QVariantMap SmartRule::toMap() const
{
    QVariantMap map{{kFieldId, fieldId}, {kFieldType, fieldType}, {kOperator, op}};
    // With no value the key is left out, so fromMap reads the value back as invalid.
    if (value.isValid())
        map.insert(kValue, value);
    return map;
}

SmartRule SmartRule::fromMap(const QVariantMap& map)
{
    SmartRule rule;
    rule.fieldId = wholeNumberFromValue(map.value(kFieldId));
    rule.fieldType = wholeNumberFromValue(map.value(kFieldType));
    rule.op = wholeNumberFromValue(map.value(kOperator));
    rule.value = map.value(kValue);
    return rule;
}

bool SmartRule::fitsField(qint64 currentFieldType, const QVariant& fieldStructure) const
{
    if (currentFieldType != fieldType)
        return false;
    if (fieldType != kChooseType)
        return true;
    const qint64 choice = wholeNumberFromValue(value);
    // The choice must index the field's item list; with three items only 0, 1 and 2 fit.
    return choice >= 0 && choice < fieldStructure.toList().size();
}

bool SmartRule::operator==(const SmartRule& other) const
{
    // A rule with a value and one without it never compare equal.
    return fieldId == other.fieldId && fieldType == other.fieldType && op == other.op &&
           value.isValid() == other.value.isValid() && value == other.value;
}
