/*
 * Tests the rule side of smart groups: the operator table each field type offers, case- and
 * diacritic-blind text matching, how a SmartGroupMatcher judges text, number, date, time,
 * date-and-time, choice and checkbox rules, how rules fit fields and survive the dictionary form,
 * how a record finds several values at once, and how out-of-range numbers are clamped. Most cases
 * build a record holding one value, run one rule over it through ruleMatches, and compare the
 * verdict. Tables of OperatorCase go through expectOperatorTable, so each table can be rerun for
 * every field type that shares its operators.
 */
#include "RecordDict.h"
#include "SmartGroupMatcher.h"
#include "SmartRule.h"
#include "SmartRuleOperators.h"
#include "TextMatching.h"
#include "VariantLists.h"

#include <QDateTime>
#include <QLocale>
#include <QSize>
#include <QTimeZone>

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <span>
#include <utility>

using namespace SmartRuleOperators;

namespace {

// A record with one value under field 5.
bool ruleMatches(const SmartRule& rule, const QVariant& value, const QLocale& locale = QLocale::c())
{
    // The value sits under the rule's own field ID written as a decimal string. An invalid
    // QVariant leaves the record empty, which is how a test asks about a record without the field.
    QVariantMap record;
    if (value.isValid())
        record.insert(QString::number(rule.fieldId), value);
    // Mode 0 means every rule must match (see allOrAnyRule); with a single rule the mode makes no
    // difference.
    return SmartGroupMatcher({rule}, 0, locale).matches(record);
}

SmartRule rule(qint64 type, qint64 op, const QVariant& value)
{
    // Every test rule is on field 5; ruleMatches reads the ID from the rule, so any ID would
    // serve.
    return SmartRule{5, type, op, value};
}

QDateTime utc(int y, int mo, int d, int h = 0, int mi = 0, int s = 0)
{
    // Every moment is built in UTC, so the date and time cases do not depend on the machine's time
    // zone.
    return QDateTime(QDate(y, mo, d), QTime(h, mi, s), QTimeZone::utc());
}

QString seconds(const QDateTime& t)
{
    // Stored dates are whole seconds since the epoch, held as text, as the cases pass them to the
    // matcher.
    return QString::number(t.toSecsSinceEpoch());
}

// One row of an operator table: a rule on a field of the tested type and a stored value.
struct OperatorCase {
    qint64 op;
    QVariant ruleValue;
    QVariant stored;
    bool expected;
};

// Each row gets a fresh rule of the given type. A failure names the type, the operator, the rule
// value and the stored value, so one bad row can be found in a shared table.
void expectOperatorTable(qint64 type, std::span<const OperatorCase> cases)
{
    for (const OperatorCase& c : cases) {
        EXPECT_EQ(ruleMatches(rule(type, c.op, c.ruleValue), c.stored), c.expected)
            << "type " << type << " op " << c.op << " rule " << c.ruleValue.toString().toStdString()
            << " stored " << c.stored.toString().toStdString();
    }
}

} // namespace

// For each field type, an operator's index must equal its position in the list, and labelFor(type,
// k) must give that operator's label. Types listed with no labels have no operators at all.
TEST(SmartRuleOperators, oneTableServesLabelsAndIndices)
{
    struct Case {
        qint64 type;
        QStringList labels;
    };
    const QStringList text{"Contains", "Does not contain", "Begins with", "Ends with",
                           "Is equal to"};
    const QStringList number{"Is equal to", "Is greater than", "Is less than", "Is between"};
    const QStringList date{"Is equal to", "Is later than", "Is earlier than", "Is between"};
    const Case cases[] = {
        {0, text},
        {1, text},
        {2, text},
        {14, text},
        {15, text},
        {18, text},
        {3, number},
        {11, number},
        {4, date},
        {5, date},
        {6, date},
        {8, {"Is", "Is not"}},
        {16, {"Checked", "Not checked"}},
        {7, {}},
        {9, {}},
        {10, {}},
        {12, {}},
        {13, {}},
        {17, {}},
        {30, {}},
    };
    for (const Case& c : cases) {
        const QList<Operator> ops = operatorsForFieldType(c.type);
        QStringList labels;
        for (qsizetype k = 0; k < ops.size(); ++k) {
            EXPECT_EQ(ops[k].index, k) << "type " << c.type;
            labels << QString::fromLatin1(ops[k].label);
            EXPECT_EQ(labelFor(c.type, int(k)), labels.last());
        }
        EXPECT_EQ(labels, c.labels) << "type " << c.type;
    }
    // The value each operator expects: a number "Is between" takes two texts, a date rule takes a
    // date, a date-and-time "Is between" takes two dates, a choice rule takes a choice, and a
    // checkbox rule takes nothing.
    EXPECT_EQ(operatorsForFieldType(3).last().value, ValueKind::TwoTexts);
    EXPECT_EQ(operatorsForFieldType(4).first().value, ValueKind::Date);
    EXPECT_EQ(operatorsForFieldType(6).last().value, ValueKind::TwoDates);
    EXPECT_EQ(operatorsForFieldType(8).first().value, ValueKind::Choice);
    EXPECT_EQ(operatorsForFieldType(16).first().value, ValueKind::None);
}

TEST(TextMatching, foldingIgnoresCaseAndDiacritics)
{
    // É, Ü and ï lose their marks and everything is lowercased, while ø stays ø. Matching a folded
    // "BRULE" inside "Crème Brûlée" therefore works.
    EXPECT_EQ(TextMatching::fold(u"ÉCOLE Ünïcødé"), QString::fromUtf8("ecole unic\u00f8de"));
    EXPECT_EQ(TextMatching::fold(u"MiXeD"), QStringLiteral("mixed"));
    EXPECT_TRUE(TextMatching::contains(u"Crème Brûlée", TextMatching::fold(u"BRULE")));
    // An empty text equals a null one, yet an empty needle is never contained in, a start of, or
    // an end of any text.
    EXPECT_TRUE(TextMatching::equals(u"", QString()));
    EXPECT_FALSE(TextMatching::contains(u"anything", QString()));
    EXPECT_FALSE(TextMatching::beginsWith(u"anything", QString()));
    EXPECT_FALSE(TextMatching::endsWith(u"anything", QString()));
    // Plain ASCII texts take a path of their own; both paths agree.
    EXPECT_TRUE(TextMatching::contains(u"Kilo", TextMatching::fold(u"\u212A"))); // Kelvin sign
    EXPECT_FALSE(TextMatching::contains(u"Kilo", TextMatching::fold(u"\u00f8")));
    EXPECT_TRUE(TextMatching::contains(u"S\u00f8ren", TextMatching::fold(u"\u00d8")));
    // "abcABC" folds to "abcabc", which ends with "cabc". "bc" is shorter than "abc", so it cannot
    // end with it.
    EXPECT_TRUE(TextMatching::endsWith(u"abcABC", TextMatching::fold(u"cabc")));
    EXPECT_FALSE(TextMatching::endsWith(u"bc", TextMatching::fold(u"abc")));
    EXPECT_TRUE(TextMatching::beginsWith(u"ABC", TextMatching::fold(u"abc")));
    EXPECT_FALSE(TextMatching::equals(u"ABC", TextMatching::fold(u"ab")));
}

TEST(SmartGroupMatcher, textOperatorsIgnoreCaseAndDiacritics)
{
    // The same rows hold for every text-like type. The empty needle fails Contains, BeginsWith and
    // EndsWith, so DoesNotContain with it passes. Index 9 lies outside the five text operators and
    // falls back to equality. The stored number 15 is read as the text "15".
    const OperatorCase cases[] = {
        {kContains, "e", "HELLO", true},
        {kContains, "e", QString::fromUtf8("caf\u00e9"), true},
        {kContains, "e", "xyz", false},
        {kContains, "", "xyz", false}, // the empty text is contained in nothing
        {kContains, "", "", false},
        {kContains, QString::fromUtf8("\u00c9t\u00e9"), "summer ETE", true},
        {kDoesNotContain, "e", "xyz", true},
        {kDoesNotContain, "e", "Eel", false},
        {kDoesNotContain, "", "xyz", true},
        {kBeginsWith, "el", QString::fromUtf8("\u00c9lan"), true},
        {kBeginsWith, "lan", "Elan", false},
        {kBeginsWith, "", "Elan", false},
        {kEndsWith, "LAN", "elan", true},
        {kEndsWith, "el", "Elan", false},
        {kTextIsEqualTo, "cafe", QString::fromUtf8("CAF\u00c9"), true},
        {kTextIsEqualTo, "cafe", "cafes", false},
        {kTextIsEqualTo, "", "", true},
        {9, "cafe", "Cafe", true},  // any other index compares for equality
        {kContains, "5", 15, true}, // a number held in a text field is read as its text
    };
    // These are the six types given the text labels in oneTableServesLabelsAndIndices.
    for (qint64 type : {0, 1, 2, 14, 15, 18})
        expectOperatorTable(type, cases);
}

// The default rule is "field 1 contains the empty text". Since the empty text is contained in
// nothing, a matcher built from it rejects every record, including one without field 1.
TEST(SmartGroupMatcher, defaultRuleMatchesNoRecord)
{
    const SmartRule def = SmartRule::defaultRule();
    EXPECT_EQ(def.fieldId, 1);
    EXPECT_EQ(def.fieldType, 0);
    EXPECT_EQ(def.op, 0);
    EXPECT_EQ(def.value, QVariant(QString()));
    const SmartGroupMatcher matcher({def}, 0);
    for (const QVariantMap& record :
         {QVariantMap{{"1", ""}}, QVariantMap{{"1", "text"}}, QVariantMap{}}) {
        EXPECT_FALSE(matcher.matches(record));
    }
}

TEST(SmartGroupMatcher, numberOperators)
{
    const QVariantList oneToThree{"1", "3"};
    // "Is between" includes both ends: 1 and 3 pass, while 3.01 and 0.99 fail. A stored text is
    // read by its leading number ("12.5 kg" is 12.5). An empty or non-numeric text reads as 0, so
    // "" lies between -1 and 1 and "abc" is less than 2.
    const OperatorCase cases[] = {
        {kIsBetween, oneToThree, "1", true},
        {kIsBetween, oneToThree, "2.5", true},
        {kIsBetween, oneToThree, "3", true},
        {kIsBetween, oneToThree, "3.01", false},
        {kIsBetween, oneToThree, "0.99", false},
        {kIsBetween, QVariantList{"-1", "1"}, "", true}, // an empty number counts as 0
        {kIsEqualTo, "0", "", true},
        {kIsEqualTo, "12.5", "12.5 kg", true},
        {kIsEqualTo, 12.5, "12.5", true},
        {kIsEqualTo, "12", "12.000000", true},
        {kIsGreater, "2", "2.5", true},
        {kIsGreater, "2", "2", false},
        {kIsLesser, "2", "1.5", true},
        {kIsLesser, "2", "abc", true}, // no number reads as 0
        {7, "4", "4", true},           // any other index: equal
    };
    for (qint64 type : {3, 11})
        expectOperatorTable(type, cases);
}

TEST(SmartGroupMatcher, numberRuleValuesAreReadInTheLocaleFirst)
{
    const QLocale german(QLocale::German, QLocale::Germany);
    const QLocale english(QLocale::English, QLocale::UnitedStates);
    struct Case {
        QLocale locale;
        QString ruleValue;
        QString stored;
        bool greater;
    };
    // Each case asks whether the stored value is greater than the rule value. The rule value is
    // read in the given locale first: German "2,5" is 2.5 and German "1.000" is 1000. German "2.5"
    // is no German number, so the point reading gives 2.5. Stored values are read with a point in
    // every case.
    const Case cases[] = {
        {german, "2,5", "2.3", false},   {german, "2,5", "2.6", true},
        {german, "2.5", "2.3", false}, // no German number: the point reading serves
        {german, "1.000", "999", false}, {english, "2.5", "2.3", false},
        {english, "2.5", "2.6", true},   {english, "1,000", "999", false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ruleMatches(rule(3, kIsGreater, c.ruleValue), c.stored, c.locale), c.greater)
            << c.locale.name().toStdString() << " " << c.ruleValue.toStdString() << " > "
            << c.stored.toStdString();
    }
    // ruleNumber returns 0 for an empty text and passes a numeric variant through unchanged.
    EXPECT_DOUBLE_EQ(SmartGroupMatcher::ruleNumber("2,5", german), 2.5);
    EXPECT_DOUBLE_EQ(SmartGroupMatcher::ruleNumber("2.5", german), 2.5);
    EXPECT_DOUBLE_EQ(SmartGroupMatcher::ruleNumber("", german), 0);
    EXPECT_DOUBLE_EQ(SmartGroupMatcher::ruleNumber(7, german), 7);
}

TEST(SmartGroupMatcher, dateRulesCompareUtcDays)
{
    // Only the UTC day counts, not the 15:09:26 time. Any stored moment on 14 March matches, even
    // one with ".5" fractional seconds. Greater needs a later day, so 14 March 23:00 is not
    // greater. Between includes the whole first and last days, so 31 March 22:00 passes and 1
    // April fails. A rule value may also be plain seconds held as a double.
    const QDateTime chosen = utc(2021, 3, 14, 15, 9, 26);
    const QVariantList march{utc(2021, 3, 1), utc(2021, 3, 31, 23, 59)};
    const OperatorCase cases[] = {
        {kIsEqualTo, chosen, seconds(utc(2021, 3, 14)), true},
        {kIsEqualTo, chosen, seconds(utc(2021, 3, 14, 23, 59, 59)), true},
        {kIsEqualTo, chosen, seconds(utc(2021, 3, 14, 0, 0, 1)) + ".5", true},
        {kIsEqualTo, chosen, seconds(utc(2021, 3, 15)), false},
        {kIsGreater, chosen, seconds(utc(2021, 3, 15, 1)), true},
        {kIsGreater, chosen, seconds(utc(2021, 3, 14, 23)), false},
        {kIsLesser, chosen, seconds(utc(2021, 3, 13, 23)), true},
        {kIsLesser, chosen, seconds(utc(2021, 3, 14, 1)), false},
        {kIsBetween, march, seconds(utc(2021, 3, 31, 22)), true},
        {kIsBetween, march, seconds(utc(2021, 4, 1)), false},
        {kIsEqualTo, double(chosen.toSecsSinceEpoch()), seconds(utc(2021, 3, 14, 5)), true},
    };
    expectOperatorTable(4, cases);
}

TEST(SmartGroupMatcher, timeRulesCompareTimeOfDay)
{
    // Type 5 ignores the date entirely. 9:30 in 1999 equals 9:30 in 2001. The range 9:00 to 10:00
    // includes 9:59 on a 1970 day and excludes 10:01.
    const QDateTime nineThirty = utc(2001, 1, 1, 9, 30);
    const OperatorCase cases[] = {
        {kIsEqualTo, nineThirty, seconds(utc(1999, 7, 7, 9, 30)), true},
        {kIsEqualTo, nineThirty, seconds(utc(1999, 7, 7, 9, 31)), false},
        {kIsGreater, nineThirty, seconds(utc(2030, 1, 1, 10)), true},
        {kIsLesser, nineThirty, seconds(utc(2030, 1, 1, 8)), true},
        {kIsBetween, QVariantList{utc(2001, 1, 1, 9), utc(2001, 1, 1, 10)},
         seconds(utc(1970, 1, 2, 9, 59)), true},
        {kIsBetween, QVariantList{utc(2001, 1, 1, 9), utc(2001, 1, 1, 10)},
         seconds(utc(1970, 1, 2, 10, 1)), false},
    };
    expectOperatorTable(5, cases);
}

TEST(SmartGroupMatcher, dateAndTimeRulesCompareTheWholeMoment)
{
    const QDateTime moment = utc(2020, 6, 1, 12);
    // A date-and-time value is stored as a two-item list of seconds; both items carry the same
    // moment here.
    const auto stored = [](const QDateTime& t) { return QVariantList{seconds(t), seconds(t)}; };
    // These compare to the exact second: one second later is no longer equal. Empty list items
    // read as 0, the epoch, which is earlier than 2020.
    const OperatorCase cases[] = {
        {kIsEqualTo, moment, stored(moment), true},
        {kIsEqualTo, moment, stored(moment.addSecs(1)), false},
        {kIsGreater, moment, stored(moment.addSecs(1)), true},
        {kIsLesser, moment, stored(moment.addSecs(-1)), true},
        {kIsBetween, QVariantList{moment, moment.addDays(1)}, stored(moment.addSecs(3600)), true},
        {kIsLesser, moment, QVariantList{"", ""}, true}, // never set reads as 0
    };
    expectOperatorTable(6, cases);
}

TEST(SmartGroupMatcher, chooseAndCheckboxRules)
{
    struct Case {
        SmartRule rule;
        QVariant stored;
        bool expected;
    };
    // A choice rule value may be a number or its text. A stored -1 never equals a real choice, so
    // "Is 0" fails for it and "Is not 2" passes. A checkbox counts as checked only for "1"; "0"
    // and "" are both unchecked. Operator 3 acts like "Not checked", so a checked "1" fails.
    const Case cases[] = {
        {rule(8, kIs, 2), qint64(2), true},     {rule(8, kIs, "2"), qint64(2), true},
        {rule(8, kIs, 2), qint64(1), false},    {rule(8, kIs, 0), qint64(-1), false},
        {rule(8, kIsNot, 2), qint64(-1), true}, {rule(8, kIsNot, 2), qint64(2), false},
        {rule(8, 5, 1), qint64(1), true}, // any other index: equal
        {rule(16, kChecked, {}), "1", true},    {rule(16, kChecked, {}), "0", false},
        {rule(16, kNotChecked, {}), "0", true}, {rule(16, kNotChecked, {}), "", true},
        {rule(16, 3, {}), "1", false}, // any other index means "Not checked"
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ruleMatches(c.rule, c.stored), c.expected)
            << "type " << c.rule.fieldType << " op " << c.rule.op << " "
            << c.stored.toString().toStdString();
    }
}

TEST(SmartGroupMatcher, untestedTypesPassOnlyRecordsWithoutValue)
{
    // For these types (99 being any unknown type) a rule passes only when the field is absent. A
    // stored 0 or a text equal to the rule value still fails.
    for (qint64 type : {7, 9, 10, 17, 99}) {
        EXPECT_TRUE(ruleMatches(rule(type, 0, "x"), QVariant())) << type;
        EXPECT_FALSE(ruleMatches(rule(type, 0, "x"), qint64(0))) << type;
        EXPECT_FALSE(ruleMatches(rule(type, 0, "x"), "x")) << type;
    }
}

TEST(SmartGroupMatcher, allOrAnyRule)
{
    const SmartRule a{1, 0, kContains, "apple"};
    const SmartRule b{2, 3, kIsGreater, "10"};
    const QVariantMap onlyB{{"1", "pear"}, {"2", "11"}};
    const QVariantMap both{{"1", "Apple pie"}, {"2", "11"}};
    const QVariantMap neither{{"1", "pear"}, {"2", "1"}};
    // Mode 0 needs every rule; mode 1 and any other mode such as 7 need one. With no rules, "all"
    // passes every record and "any" passes none.
    const SmartGroupMatcher all({a, b}, 0);
    const SmartGroupMatcher any({a, b}, 1);
    const SmartGroupMatcher anyOtherMode({a, b}, 7);
    EXPECT_FALSE(all.matches(onlyB));
    EXPECT_TRUE(all.matches(both));
    EXPECT_TRUE(any.matches(onlyB));
    EXPECT_TRUE(anyOtherMode.matches(onlyB));
    EXPECT_FALSE(any.matches(neither));
    EXPECT_TRUE(SmartGroupMatcher({}, 0).matches(neither));
    EXPECT_FALSE(SmartGroupMatcher({}, 1).matches(neither));
}

TEST(SmartRule, fitsItsFieldOnlyWithTheSameTypeAndAnExistingChoice)
{
    const QVariant threeItems = QVariantList{"A", "B", "C"};
    struct Case {
        SmartRule rule;
        qint64 fieldType;
        QVariant structure;
        bool fits;
    };
    // A rule fits only a field of its own type. For a choice field, the rule value must index an
    // existing item: with three items, 0 to 2 fit, including "1" given as text, while 3 and -1 do
    // not. An empty item list fits no index.
    const Case cases[] = {
        {rule(0, 0, "x"), 0, {}, true},
        {rule(1, 0, "x"), 2, {}, false}, // the field's type changed
        {rule(8, 0, 2), 8, threeItems, true},
        {rule(8, 0, 3), 8, threeItems, false}, // only three items left
        {rule(8, 1, "1"), 8, threeItems, true},
        {rule(8, 0, -1), 8, threeItems, false},
        {rule(8, 0, 0), 8, QVariantList{}, false},
        {rule(99, 0, "x"), 99, {}, true}, // an untested type never fails by itself
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.rule.fitsField(c.fieldType, c.structure), c.fits)
            << "rule type " << c.rule.fieldType << " f " << c.rule.value.toString().toStdString();
    }
}

TEST(SmartRule, dictionaryFormKeepsEveryKey)
{
    const SmartRule between{7, 3, kIsBetween, QVariantList{"1", "5"}};
    // The dictionary keys are "i" for the field ID, "y" for the type, "m" for the operator and "f"
    // for the value. "f" is left out when the value is invalid, and that rule differs from one
    // whose value is an empty text.
    const QVariantMap map = between.toMap();
    EXPECT_EQ(map.value("i").toLongLong(), 7);
    EXPECT_EQ(map.value("y").toLongLong(), 3);
    EXPECT_EQ(map.value("m").toLongLong(), 3);
    EXPECT_EQ(map.value("f").toList(), (QVariantList{"1", "5"}));
    EXPECT_EQ(SmartRule::fromMap(map), between);

    const SmartRule checkbox{4, 16, kChecked, {}};
    EXPECT_FALSE(checkbox.toMap().contains("f"));
    EXPECT_EQ(SmartRule::fromMap(checkbox.toMap()), checkbox);
    EXPECT_FALSE(SmartRule::fromMap(checkbox.toMap()) == SmartRule({4, 16, kChecked, ""}));

    // fromVariant skips the entry that is not a map, so three stored entries give two rules.
    const QVariantList stored{between.toMap(), "not a rule", SmartRule::defaultRule().toMap()};
    const QList<SmartRule> rules = VariantLists::fromVariant<SmartRule>(stored);
    ASSERT_EQ(rules.size(), 2);
    EXPECT_EQ(rules[1], SmartRule::defaultRule());
    EXPECT_EQ(VariantLists::toVariant(rules).size(), 2);
}

TEST(RecordValues, severalFieldsAreFoundInOnePass)
{
    // Values can be set under a number or a string key. locateValues replaces the stale 42 with
    // one offset per asked ID, in the asked order, and valueAt with that offset must give the same
    // as value(). ID 7 was never set, so its value is invalid.
    RecordDict record;
    record.setValue(3, QStringLiteral("three"));
    record.setValue(1, qint64(1));
    record.setValue(QStringLiteral("9"), QVariant::fromValue(QSize(2, 2))); // kept unpacked
    record.setValue(2, QVariantList{QStringLiteral("a"), QStringLiteral("b")});
    const QList<qint64> ids{2, 7, 3, 9, 1};
    QList<qsizetype> offsets{42}; // reused lists are refilled
    record.locateValues(ids, offsets);
    ASSERT_EQ(offsets.size(), ids.size());
    for (qsizetype k = 0; k < ids.size(); ++k)
        EXPECT_EQ(record.valueAt(offsets.at(k), ids.at(k)), record.value(ids.at(k))) << ids.at(k);
    EXPECT_FALSE(record.valueAt(offsets.at(1), 7).isValid());
}

TEST(SmartRule, wholeNumbersBeyondRangeHoldAtTheEnds)
{
    constexpr qint64 kMax = std::numeric_limits<qint64>::max();
    constexpr qint64 kMin = std::numeric_limits<qint64>::min();
    // wholeNumberFromValue clamps anything beyond qint64 to its nearest end, gives 0 for infinity
    // and NaN, and cuts fractions toward zero (-12.9 gives -12). A text is read by its leading
    // number ("12.9 apples" gives 12).
    const std::pair<QVariant, qint64> cases[] = {
        {"9223372036854775808", kMax},
        {"-9223372036854775809", kMin},
        {"1e300", kMax},
        {1e19, kMax},
        {-1e19, kMin},
        {9223372036854775808.0, kMax},
        {-9223372036854775808.0, kMin},
        {std::numeric_limits<double>::infinity(), 0},
        {std::nan(""), 0},
        {std::numeric_limits<quint64>::max(), kMax},
        {-12.9, -12},
        {"12.9 apples", 12},
    };
    for (const auto& [value, expected] : cases)
        EXPECT_EQ(wholeNumberFromValue(value), expected) << value.toString().toStdString();

    // As a rule's field, type and operator, and as a choice.
    const SmartRule huge =
        SmartRule::fromMap({{"i", 1e19}, {"y", "9223372036854775808"}, {"m", -1e300}});
    EXPECT_EQ(huge.fieldId, kMax);
    EXPECT_EQ(huge.fieldType, kMax);
    EXPECT_EQ(huge.op, kMin);
    EXPECT_FALSE(rule(8, kIs, 1e19).fitsField(8, QVariantList{"A"}));
}

// A rule of 1e300 seconds stays a comparable number instead of failing. It is later than every
// stored date, and -1e300 is earlier than every one.
TEST(SmartGroupMatcher, dateAndTimeRulesOfAnyMagnitudeCompare)
{
    // Far beyond any integer of seconds: later than every stored date, or earlier.
    const OperatorCase dates[] = {
        {kIsLesser, 1e300, "0", true},
        {kIsGreater, 1e300, "9223372036854775807", false},
        {kIsGreater, -1e300, "-9223372036854775807", true},
        {kIsBetween, QVariantList{-1e300, 1e300}, "86400", true},
        {kIsEqualTo, "1e300", "1", false},
    };
    expectOperatorTable(4, dates);
    // The time of day of a huge number of seconds is still its remainder.
    const OperatorCase times[] = {
        {kIsEqualTo, 8.64e14 + 5, "5", true},
        {kIsEqualTo, -8.64e14 - 5, "-5", true},
        {kIsLesser, 1e300, "-1", true},
        {kIsLesser, -1e300, "0", false},
    };
    // 8.64e14 is 1e10 whole days of 86400 seconds, so adding 5 leaves a time of day of 5 seconds.
    // The negative case must give the same time of day as a stored "-5".
    expectOperatorTable(5, times);
    // 1e19 and -1e19 clamp to the ends of qint64, so neither equals the stored choice 3.
    const OperatorCase choices[] = {{kIs, 1e19, qint64(3), false},
                                    {kIsNot, -1e19, qint64(3), true}};
    expectOperatorTable(8, choices);
}
