/*
 * Turns numbers into SQL literal text that does not depend on the process locale: std::to_chars
 * never looks at the locale, and format() switches only the calling thread to the C locale around
 * vsnprintf.
 */
#include "SqlLiteral.h"

#include <charconv>
#include <clocale>
#include <cstdarg>
#include <cstdio>
#include <locale.h>

namespace SqlLiteral {

QString real(double value)
{
    char buf[512];
    // Fixed notation with six digits behaves like "%f": 1.5 gives "1.500000". Very large values
    // need hundreds of integer digits, hence the large buffer.
    const auto [end, ec] = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::fixed, 6);
    if (ec != std::errc())
        return QStringLiteral("0.000000");
    return QString::fromLatin1(buf, int(end - buf));
}

QString exactReal(double value)
{
    char buf[64];
    // The shortest form that round-trips: 0.1 gives "0.1" and 1e300 gives "1e+300".
    const auto [end, ec] = std::to_chars(buf, buf + sizeof buf, value);
    if (ec != std::errc())
        return QStringLiteral("0");
    return QString::fromLatin1(buf, int(end - buf));
}

QString integer(qint64 value)
{
    return QString::number(value);
}

QString format(const char* fmt, ...)
{
    // printf follows LC_NUMERIC of the thread; switch this thread to "C" for the call only.
    static locale_t cLocale = newlocale(LC_ALL_MASK, "C", locale_t(nullptr));
    // uselocale() changes only this thread; the previous locale is restored before returning.
    const locale_t previous = uselocale(cLocale);
    va_list args;
    va_start(args, fmt);
    va_list copy;
    va_copy(copy, args);
    // The first pass only measures. It uses a copy because a va_list that has been read cannot be
    // read again.
    const int n = vsnprintf(nullptr, 0, fmt, copy);
    va_end(copy);
    QByteArray out(n > 0 ? n : 0, Qt::Uninitialized);
    if (n > 0)
        vsnprintf(out.data(), size_t(n) + 1, fmt, args);
    va_end(args);
    uselocale(previous);
    return QString::fromUtf8(out);
}

} // namespace SqlLiteral
