/*
 * Turns a group's smart rules into tests whose right side is converted once, at construction: text
 * folded for matching, and number-like rules turned into a double in the same units as the record
 * side. A test then converts a record value by its field's family and compares. filter runs many
 * matchers over one record list: it gathers every field they test and decodes each field's value
 * at most once per record, however many matchers ask for it.
 */
#include "SmartGroupMatcher.h"

#include "TextMatching.h"
#include "ValueConversions.h"

#include <QDateTime>
#include <QTimeZone>

#include <cmath>

using namespace SmartRuleOperators;

namespace {

// Splits a rule's seconds into the start of its day and the time within that day.
constexpr double kSecondsPerDay = 86400;

// Seconds since 1970 of a rule's date value.
double ruleSeconds(const QVariant& value)
{
    switch (value.typeId()) {
    case QMetaType::QDateTime:
        return double(value.toDateTime().toMSecsSinceEpoch()) / 1000.0;
    case QMetaType::QDate:
        return double(value.toDate().startOfDay(QTimeZone::utc()).toSecsSinceEpoch());
    case QMetaType::QString:
        return ValueConversions::doubleNumberFromString(value.toString());
    default: {
        const double seconds = value.toDouble();
        return std::isfinite(seconds) ? seconds : 0;
    }
    }
}

double truncated(double seconds)
{
    // Cuts toward zero, so 1.9 and -1.9 give 1 and -1; a non-finite value gives 0.
    return std::isfinite(seconds) ? std::trunc(seconds) : 0;
}

// The right side of a number-like rule, from one element of `f`.
double rightSide(Family family, const QVariant& value, const QLocale& locale)
{
    switch (family) {
    case Family::Number:
        return SmartGroupMatcher::ruleNumber(value, locale);
    // In doubles: a rule's seconds may lie beyond any integer type. fmod is exact and keeps
    // the dividend's sign, as the integer remainder of the record side does.
    case Family::Date: {
        // 90061.7 seconds gives whole 90061, remainder 3661, so 86400. A time before 1970 moves
        // up: -3600 gives 0.
        const double whole = truncated(ruleSeconds(value));
        return whole - std::fmod(whole, kSecondsPerDay);
    }
    case Family::Time:
        // 90061 gives 3661, one hour, one minute and one second into the day.
        return std::fmod(truncated(ruleSeconds(value)), kSecondsPerDay);
    case Family::DateAndTime:
        // Kept with its fraction, unlike Date and Time.
        return ruleSeconds(value);
    default:
        return 0;
    }
}

// The left side of a number-like rule: the record value through its conversion.
double leftSide(Family family, const QVariant& value)
{
    switch (family) {
    case Family::Number:
        return ValueConversions::doubleNumberFromString(value.toString());
    case Family::Date:
        return double(ValueConversions::dateNumberFromString(value.toString()));
    case Family::Time:
        return double(ValueConversions::timeNumberFromString(value.toString()));
    case Family::DateAndTime:
        return double(ValueConversions::doubleNumberFromDateArray(value.toList()));
    default:
        return 0;
    }
}

bool isNumberLike(Family family)
{
    return family == Family::Number || family == Family::Date || family == Family::Time ||
           family == Family::DateAndTime;
}

} // namespace

double SmartGroupMatcher::ruleNumber(const QVariant& value, const QLocale& locale)
{
    // A number kept as a number is used as it is, and one that does not convert, or is not finite,
    // becomes 0.
    if (value.typeId() != QMetaType::QString) {
        bool ok = false;
        const double number = value.toDouble(&ok);
        return ok && std::isfinite(number) ? number : 0;
    }
    const QString text = value.toString().trimmed();
    bool ok = false;
    // The locale's own form is tried first, so "1,5" with a German locale gives 1.5; text it
    // cannot read falls back to the stored-number conversion.
    const double number = locale.toDouble(text, &ok);
    if (ok && std::isfinite(number))
        return number;
    return ValueConversions::doubleNumberFromString(text);
}

QList<qint64> SmartGroupMatcher::fieldIds() const
{
    // Each field appears once, in the order its first test appears.
    QList<qint64> ids;
    for (const Test& test : tests_) {
        if (!ids.contains(test.fieldId))
            ids.append(test.fieldId);
    }
    return ids;
}

SmartGroupMatcher::SmartGroupMatcher(const QList<SmartRule>& rules, qint64 match,
                                     const QLocale& locale)
    : all_(match == 0)
{
    tests_.reserve(rules.size());
    for (const SmartRule& rule : rules) {
        Test test;
        test.fieldId = rule.fieldId;
        test.family = familyForFieldType(rule.fieldType);
        test.op = rule.op;
        if (test.family == Family::Text) {
            test.text = TextMatching::fold(rule.value.toString());
        } else if (isNumberLike(test.family)) {
            if (rule.op == kIsBetween) {
                // A missing bound reads as an invalid value, which every family converts to 0.
                const QVariantList bounds = rule.value.toList();
                test.low = rightSide(test.family, bounds.value(0), locale);
                test.high = rightSide(test.family, bounds.value(1), locale);
            } else {
                test.low = rightSide(test.family, rule.value, locale);
            }
        } else if (test.family == Family::Choose) {
            // Kept as a double so that passes compares it with the record's whole number converted
            // the same way.
            test.low = double(wholeNumberFromValue(rule.value));
        } else if (test.family == Family::Checkbox) {
            // Any operator but kChecked asks for the box to be clear.
            test.low = rule.op == kChecked ? 1 : 0;
        }
        tests_.append(test);
    }
}

bool SmartGroupMatcher::Test::passes(const QVariant& value) const
{
    switch (family) {
    case Family::Text: {
        const QString stored = value.toString();
        switch (op) {
        case kContains:
            return TextMatching::contains(stored, text);
        case kDoesNotContain:
            return !TextMatching::contains(stored, text);
        case kBeginsWith:
            return TextMatching::beginsWith(stored, text);
        case kEndsWith:
            return TextMatching::endsWith(stored, text);
        default:
            return TextMatching::equals(stored, text);
        }
    }
    case Family::Number:
    case Family::Date:
    case Family::Time:
    case Family::DateAndTime: {
        const double left = leftSide(family, value);
        switch (op) {
        case kIsGreater:
            return left > low;
        case kIsLesser:
            return left < low;
        case kIsBetween:
            // Both ends count; a low bound above the high one lets nothing through.
            return left >= low && left <= high;
        default:
            // The exact double is compared, so for a Date or Time rule equal means the same
            // second.
            return left == low;
        }
    }
    case Family::Choose: {
        // kIsNot passes and any other operator fails.
        if (!value.isValid() || value.isNull())
            return op == kIsNot; // no value is never equal to a choice
        const bool equal = double(wholeNumberFromValue(value)) == low;
        return op == kIsNot ? !equal : equal;
    }
    case Family::Checkbox:
        return (ValueConversions::boolNumberFromString(value.toString()) ? 1 : 0) == low;
    case Family::Untested:
        break;
    }
    // Other types compare the stored value with nothing: only a missing value passes.
    return !value.isValid() || value.isNull();
}

QList<RecordList> SmartGroupMatcher::filter(const RecordList& records,
                                            const QList<SmartGroupMatcher>& matchers)
{
    // The fields of all matchers, each once, so a value asked for by several groups is decoded
    // only once.
    QList<qint64> fieldIds;
    for (const SmartGroupMatcher& matcher : matchers) {
        for (const qint64 id : matcher.fieldIds()) {
            if (!fieldIds.contains(id))
                fieldIds.append(id);
        }
    }
    QList<RecordList> passed(matchers.size());
    QList<qsizetype> offsets;
    QVariantList values(fieldIds.size());
    QList<bool> decoded(fieldIds.size());
    for (const RecordPtr& record : records) {
        // Fills offsets index for index with fieldIds, which valueOf relies on to find a field's
        // place.
        record->locateValues(fieldIds, offsets);
        // Reset for each record, so no value of the record before it is reused.
        decoded.fill(false);
        const auto valueOf = [&](qint64 fieldId) -> const QVariant& {
            const qsizetype k = fieldIds.indexOf(fieldId);
            if (!decoded.at(k)) {
                values[k] = record->valueAt(offsets.at(k), fieldId);
                decoded[k] = true;
            }
            return values.at(k);
        };
        for (qsizetype g = 0; g < matchers.size(); ++g) {
            if (matchers.at(g).matches(valueOf))
                passed[g].append(record);
        }
    }
    // Each list lines up with its matcher by index and keeps the records in their input order.
    return passed;
}
