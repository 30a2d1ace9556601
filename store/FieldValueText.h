#pragma once

#include "FieldType.h"

#include <QDateTime>
#include <QLocale>
#include <QString>
#include <QVariant>

#include <optional>

// How stored values are read into editors and shown, and editor values written back. Dates
// and times are seconds since 1970 as decimal text, empty when unset; a date and time is a
// pair of such texts, whole days from the first and the time of day from the second.
namespace FieldValueText {

constexpr qint64 kSecondsPerDay = 86400;

// The moment of a date or time text (read as a floating-point number); nothing when empty.
std::optional<double> secondsFromText(const QString& text);
// The moment of a date-and-time pair; nothing when both texts are empty. An empty text
// stands for `now`.
std::optional<qint64> secondsFromPair(const QVariant& pair, double now);
// The moment of a stored date, time, or date-and-time pair (an empty half of a pair stands for
// `now`); nothing when unset.
std::optional<double> momentSeconds(FieldType fieldType, const QVariant& stored, double now);
// Whole seconds, the fraction dropped towards zero.
QString textFromSeconds(double seconds);

QDateTime dateTimeFromSeconds(double seconds);
double secondsFromDateTime(const QDateTime& moment);
// A moment typed into a picker that shows no seconds: a time or a date and time to the minute,
// not with the seconds of the moment it replaced; a date as it is.
QDateTime typedMoment(FieldType fieldType, const QDateTime& moment);

// The locale's short time and date-and-time formats without seconds (some locales, the C
// locale among them, have them): times are shown to the minute. Years are shown whole
// ("1/2/2024", never "1/2/24"), as they are typed.
QString shortTimeFormat(const QLocale& locale);
QString shortDateFormat(const QLocale& locale);
QString shortDateTimeFormat(const QLocale& locale);
// A date, a time, or a date and time in the locale's short format, as a cell or an editor shows it.
QString shortMomentText(FieldType fieldType, const QDateTime& moment, const QLocale& locale);
// The format a date, time or date-and-time is typed in: the locale's short one with digits
// only (a month name becomes its number) and whole years.
QString typingFormat(FieldType fieldType, const QLocale& locale);

// The value a card-form editor's text is stored as, by the editor's field type: the pair
// [text, text] for a date and time, a whole number for a choice, the text otherwise. (A
// picture is stored from the editor's pictures, not from text.)
QVariant storedValueForText(FieldType fieldType, const QString& text);

// The integer of a stored choice; -1 for none or text that is no number.
qint64 choiceIndex(const QVariant& value);

// The text a search or a text sort reads from a stored value: a choice's item (empty for none or
// an index outside `items`), a password's text, other values as stored.
QString plainText(FieldType fieldType, const QStringList& items, const QVariant& value);

// The two entries of a password value {t, s}.
QString passwordText(const QVariant& value);
bool passwordShown(const QVariant& value);

} // namespace FieldValueText
