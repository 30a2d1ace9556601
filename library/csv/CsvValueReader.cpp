/*
 * Reads CSV cell texts as numbers, dates, times and dates with times, trying digit-only readers
 * first and the locale's formats after them. The free functions take a QString; CellReader takes
 * UTF-8 bytes and hands any cell holding non-ASCII bytes to the free functions, so both give one
 * answer for one text. Numbers go through a replaceable NumberReader kept behind readerMutex,
 * which each CellReader copies once when it is made, so a later setNumberReader() does not reach
 * an existing CellReader. Each locale's date and time formats are built once and kept in a cache
 * under its own mutex.
 */
#include "CsvValueReader.h"

#include "FieldType.h"

#include <QHash>
#include <QMutex>
#include <QRegularExpression>
#include <QStringList>

#include <algorithm>
#include <cmath>
#include <iterator>
#include <type_traits>

namespace CsvValueReader {

namespace {

QMutex readerMutex;
// Returns the stored reader by reference, so every caller must hold readerMutex.
NumberReader& numberReader()
{
    static NumberReader reader = &readLocaleNumber;
    return reader;
}

// Hands out a copy taken under the lock, which the caller keeps using after another thread
// replaces the stored reader.
NumberReader currentNumberReader()
{
    QMutexLocker lock(&readerMutex);
    return numberReader();
}

// An infinite or NaN result counts as no number.
std::optional<double> finite(double value)
{
    return std::isfinite(value) ? std::optional<double>(value) : std::nullopt;
}

// The program's own number form: digits, a point, an exponent; never group separators.
std::optional<double> readPlain(const QString& text)
{
    // The C locale with group separators rejected: "1.5" reads as 1.5, "1,000" reads as nothing.
    QLocale c = QLocale::c();
    c.setNumberOptions(QLocale::RejectGroupSeparator);
    bool ok = false;
    const double value = c.toDouble(text, &ok);
    return ok ? finite(value) : std::nullopt;
}

std::optional<double> readMantissa(const QString& text, const QLocale& locale,
                                   const NumberReader& reader)
{
    // The order is the locale's reader, then the grouped guard, then the program's own form. In a
    // locale whose group separator is ".", the reader rejects "1.000", and without the guard
    // readPlain() would give 1. "1.5" does not match the pattern, so it still falls through to
    // readPlain() and reads as 1.5.
    if (const std::optional<double> value = reader(text))
        return finite(*value);
    // "1.000" is a thousand where the point groups digits: not read as one.
    static const QRegularExpression grouped(QStringLiteral("^[+-]?\\d{1,3}(\\.\\d{3})+$"));
    if (locale.groupSeparator() == QLatin1String(".") && grouped.match(text).hasMatch())
        return std::nullopt;
    return readPlain(text);
}

// "dd" and "MM" read one or two digits as "d" and "M" do; "MMM" and "MMMM" stay.
QString loosened(QString format)
{
    // The lookarounds keep runs of three or more letters: "dd.MM.yyyy" becomes "d.M.yyyy", but
    // "ddd" and "MMM" stay as they are.
    static const QRegularExpression day(QStringLiteral("(?<!d)dd(?!d)"));
    static const QRegularExpression month(QStringLiteral("(?<!M)MM(?!M)"));
    // The back-reference joins only the same letter twice, so "HH" becomes "H" and "hh" becomes
    // "h".
    static const QRegularExpression hour(QStringLiteral("(?<![Hh])([Hh])\\1(?![Hh])"));
    format.replace(day, QStringLiteral("d"));
    format.replace(month, QStringLiteral("M"));
    format.replace(hour, QStringLiteral("\\1"));
    return format;
}

// The long form without its weekday, with full and with short month names.
QStringList mediumForms(const QString& longFormat)
{
    // Run after loosened(), which leaves "dddd" alone: "dddd, d MMMM yyyy" becomes "d MMMM yyyy",
    // and its short-month form is "d MMM yyyy".
    static const QRegularExpression weekday(QStringLiteral("d{3,4}[,.]?\\s*"));
    QString medium = longFormat;
    medium.remove(weekday);
    medium = medium.trimmed();
    QString shortMonth = medium;
    shortMonth.replace(QStringLiteral("MMMM"), QStringLiteral("MMM"));
    return {medium, shortMonth};
}

struct Formats {
    QStringList dates;
    QStringList times;
};

Formats formatsFor(const QLocale& locale)
{
    static QMutex mutex;
    static QHash<QString, Formats> cache;
    QMutexLocker lock(&mutex);
    // The name and the BCP 47 name together tell apart locales that share a name. Entries are
    // never dropped, and the result is returned as a copy, so callers loop over it without the
    // lock.
    const QString key = locale.name() + QLatin1Char('/') + locale.bcp47Name();
    auto found = cache.constFind(key);
    if (found != cache.constEnd())
        return *found;
    Formats formats;
    // Fixed forms come first and duplicates keep their first place, so the order decides ambiguous
    // text. "2/3/2020" meets "d/M/yyyy" before a month-first short form, so it reads as 2 March.
    QStringList dates{QStringLiteral("d MMMM yyyy"), QStringLiteral("d MMM yyyy"),
                      QStringLiteral("d/M/yyyy"), QStringLiteral("yyyy-M-d")};
    dates.append(loosened(locale.dateFormat(QLocale::ShortFormat)));
    dates.append(mediumForms(loosened(locale.dateFormat(QLocale::LongFormat))));
    for (const QString& format : std::as_const(dates))
        if (!formats.dates.contains(format))
            formats.dates.append(format);
    QStringList times{QStringLiteral("H:mm"),
                      QStringLiteral("H:mm:ss"),
                      loosened(locale.timeFormat(QLocale::ShortFormat)),
                      loosened(locale.timeFormat(QLocale::LongFormat)),
                      QStringLiteral("h:mm AP"),
                      QStringLiteral("h:mmAP")};
    for (const QString& format : std::as_const(times))
        if (!formats.times.contains(format))
            formats.times.append(format);
    return *cache.insert(key, formats);
}

// Up to three runs of digits with one separator between each; false on any other character.
template <typename Char>
bool digitRuns(const Char* text, qsizetype size, char16_t separator, int (&values)[3],
               int (&lengths)[3])
{
    // "2020-2-3" with '-' gives values {2020, 2, 3} and lengths {4, 1, 1}. Runs left unused stay 0
    // long.
    int run = 0;
    std::fill(std::begin(values), std::end(values), 0);
    std::fill(std::begin(lengths), std::end(lengths), 0);
    for (const Char* c = text; c < text + size; ++c) {
        // Widened as unsigned, so char and char16_t input compare alike.
        const auto u = char16_t(std::make_unsigned_t<Char>(*c));
        if (u == separator) {
            // Rejects a leading or doubled separator, and a third separator.
            if (lengths[run] == 0 || ++run == 3)
                return false;
        } else if (u >= u'0' && u <= u'9') {
            if (++lengths[run] > 4)
                return false;
            values[run] = values[run] * 10 + (u - u'0');
        } else {
            return false;
        }
    }
    // Rejects a trailing separator and empty text.
    return lengths[run] > 0;
}

// "yyyy-M-d" and "d/M/yyyy", the forms most files hold, read without the locale's parser, which
// converts through local time and so reads the zone file for every cell. They come first among
// the formats and nothing before them reads such text, so the day found is the same; a day that
// does not exist is left to the formats.
template <typename Char> QDate readDigitsDate(const Char* text, qsizetype size)
{
    int v[3];
    int n[3];
    QDate date;
    // n[2] > 0 requires all three runs. "2020-02-02" gives QDate(2020, 2, 2). "2020-13-01" gives
    // an invalid date, which is returned so the caller moves on to the formats.
    if (digitRuns(text, size, u'-', v, n) && n[2] > 0 && n[0] == 4 && n[1] <= 2 && n[2] <= 2)
        date = QDate(v[0], v[1], v[2]);
    else if (digitRuns(text, size, u'/', v, n) && n[2] == 4 && n[0] <= 2 && n[1] <= 2)
        date = QDate(v[2], v[1], v[0]);
    return date;
}

// "H:mm" and "H:mm:ss", likewise.
template <typename Char> QTime readDigitsTime(const Char* text, qsizetype size)
{
    int v[3];
    int n[3];
    // Minutes and seconds need two digits: "9:07" reads as 09:07:00, while "9:7" is rejected. An
    // hour such as 25 makes QTime invalid.
    if (!digitRuns(text, size, u':', v, n) || n[0] > 2 || n[1] != 2 || (n[2] != 0 && n[2] != 2))
        return {};
    return QTime(v[0], v[1], n[2] ? v[2] : 0);
}

// A digits date, one space or a "T", and a digits time ("2020-02-02 9:07", "2020-02-02T09:07"),
// likewise: no date or time format reads such text whole, so dateTime() comes to the same day
// and time after splitting it.
template <typename Char>
std::optional<DateTime> readDigitsDateTime(const Char* text, qsizetype size)
{
    const Char* const end = text + size;
    // Cuts at the first space, or at the first 'T' when there is no space. The time is read only
    // after a valid day.
    const Char* cut = std::find(text, end, Char(' '));
    if (cut == end)
        cut = std::find(text, end, Char('T'));
    if (cut == end)
        return std::nullopt;
    const QDate day = readDigitsDate(text, cut - text);
    const QTime clock = day.isValid() ? readDigitsTime(cut + 1, end - cut - 1) : QTime();
    if (!clock.isValid())
        return std::nullopt;
    return DateTime{day, clock};
}

// number() of a text without spaces.
std::optional<double> numberWithoutSpaces(const QString& text, const QLocale& locale,
                                          const NumberReader& reader)
{
    if (text.isEmpty())
        return std::nullopt;
    if (const std::optional<double> value = readMantissa(text, locale, reader))
        return value;
    // Takes the later of the 'e' and 'E' positions (-1 when absent). If the whole text fails,
    // "2,5E-2" in a comma-decimal locale splits into the mantissa "2,5" (2.5) and the exponent -2,
    // giving 0.025. "1e", with no exponent digits, reads as nothing.
    const qsizetype e = std::max(text.indexOf(QLatin1Char('e')), text.indexOf(QLatin1Char('E')));
    if (e <= 0)
        return std::nullopt;
    bool ok = false;
    const int exponent = text.mid(e + 1).toInt(&ok);
    const std::optional<double> mantissa =
        ok ? readMantissa(text.left(e), locale, reader) : std::nullopt;
    if (!mantissa)
        return std::nullopt;
    return finite(*mantissa * std::pow(10.0, exponent));
}

// The spaces QChar::isSpace() finds among ASCII characters.
bool isAsciiSpace(char c)
{
    // Tab, line feed, vertical tab, form feed and carriage return fall in '\t'..'\r'.
    return c == ' ' || (c >= '\t' && c <= '\r');
}

bool isAscii(QByteArrayView utf8)
{
    return std::all_of(utf8.begin(), utf8.end(), [](char c) { return uchar(c) < 0x80; });
}

// ASCII text that QString::trimmed() leaves as it is.
bool isAsciiTrimmed(QByteArrayView utf8)
{
    // Makes the byte fast paths see exactly the text that the QString paths see after trimmed().
    return !utf8.isEmpty() && !isAsciiSpace(utf8.front()) && !isAsciiSpace(utf8.back()) &&
           isAscii(utf8);
}

QDate readDateIn(const QString& text, const QString& format, const QLocale& locale)
{
    QDate date = locale.toDate(text, format);
    if (!date.isValid())
        return {};
    // Two-digit years come as 19xx: those up to 20 years ahead of today are this century's.
    if (!format.contains(QLatin1String("yyyy")) && format.contains(QLatin1String("yy")) &&
        date.year() + 100 <= QDate::currentDate().year() + 20)
        date = date.addYears(100);
    return date;
}

} // namespace

std::optional<double> readLocaleNumber(const QString& text)
{
    // The default QLocale at call time. RejectGroupSeparator makes "1,000" fail where "," groups
    // digits.
    QLocale locale;
    locale.setNumberOptions(QLocale::OmitGroupSeparator | QLocale::RejectGroupSeparator);
    bool ok = false;
    const double value = locale.toDouble(text, &ok);
    return ok ? finite(value) : std::nullopt;
}

void setNumberReader(NumberReader reader)
{
    QMutexLocker lock(&readerMutex);
    // A null reader restores readLocaleNumber.
    numberReader() = reader ? std::move(reader) : NumberReader(&readLocaleNumber);
}

std::optional<double> number(const QString& cell, const QLocale& locale)
{
    // Most cells hold no space: those are read as they are, without a copy.
    QString text = cell;
    // Drops every space anywhere in the text, non-breaking ones included: "1 000" becomes "1000".
    if (std::any_of(cell.cbegin(), cell.cend(), [](QChar c) { return c.isSpace(); })) {
        text.clear();
        for (const QChar c : cell)
            if (!c.isSpace())
                text += c;
    }
    return numberWithoutSpaces(text, locale, currentNumberReader());
}

std::optional<QDate> date(const QString& cell, const QLocale& locale)
{
    const QString text = cell.trimmed();
    if (text.isEmpty())
        return std::nullopt;
    if (const QDate found = readDigitsDate(text.utf16(), text.size()); found.isValid())
        return found;
    const Formats formats = formatsFor(locale);
    for (const QString& format : formats.dates)
        if (const QDate found = readDateIn(text, format, locale); found.isValid())
            return found;
    return std::nullopt;
}

std::optional<QTime> time(const QString& cell, const QLocale& locale)
{
    const QString text = cell.trimmed();
    if (text.isEmpty())
        return std::nullopt;
    if (const QTime found = readDigitsTime(text.utf16(), text.size()); found.isValid())
        return found;
    const Formats formats = formatsFor(locale);
    for (const QString& format : formats.times)
        if (const QTime found = locale.toTime(text, format); found.isValid())
            return found;
    return std::nullopt;
}

std::optional<DateTime> dateTime(const QString& cell, const QLocale& locale)
{
    const QString text = cell.trimmed();
    if (text.isEmpty())
        return std::nullopt;
    // A text that reads as a date alone returns with no time.
    if (const std::optional<QDate> day = date(text, locale))
        return DateTime{day, std::nullopt};
    if (const std::optional<QTime> clock = time(text, locale))
        return DateTime{std::nullopt, clock};
    // The time is the last word, or the last two ("9:07 PM").
    qsizetype cut = text.size();
    // First the cut falls at the last space, then at the one before it. "2 Feb 2020 9:07 PM" fails
    // as "2 Feb 2020 9:07" + "PM", then succeeds as "2 Feb 2020" + "9:07 PM".
    for (int words = 0; words < 2; ++words) {
        cut = text.lastIndexOf(QLatin1Char(' '), cut - 1);
        if (cut <= 0)
            break;
        const std::optional<QDate> day = date(text.left(cut), locale);
        const std::optional<QTime> clock = day ? time(text.mid(cut + 1), locale) : std::nullopt;
        if (clock)
            return DateTime{day, clock};
    }
    // "2020-02-02T09:07"
    const qsizetype t = text.indexOf(QLatin1Char('T'));
    if (t > 0) {
        const std::optional<QDate> day = date(text.left(t), locale);
        const std::optional<QTime> clock = day ? time(text.mid(t + 1), locale) : std::nullopt;
        if (clock)
            return DateTime{day, clock};
    }
    return std::nullopt;
}

bool reads(FieldType type, const QString& cell, const QLocale& locale)
{
    // Blank cells fit every type.
    if (cell.trimmed().isEmpty())
        return true;
    switch (type) {
    case FieldType::Number:
        return number(cell, locale).has_value();
    case FieldType::Date:
        return date(cell, locale).has_value();
    case FieldType::Time:
        return time(cell, locale).has_value();
    case FieldType::DateTime:
        return dateTime(cell, locale).has_value();
    default:
        return true;
    }
}

// The reader is copied once here; later setNumberReader() calls do not affect this object.
CellReader::CellReader(const QLocale& locale) : locale_(locale), reader_(currentNumberReader()) {}

std::optional<double> CellReader::number(QByteArrayView utf8)
{
    if (!isAscii(utf8))
        return CsvValueReader::number(QString::fromUtf8(utf8), locale_);
    // The text without its spaces, written over the last cell's.
    text_.resize(utf8.size());
    QChar* const start = text_.data();
    QChar* out = start;
    for (const char c : utf8)
        if (!isAsciiSpace(c))
            *out++ = QLatin1Char(c);
    text_.truncate(out - start);
    return numberWithoutSpaces(text_, locale_, reader_);
}

std::optional<QDate> CellReader::date(QByteArrayView utf8)
{
    // The fast path is taken only when trimming would change nothing; every other cell gets the
    // full conversion.
    if (isAsciiTrimmed(utf8))
        if (const QDate found = readDigitsDate(utf8.data(), utf8.size()); found.isValid())
            return found;
    return CsvValueReader::date(QString::fromUtf8(utf8), locale_);
}

std::optional<QTime> CellReader::time(QByteArrayView utf8)
{
    if (isAsciiTrimmed(utf8))
        if (const QTime found = readDigitsTime(utf8.data(), utf8.size()); found.isValid())
            return found;
    return CsvValueReader::time(QString::fromUtf8(utf8), locale_);
}

std::optional<DateTime> CellReader::dateTime(QByteArrayView utf8)
{
    if (isAsciiTrimmed(utf8)) {
        // A date alone comes first, as in the free dateTime(), where date() is tried before any
        // split.
        if (const QDate found = readDigitsDate(utf8.data(), utf8.size()); found.isValid())
            return DateTime{found, std::nullopt};
        if (const std::optional<DateTime> found = readDigitsDateTime(utf8.data(), utf8.size()))
            return found;
    }
    return CsvValueReader::dateTime(QString::fromUtf8(utf8), locale_);
}

bool CellReader::reads(FieldType type, QByteArrayView utf8)
{
    if (!isAscii(utf8))
        return CsvValueReader::reads(type, QString::fromUtf8(utf8), locale_);
    // Empty or all-space ASCII text, as trimmed().isEmpty() would find it.
    if (std::all_of(utf8.begin(), utf8.end(), isAsciiSpace))
        return true;
    switch (type) {
    case FieldType::Number:
        return number(utf8).has_value();
    case FieldType::Date:
        return date(utf8).has_value();
    case FieldType::Time:
        return time(utf8).has_value();
    case FieldType::DateTime:
        return dateTime(utf8).has_value();
    default:
        return CsvValueReader::reads(type, QString::fromUtf8(utf8), locale_);
    }
}

} // namespace CsvValueReader
