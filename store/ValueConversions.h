#pragma once

#include <QLatin1StringView>
#include <QString>
#include <QVariantList>

#include <optional>

// Conversions that smart-group rules apply to the text of a record value. Each reads only the
// text's leading number, with the point as decimal separator, whatever the locale.
namespace ValueConversions {

// True when the first character after white space, an optional sign and leading zeros is
// one of Y, y, T, t or a digit 1-9.
bool boolNumberFromString(const QString& text);
// The leading decimal number; 0 when the text does not start with one.
double doubleNumberFromString(const QString& text);
// The same of a Latin-1 text, without making a QString of it.
double doubleNumberFromLatin1(QLatin1StringView text);
// The leading integer modulo 86400, keeping the sign: a time of day in seconds.
qint64 timeNumberFromString(const QString& text);
// The leading integer truncated to the start of its day (toward zero).
qint64 dateNumberFromString(const QString& text);

// A number as the program writes it for people and files: its shortest decimal text, without
// an exponent (5, 2.5, -0.25, 149997).
QString numberText(double value);
// A stored number's text in that form ("5.0" gives "5"); a text that is no number stays as is.
QString numberText(const QString& stored);

// The value of a plain decimal text ("-12", "0.25": an optional minus, digits, an optional point
// and digits), as QString::toDouble reads it, without the locale's machinery; nothing for any
// other text, which the caller reads as before.
std::optional<double> plainDecimal(QStringView text);

// The date part of a date-and-time value [date text, time text].
qint64 doubleNumberFromDateArray(const QVariantList& value);

template <typename List> bool indexValid(const List& list, qint64 index)
{
    return index >= 0 && index < qint64(list.size());
}

} // namespace ValueConversions
