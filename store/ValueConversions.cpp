#include "ValueConversions.h"

#include <QLocale>

#include <array>
#include <charconv>
#include <cmath>
#include <limits>
#include <string>

namespace ValueConversions {

namespace {

// Skips leading white space as the number scanners do.
qsizetype skipSpace(const QString& text, qsizetype i)
{
    while (i < text.size() && text.at(i).isSpace())
        ++i;
    return i;
}

bool isDigit(QChar c)
{
    return c >= QLatin1Char('0') && c <= QLatin1Char('9');
}

// The leading integer; 0 when there is none. Saturates instead of overflowing.
qint64 leadingInteger(const QString& text)
{
    qsizetype i = skipSpace(text, 0);
    bool negative = false;
    if (i < text.size() && (text.at(i) == QLatin1Char('-') || text.at(i) == QLatin1Char('+'))) {
        negative = text.at(i) == QLatin1Char('-');
        ++i;
    }
    qint64 value = 0;
    bool overflow = false;
    for (; i < text.size() && isDigit(text.at(i)); ++i) {
        const int d = text.at(i).unicode() - '0';
        if (value > (std::numeric_limits<qint64>::max() - d) / 10)
            overflow = true;
        else
            value = value * 10 + d;
    }
    if (overflow)
        return negative ? std::numeric_limits<qint64>::min() : std::numeric_limits<qint64>::max();
    return negative ? -value : value;
}

// A plain decimal already in its shortest form: no leading zero, no zero closing a fraction,
// no negative zero, at most 15 digits. A double tells apart every decimal of 15 digits, so
// such a text is the shortest that reads back as its value: written as it stands.
bool isShortestDecimal(QStringView text)
{
    constexpr qsizetype kMostDigits = 15;
    qsizetype i = !text.isEmpty() && text.front() == QLatin1Char('-') ? 1 : 0;
    const qsizetype whole = i;
    while (i < text.size() && isDigit(text.at(i)))
        ++i;
    qsizetype digits = i - whole;
    if (digits == 0 || (digits > 1 && text.at(whole) == QLatin1Char('0')))
        return false;
    bool zero = digits == 1 && text.at(whole) == QLatin1Char('0');
    if (i < text.size()) {
        if (text.at(i) != QLatin1Char('.'))
            return false;
        const qsizetype fraction = ++i;
        while (i < text.size() && isDigit(text.at(i)))
            ++i;
        if (i != text.size() || i == fraction || text.at(i - 1) == QLatin1Char('0'))
            return false;
        digits += i - fraction;
        zero = false;
    }
    return digits <= kMostDigits && !(zero && whole == 1);
}

} // namespace

bool boolNumberFromString(const QString& text)
{
    qsizetype i = skipSpace(text, 0);
    if (i < text.size() && (text.at(i) == QLatin1Char('-') || text.at(i) == QLatin1Char('+')))
        ++i;
    while (i < text.size() && text.at(i) == QLatin1Char('0'))
        ++i;
    if (i >= text.size())
        return false;
    const QChar c = text.at(i);
    return c == QLatin1Char('Y') || c == QLatin1Char('y') || c == QLatin1Char('T') ||
           c == QLatin1Char('t') || (c >= QLatin1Char('1') && c <= QLatin1Char('9'));
}

QString numberText(double value)
{
    if (value == 0)
        return QStringLiteral("0");
    return QLocale::c().toString(value, 'f', QLocale::FloatingPointShortest);
}

std::optional<double> plainDecimal(QStringView text)
{
    constexpr qsizetype kMost = 40;
    if (text.isEmpty() || text.size() > kMost)
        return std::nullopt;
    char bytes[kMost];
    qsizetype i = 0;
    if (text.at(0) == QLatin1Char('-'))
        bytes[i++] = '-';
    const qsizetype whole = i;
    while (i < text.size() && isDigit(text.at(i))) {
        bytes[i] = char(text.at(i).unicode());
        ++i;
    }
    if (i == whole)
        return std::nullopt;
    if (i < text.size() && text.at(i) == QLatin1Char('.')) {
        bytes[i++] = '.';
        const qsizetype fraction = i;
        while (i < text.size() && isDigit(text.at(i))) {
            bytes[i] = char(text.at(i).unicode());
            ++i;
        }
        if (i == fraction)
            return std::nullopt;
    }
    if (i != text.size())
        return std::nullopt;
    double value = 0;
    const auto [end, error] = std::from_chars(bytes, bytes + i, value);
    if (error != std::errc() || end != bytes + i)
        return std::nullopt;
    return value;
}

QString numberText(const QString& stored)
{
    if (isShortestDecimal(stored))
        return stored;
    if (const std::optional<double> value = plainDecimal(stored))
        return numberText(*value);
    QLocale c = QLocale::c();
    c.setNumberOptions(QLocale::RejectGroupSeparator);
    bool ok = false;
    const double value = c.toDouble(stored.trimmed(), &ok);
    return ok && std::isfinite(value) ? numberText(value) : stored;
}

namespace {

// The leading decimal number of a text of UTF-16 or Latin-1 characters.
template <typename Text> double leadingDouble(Text text)
{
    const auto at = [&text](qsizetype k) { return QChar(text.at(k)); };
    // Digits, one point, an optional exponent: no hex, "inf" or "nan".
    qsizetype i = 0;
    while (i < text.size() && at(i).isSpace())
        ++i;
    const qsizetype start = i;
    if (i < text.size() && (at(i) == QLatin1Char('-') || at(i) == QLatin1Char('+')))
        ++i;
    qsizetype digits = 0;
    while (i < text.size() && isDigit(at(i))) {
        ++i;
        ++digits;
    }
    if (i < text.size() && at(i) == QLatin1Char('.')) {
        ++i;
        while (i < text.size() && isDigit(at(i))) {
            ++i;
            ++digits;
        }
    }
    if (digits == 0)
        return 0;
    qsizetype end = i;
    if (i < text.size() && (at(i) == QLatin1Char('e') || at(i) == QLatin1Char('E'))) {
        qsizetype j = i + 1;
        if (j < text.size() && (at(j) == QLatin1Char('-') || at(j) == QLatin1Char('+')))
            ++j;
        if (j < text.size() && isDigit(at(j))) {
            while (j < text.size() && isDigit(at(j)))
                ++j;
            end = j;
        }
    }
    // Up to 15 digits without an exponent: the digits as a whole number and the power of ten of
    // its decimals are both exact, and one division rounds as a reading of the text does.
    if (digits <= 15 && end == i) {
        static constexpr std::array<double, 16> kTens{1e0, 1e1, 1e2,  1e3,  1e4,  1e5,  1e6,  1e7,
                                                      1e8, 1e9, 1e10, 1e11, 1e12, 1e13, 1e14, 1e15};
        qint64 whole = 0;
        int decimals = 0;
        bool afterPoint = false;
        for (qsizetype k = start; k < end; ++k) {
            const QChar c = at(k);
            if (c == QLatin1Char('.'))
                afterPoint = true;
            else if (isDigit(c)) {
                whole = whole * 10 + (c.unicode() - '0');
                decimals += afterPoint ? 1 : 0;
            }
        }
        const double value = double(whole) / kTens[size_t(decimals)];
        return at(start) == QLatin1Char('-') ? -value : value;
    }
    // The span holds only ASCII signs, digits, a point and an exponent: read it in place, in the
    // C locale, without a copy of the text.
    char buffer[64];
    std::string heap;
    qsizetype from = start;
    if (at(from) == QLatin1Char('+'))
        ++from;
    const qsizetype length = end - from;
    char* chars = buffer;
    if (length > qsizetype(sizeof buffer)) {
        heap.resize(size_t(length));
        chars = heap.data();
    }
    for (qsizetype k = 0; k < length; ++k)
        chars[k] = char(at(from + k).unicode());
    double value = 0;
    const auto [rest, error] = std::from_chars(chars, chars + length, value);
    return error == std::errc() && std::isfinite(value) ? value : 0;
}

} // namespace

double doubleNumberFromString(const QString& text)
{
    return leadingDouble(QStringView(text));
}

double doubleNumberFromLatin1(QLatin1StringView text)
{
    return leadingDouble(text);
}

qint64 timeNumberFromString(const QString& text)
{
    return leadingInteger(text) % 86400; // C++ remainder keeps the dividend's sign
}

qint64 dateNumberFromString(const QString& text)
{
    return leadingInteger(text) / 86400 * 86400; // division truncates toward zero
}

qint64 doubleNumberFromDateArray(const QVariantList& value)
{
    if (value.isEmpty())
        return 0;
    return leadingInteger(value.first().toString());
}

} // namespace ValueConversions
