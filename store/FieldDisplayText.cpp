/*
 * Turns a stored field value into text for one of four places by switching first on the purpose
 * and then on the field type. CSV and mail share writtenText, whose dates and times go through
 * formattedSeconds and its per-thread caches of texts keyed by local day or minute. A
 * SteadyTimeZone makes those keys cheap: while one lives, the thread_local steadyZone points to it
 * and local days and minutes come from an offset learned once per UTC day. Nested SteadyTimeZones
 * must end in reverse order, since each destructor puts back the pointer its constructor replaced.
 */
#include "FieldDisplayText.h"

#include "CalculationResult.h"
#include "CustomNumberFormatter.h"
#include "FieldType.h"
#include "FieldValueText.h"
#include "ValueConversions.h"

#include <QDateTime>
#include <QHash>
#include <QLocale>
#include <QObject>

#include <optional>
#include <utility>

namespace {

// The innermost live SteadyTimeZone on this thread; null when none lives, and then every moment
// goes through QDateTime.
thread_local SteadyTimeZone* steadyZone = nullptr;

constexpr qint64 kDay = 86400;

// Rounds toward minus infinity: floorDiv(-1, 86400) is -1 where plain division gives 0, so a
// moment before 1970 falls on the day before.
qint64 floorDiv(qint64 a, qint64 b)
{
    return a / b - (a % b < 0 ? 1 : 0);
}

// Where a moment falls in local time, its day (Julian) and minute of the day, while the time
// zone is held still on this thread; otherwise none (QDateTime says).
std::optional<std::pair<qint64, int>> localDayAndMinute(qint64 seconds)
{
    constexpr qint64 kFar = qint64(1) << 35; // a thousand years either way; beyond, QDateTime
    constexpr qint64 kJulianDayOf1970 = 2440588;
    // Without a zone held still, or out of range, the caller falls back to QDateTime.
    if (!steadyZone || seconds <= -kFar || seconds >= kFar)
        return std::nullopt;
    // The offset is looked up by UTC day; a day on which it changes gives none, and so the
    // fallback.
    const std::optional<int> offset = steadyZone->offsetOnDay(floorDiv(seconds, kDay));
    if (!offset)
        return std::nullopt;
    const qint64 local = seconds + *offset;
    const qint64 localDay = floorDiv(local, kDay);
    // Example: 3600 seconds at offset 7200 give local 10800, localDay 0, Julian day 2440588 and
    // minute 180.
    return std::pair{localDay + kJulianDayOf1970, int((local - localDay * kDay) / 60)};
}

const QString kLongDateFormat = QStringLiteral("d MMMM yyyy");
const QString kHourMinuteFormat = QStringLiteral("HH:mm");

// Seconds since 1970 (as stored, a text) in the user's locale and time zone; empty when unset.
QString formattedSeconds(const QVariant& value, const QString& format)
{
    const QString text = value.toString();
    if (text.isEmpty())
        return {};
    bool ok = false;
    const std::optional<double> plain = ValueConversions::plainDecimal(text);
    const double seconds = plain ? *plain : text.toDouble(&ok);
    if (!plain && !ok)
        return {};
    const QLocale locale;
    // An export writes the same days and minutes again and again: each is formatted once. The
    // two formats read only the date or only the time.
    const bool dateOnly = &format == &kLongDateFormat;
    // The addresses are compared, not the texts: only the two constants above take the cached
    // path, and any other format is formatted on every call.
    if (!dateOnly && &format != &kHourMinuteFormat)
        return locale.toString(QDateTime::fromSecsSinceEpoch(qint64(seconds)), format);
    struct Texts {
        QLocale locale;
        QHash<qint64, QString> dates;
        QHash<qint64, QString> times;
    };
    thread_local Texts cache;
    // A locale change on the thread empties both caches, since their texts are in the old locale's
    // words.
    if (!(cache.locale == locale)) {
        cache.locale = locale;
        cache.dates.clear();
        cache.times.clear();
    }
    QHash<qint64, QString>& texts = dateOnly ? cache.dates : cache.times;
    std::optional<QDateTime> moment;
    qint64 key = 0;
    if (const auto local = localDayAndMinute(qint64(seconds))) {
        // The key is the Julian day for a date and the minute of the day, 0 to 1439, for a time.
        key = dateOnly ? local->first : local->second;
    } else {
        moment = QDateTime::fromSecsSinceEpoch(qint64(seconds));
        key = dateOnly ? moment->date().toJulianDay()
                       : moment->time().hour() * 60 + moment->time().minute();
    }
    if (const auto found = texts.constFind(key); found != texts.cend())
        return *found;
    // At 16384 entries the cache is emptied whole, which bounds its memory.
    if (texts.size() >= 1 << 14)
        texts.clear();
    // The QDateTime is built only on a miss when the held-still zone gave the key.
    if (!moment)
        moment = QDateTime::fromSecsSinceEpoch(qint64(seconds));
    return *texts.insert(key, locale.toString(*moment, format));
}

QString chosenItem(const FieldDefinition& field, qint64 index, bool ok = true)
{
    // The one item alone: an export asks for one in every record.
    const QVariantList items = field.structure.toList();
    // Example: with items A, B and C, an index of 3 or -1, or a failed conversion, gives empty
    // text.
    return ok && index >= 0 && index < items.size() ? items.at(index).toString() : QString();
}

// CSV and mail: long dates, 24-hour times, numbers with a point.
QString writtenText(const FieldDefinition& field, const QVariant& value, TextPurpose purpose,
                    const DisplayTextOptions& options)
{
    const bool csv = purpose == TextPurpose::Csv;
    switch (field.type) {
    case FieldType::Date:
        return formattedSeconds(value, kLongDateFormat);
    case FieldType::Time:
        return formattedSeconds(value, kHourMinuteFormat);
    case FieldType::DateTime: {
        const QVariantList pair = value.toList();
        const QVariant time = pair.value(1);
        QString text = formattedSeconds(pair.value(0), kLongDateFormat);
        // A mail keeps the space between the two parts even when the time is unset.
        if (!csv || !time.toString().isEmpty())
            text += QLatin1Char(' ') + formattedSeconds(time, kHourMinuteFormat);
        return text;
    }
    case FieldType::Choose: {
        bool ok = false;
        // A value that is no integer leaves ok false, and so gives empty text.
        const qint64 index = value.toLongLong(&ok);
        return chosenItem(field, index, ok);
    }
    case FieldType::Checkbox: {
        const bool ticked = ValueConversions::boolNumberFromString(value.toString());
        // CSV: the same two words whatever the caption, so that an import reads the tick back.
        if (csv)
            return ticked ? QStringLiteral("Yes") : QStringLiteral("No");
        return ticked ? checkboxCaption(field.structure) : QString();
    }
    case FieldType::Number:
    case FieldType::Calculation:
        return ValueConversions::numberText(value.toString());
    case FieldType::Password:
        return options.passwords ? FieldValueText::passwordText(value) : QString();
    case FieldType::NumberPair: {
        // CSV leaves number pairs out; a mail writes "x, y" only for exactly two parts.
        if (csv)
            return {};
        const QVariantList pair = value.toList();
        return pair.size() == 2
                   ? pair.at(0).toString() + QStringLiteral(", ") + pair.at(1).toString()
                   : QString();
    }
    case FieldType::Image:
        // CSV writes the stored picture value as text; a mail has none.
        return csv ? value.toString() : QString();
    default:
        return value.toString();
    }
}

QString syncText(const FieldDefinition& field, const QVariant& value,
                 const DisplayTextOptions& options)
{
    const QLocale locale;
    switch (field.type) {
    case FieldType::Main:
    case FieldType::SmallText:
    case FieldType::LargeText:
    case FieldType::Number:
    case FieldType::Email:
    case FieldType::Link:
    case FieldType::Phone:
        return value.toString();
    case FieldType::Date:
    case FieldType::Time: {
        // A text that gives no seconds shows empty.
        const auto seconds = FieldValueText::secondsFromText(value.toString());
        if (!seconds)
            return {};
        const QDateTime moment = FieldValueText::dateTimeFromSeconds(*seconds).toLocalTime();
        return field.type == FieldType::Date
                   ? locale.toString(moment.date(), FieldValueText::shortDateFormat(locale))
                   : locale.toString(moment.time(), QLocale::ShortFormat);
    }
    case FieldType::DateTime: {
        const auto seconds = FieldValueText::secondsFromPair(value, options.now);
        if (!seconds)
            return {};
        return locale.toString(FieldValueText::dateTimeFromSeconds(double(*seconds)).toLocalTime(),
                               FieldValueText::shortDateTimeFormat(locale));
    }
    case FieldType::Choose:
        return chosenItem(field, FieldValueText::choiceIndex(value));
    case FieldType::Separator:
        return QStringLiteral("--------");
    case FieldType::Calculation:
        return formatCalculationResult(value).shown();
    case FieldType::Checkbox:
        // Sync reads the tick through toBool, not through boolNumberFromString as CSV and mail do.
        return value.toBool() ? QStringLiteral("YES") : QStringLiteral("NO");
    case FieldType::Password:
        // Five dots whenever there is a password, so neither its text nor its length shows.
        return FieldValueText::passwordText(value).isEmpty() ? QString() : QStringLiteral("•••••");
    default:
        return {};
    }
}

QString cellText(const FieldDefinition& field, const QVariant& value,
                 const DisplayTextOptions& options)
{
    const QLocale locale;
    switch (field.type) {
    case FieldType::Number:
        // No number shows empty, as in the form: a 0 would be a value nobody typed.
        if (value.toString().trimmed().isEmpty())
            return {};
        return CustomNumberFormatter::forThisThread().stringFromNumber(
            ValueConversions::doubleNumberFromString(value.toString()));
    case FieldType::Date:
    case FieldType::Time:
    case FieldType::DateTime: {
        // options.now fills an empty part of a date and time.
        const std::optional<double> seconds =
            FieldValueText::momentSeconds(field.type, value, options.now);
        if (!seconds)
            return {};
        return FieldValueText::shortMomentText(
            field.type, FieldValueText::dateTimeFromSeconds(*seconds), locale);
    }
    case FieldType::Calculation:
        return formatCalculationResult(value).shown();
    case FieldType::Password:
        return FieldValueText::passwordText(value);
    case FieldType::Choose:
        return chosenItem(field, FieldValueText::choiceIndex(value));
    case FieldType::Checkbox:
    case FieldType::Image:
        return {};
    default:
        return value.toString();
    }
}

} // namespace

QString displayText(const FieldDefinition& field, const QVariant& value, TextPurpose purpose,
                    const DisplayTextOptions& options)
{
    switch (purpose) {
    case TextPurpose::Csv:
        // CSV treats an invalid value as empty, mail passes it on to writtenText, and sync also
        // leaves out a null one.
        return value.isValid() ? writtenText(field, value, purpose, options) : QString();
    case TextPurpose::Mail:
        return writtenText(field, value, purpose, options);
    case TextPurpose::Sync:
        return value.isValid() && !value.isNull() ? syncText(field, value, options) : QString();
    case TextPurpose::Cell:
        return cellText(field, value, options);
    }
    // Reached only for a purpose outside the four cases.
    return {};
}

QString checkboxCaption(const QVariant& structure)
{
    QVariant options = structure;
    // An FS list holds its options as its first element; a map is used as it stands.
    if (options.typeId() == QMetaType::QVariantList) {
        const QVariantList list = options.toList();
        options = list.isEmpty() ? QVariant() : list.first();
    }
    const QString caption = options.toMap().value(QStringLiteral("Caption")).toString();
    // Example: a Caption of "Agreed" gives "Agreed"; a missing or empty one gives the translated
    // "Yes".
    return caption.isEmpty() ? QObject::tr("Yes") : caption;
}

// Pushes this zone; the previous innermost one is kept in outer_ and restored on destruction.
SteadyTimeZone::SteadyTimeZone() : outer_(steadyZone)
{
    steadyZone = this;
}

SteadyTimeZone::~SteadyTimeZone()
{
    steadyZone = outer_;
}

std::optional<int> SteadyTimeZone::offsetOnDay(qint64 day)
{
    // Zones change their offset a few times a year at most: a day whose first and last seconds
    // have the same offset has it throughout.
    if (const auto found = offsets_.constFind(day); found != offsets_.cend())
        return *found;
    // At 65536 days the cache is emptied whole rather than trimmed.
    if (offsets_.size() >= 1 << 16)
        offsets_.clear();
    const QDateTime first = QDateTime::fromSecsSinceEpoch(day * kDay);
    const QDateTime last = QDateTime::fromSecsSinceEpoch(day * kDay + kDay - 1);
    std::optional<int> offset;
    // A day whose first and last seconds differ in offset, or on which either is invalid, gets
    // none.
    if (first.isValid() && last.isValid() && first.offsetFromUtc() == last.offsetFromUtc())
        offset = first.offsetFromUtc();
    // A day that found no offset is cached too, so it is not worked out again.
    return *offsets_.insert(day, offset);
}
