#pragma once

#include <QString>

// Literals spliced into SQL text. Always the C locale: the process locale may use a decimal
// comma, which would break the statement.
namespace SqlLiteral {

QString real(double value);      // like "%f": six fraction digits
QString exactReal(double value); // shortest text that reads back as the same double
QString integer(qint64 value);   // like "%ld"
// printf-style formatting in the C locale, for the few statements built from numbers.
QString format(const char* fmt, ...) __attribute__((format(printf, 1, 2)));

} // namespace SqlLiteral
