#include "CalculationResult.h"

#include "CustomNumberFormatter.h"
#include "ValueConversions.h"
#include "shortestDecimalString.h"

#include <cmath>

namespace {

// The leading number of a text as a double, 0 when there is none: how a stored result reads.
double doubleValueOf(const QVariant& value)
{
    if (value.typeId() == QMetaType::Double || value.typeId() == QMetaType::Int ||
        value.typeId() == QMetaType::LongLong)
        return value.toDouble();
    return ValueConversions::doubleNumberFromString(value.toString());
}

} // namespace

CalculationText formatCalculationResult(const QVariant& value)
{
    const double number = doubleValueOf(value);
    CalculationText result;
    // Beyond 10^21 the integer part is far longer than 15 digits: no need for its text.
    if (!std::isfinite(number) || std::fabs(number) >= 1e21) {
        result.magnitude = QStringLiteral("…");
        return result;
    }
    QString s = shortestDecimalString(number);
    if (s.startsWith(u'-') || s.startsWith(u'+')) {
        result.sign = s.left(1);
        s.remove(0, 1);
    } else if (s == QStringLiteral("0") && std::signbit(number)) {
        result.sign = QStringLiteral("-"); // negative zero keeps its sign
    }
    if (s.isEmpty())
        return result;

    CustomNumberFormatter formatter;
    const qsizetype point = s.indexOf(u'.');
    const QString digits = QString(s).remove(u'.');
    if (digits.size() < 16) {
        result.magnitude = formatter.stringFromNumber(s.toDouble());
        return result;
    }
    const qsizetype integerDigits = point < 0 ? s.size() : point;
    if (point < 0 || integerDigits >= 15) {
        result.sign.clear();
        result.magnitude = QStringLiteral("…");
        return result;
    }
    formatter.setMaximumFractionDigits(int(15 - integerDigits));
    result.magnitude = formatter.stringFromNumber(s.toDouble());
    return result;
}
