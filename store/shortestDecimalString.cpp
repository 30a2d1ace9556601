#include "shortestDecimalString.h"

#include "SqlLiteral.h"

QString shortestDecimalString(double value)
{
    QString text = SqlLiteral::real(value);
    if (!text.contains(QLatin1Char('.')))
        return text; // inf, nan
    while (text.endsWith(QLatin1Char('0')))
        text.chop(1);
    if (text.endsWith(QLatin1Char('.')))
        text.chop(1);
    // A tiny negative number rounds to zero: no "-0".
    if (text == QLatin1String("-0"))
        text = QStringLiteral("0");
    return text;
}
