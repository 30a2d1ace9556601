/*
 * Converts between stored field values and what editors and lists show. It turns date and time
 * texts into seconds and back, and it builds the locale's short formats without seconds and with
 * four-digit years. It also gives editor text its stored form and gives choices and passwords
 * their plain text. momentSeconds picks between a single text and a date-and-time pair by the
 * type's storage. shortDateTimeFormat applies both format helpers in turn.
 */
#include "FieldValueText.h"

#include "FieldType.h"
#include "ValueConversions.h"

#include <QRegularExpression>
#include <QTimeZone>
#include <QVariantList>
#include <QVariantMap>

#include <cmath>

namespace FieldValueText {

std::optional<double> secondsFromText(const QString& text)
{
    // Blank or whitespace-only text is unset, not zero.
    if (text.trimmed().isEmpty())
        return std::nullopt;
    return ValueConversions::doubleNumberFromString(text);
}

std::optional<qint64> secondsFromPair(const QVariant& pair, double now)
{
    const QVariantList list = pair.toList();
    const QString first = list.value(0).toString();
    const QString second = list.value(1).toString();
    // The pair is unset only when both halves are blank; a single blank half falls back to `now`.
    if (first.trimmed().isEmpty() && second.trimmed().isEmpty())
        return std::nullopt;
    const auto whole = [now](const QString& text) {
        const double seconds =
            text.trimmed().isEmpty() ? now : ValueConversions::doubleNumberFromString(text);
        return qint64(std::trunc(seconds));
    };
    // Whole days come from the first half and the time of day from the second: first "90000" and
    // second "3700" give 1 × 86400 + 3700 = 90100.
    const qint64 days = whole(first) / kSecondsPerDay;
    const qint64 timeOfDay = whole(second) % kSecondsPerDay;
    return days * kSecondsPerDay + timeOfDay;
}

std::optional<double> momentSeconds(FieldType fieldType, const QVariant& stored, double now)
{
    if (fieldTypeTraits(fieldType).storage == FieldStorage::TextPair) {
        if (const auto seconds = secondsFromPair(stored, now))
            return double(*seconds);
        return std::nullopt;
    }
    return secondsFromText(stored.toString());
}

QString textFromSeconds(double seconds)
{
    return QString::number(qint64(std::trunc(seconds)));
}

QDateTime dateTimeFromSeconds(double seconds)
{
    // Rounded to the nearest millisecond, in the system time zone: 1.0004 seconds becomes 1000 ms.
    return QDateTime::fromMSecsSinceEpoch(qint64(std::llround(seconds * 1000.0)),
                                          QTimeZone::systemTimeZone());
}

namespace {
// The seconds of a time format with the separator before them: ":ss", ".s", " ss".
QString withoutSeconds(QString format)
{
    // The optional separator is removed with the seconds, and the lookarounds leave an s that sits
    // inside a run of letters: "h:mm:ss AP" becomes "h:mm AP".
    static const QRegularExpression seconds(
        QStringLiteral("[:.,\\s]?(?<![A-Za-z])s{1,2}(?![A-Za-z])"));
    return format.remove(seconds).trimmed();
}

QString withWholeYears(QString format)
{
    // Only a lone pair of y is widened: "M/d/yy" becomes "M/d/yyyy". "yyyy" is left alone because
    // each of its pairs touches another y.
    static const QRegularExpression twoDigitYear(QStringLiteral("(?<!y)yy(?!y)"));
    return format.replace(twoDigitYear, QStringLiteral("yyyy"));
}
} // namespace

QString shortTimeFormat(const QLocale& locale)
{
    return withoutSeconds(locale.timeFormat(QLocale::ShortFormat));
}

QString shortDateFormat(const QLocale& locale)
{
    return withWholeYears(locale.dateFormat(QLocale::ShortFormat));
}

QString shortDateTimeFormat(const QLocale& locale)
{
    return withWholeYears(withoutSeconds(locale.dateTimeFormat(QLocale::ShortFormat)));
}

QString shortMomentText(FieldType fieldType, const QDateTime& moment, const QLocale& locale)
{
    switch (fieldType) {
    case FieldType::Date:
        return locale.toString(moment.date(), shortDateFormat(locale));
    case FieldType::Time:
        return locale.toString(moment.time(), shortTimeFormat(locale));
    default:
        return locale.toString(moment, shortDateTimeFormat(locale));
    }
}

QString typingFormat(FieldType fieldType, const QLocale& locale)
{
    if (fieldType == FieldType::Time)
        return shortTimeFormat(locale);
    // Whole years: two-digit years would be put in the 1900s.
    QString format =
        fieldType == FieldType::Date ? shortDateFormat(locale) : shortDateTimeFormat(locale);
    // Digits typed into a month name (the C locale has one) would be refused.
    static const QRegularExpression monthName(QStringLiteral("M{3,4}"));
    // "d MMM yyyy" becomes "d MM yyyy".
    format.replace(monthName, QStringLiteral("MM"));
    return format.trimmed();
}

QDateTime typedMoment(FieldType fieldType, const QDateTime& moment)
{
    if (fieldType == FieldType::Date)
        return moment;
    const QTime time = moment.time();
    // Seconds and milliseconds are dropped and the zone is kept: 10:15:42.300 becomes 10:15:00.
    return QDateTime(moment.date(), QTime(time.hour(), time.minute()), moment.timeZone());
}

double secondsFromDateTime(const QDateTime& moment)
{
    return moment.toMSecsSinceEpoch() / 1000.0;
}

QVariant storedValueForText(FieldType fieldType, const QString& text)
{
    switch (fieldTypeTraits(fieldType).storage) {
    case FieldStorage::TextPair:
        // Both halves hold the same text. secondsFromPair takes whole days from one half and the
        // time of day from the other, so a whole-second moment after 1970 reads back unchanged.
        return QVariantList{text, text};
    case FieldStorage::Choice:
        return choiceIndex(text);
    default:
        return text;
    }
}

qint64 choiceIndex(const QVariant& value)
{
    bool ok = false;
    // Integer text is tried first. "2.7" fails that, is read as a real and is cut to 2. Blank
    // text, or text that is neither, gives -1.
    const qint64 index = value.toString().trimmed().toLongLong(&ok);
    if (ok)
        return index;
    const double d = value.toString().trimmed().toDouble(&ok);
    return ok ? qint64(d) : -1;
}

QString plainText(FieldType fieldType, const QStringList& items, const QVariant& value)
{
    switch (fieldTypeTraits(fieldType).storage) {
    case FieldStorage::Choice: {
        const qint64 index = choiceIndex(value);
        // A negative index or one past the end shows as empty text.
        return index >= 0 && index < items.size() ? items.at(index) : QString();
    }
    case FieldStorage::Password:
        return passwordText(value);
    default:
        return value.toString();
    }
}

QString passwordText(const QVariant& value)
{
    // A password is either a map with its text under t or a bare text.
    if (value.typeId() == QMetaType::QVariantMap)
        return value.toMap().value(QStringLiteral("t")).toString();
    return value.toString();
}

bool passwordShown(const QVariant& value)
{
    // A bare text has no shown flag and counts as hidden.
    if (value.typeId() != QMetaType::QVariantMap)
        return false;
    return value.toMap().value(QStringLiteral("s")).toBool();
}

} // namespace FieldValueText
