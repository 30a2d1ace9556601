#include "SqliteRealText.h"

#include <charconv>
#include <cmath>
#include <cstring>
#include <iterator>

namespace {

// Most numbers people keep have a few decimals. N / 10^k for a whole N of at most 15 digits and
// k <= 4 is SQLite's text when it reads back as the very double: that is the double's shortest
// form (two such decimals cannot both lie within half a unit in the last place of it), and it
// has no exponent in SQLite's form. Answers 0 for other numbers.
std::size_t fewDecimalsText(double value, char* out)
{
    static constexpr double kScales[] = {1, 10, 100, 1000, 10000};
    for (int k = 0; k < int(std::size(kScales)); ++k) {
        const double scaled = value * kScales[k];
        if (!(std::abs(scaled) < 1e15))
            return 0;
        const double whole = std::nearbyint(scaled);
        if (whole / kScales[k] != value)
            continue;
        char digits[24];
        const auto written =
            std::to_chars(digits, digits + sizeof digits, static_cast<long long>(std::abs(whole)));
        const auto count = std::size_t(written.ptr - digits);
        char* q = out;
        if (value < 0)
            *q++ = '-';
        if (k == 0) {
            std::memcpy(q, digits, count);
            q += count;
            *q++ = '.';
            *q++ = '0';
        } else if (count > std::size_t(k)) {
            const std::size_t before = count - std::size_t(k);
            std::memcpy(q, digits, before);
            q += before;
            *q++ = '.';
            std::memcpy(q, digits + before, std::size_t(k));
            q += k;
        } else {
            *q++ = '0';
            *q++ = '.';
            for (std::size_t i = count; i < std::size_t(k); ++i)
                *q++ = '0';
            std::memcpy(q, digits, count);
            q += count;
        }
        return std::size_t(q - out);
    }
    return 0;
}

} // namespace

std::size_t sqliteRealText(double value, char* out)
{
    // Zero, infinities and NaN have spellings of their own; SQLite is asked.
    if (!std::isfinite(value) || value == 0)
        return 0;
    if (const std::size_t size = fewDecimalsText(value, out))
        return size;
    // The shortest digits that read back as this double. When there are 15 or fewer, rounding the
    // double to 15 digits gives the same digits: the double lies within half a unit in the last
    // place of them, far less than half a unit of the 15th digit.
    char shortest[kSqliteRealTextRoom];
    const auto [end, error] =
        std::to_chars(shortest, shortest + sizeof shortest, value, std::chars_format::scientific);
    if (error != std::errc())
        return 0;
    const char* p = shortest;
    const bool negative = *p == '-';
    if (negative)
        ++p;
    char digits[20];
    std::size_t count = 0;
    for (; p < end && *p != 'e'; ++p)
        if (*p != '.')
            digits[count++] = *p;
    if (p == end || count > 15)
        return 0;
    int exponent = 0;
    if (std::from_chars(p + 1 + (p[1] == '+'), end, exponent).ec != std::errc())
        return 0;
    // SQLite writes an exponent outside these.
    if (exponent < -4 || exponent > 14)
        return 0;

    char* q = out;
    if (negative)
        *q++ = '-';
    if (exponent < 0) {
        *q++ = '0';
        *q++ = '.';
        for (int i = -1; i > exponent; --i)
            *q++ = '0';
        std::memcpy(q, digits, count);
        q += count;
    } else {
        const std::size_t whole = std::size_t(exponent) + 1;
        for (std::size_t i = 0; i < whole; ++i)
            *q++ = i < count ? digits[i] : '0';
        *q++ = '.';
        if (count > whole) {
            std::memcpy(q, digits + whole, count - whole);
            q += count - whole;
        } else {
            *q++ = '0';
        }
    }
    return std::size_t(q - out);
}
