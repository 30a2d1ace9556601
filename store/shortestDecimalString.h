#pragma once

#include <QString>

// The number with six fraction digits, then trailing zeros and a trailing point removed:
// 12.5 -> "12.5", 3 -> "3", 0.1234567 -> "0.123457". Always a point, whatever the locale;
// large numbers are written in full.
QString shortestDecimalString(double value);
