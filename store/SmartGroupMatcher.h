#pragma once

#include "RecordDict.h"
#include "SmartRule.h"
#include "SmartRuleOperators.h"

#include <QList>
#include <QLocale>
#include <QString>
#include <QVariant>
#include <QVariantMap>

// The compound test of one smart group, built once from its rules and run on any number of
// records. A record is seen through a callable that answers its value for a field ID, an
// invalid QVariant when it has none.
class SmartGroupMatcher {
public:
    // `match` 0: every rule must hold; any other value: one rule is enough. Number values of the
    // rules are read with `locale` first, the way the rule editor's number fields wrote them.
    SmartGroupMatcher(const QList<SmartRule>& rules, qint64 match,
                      const QLocale& locale = QLocale());

    template <typename ValueOf> bool matches(const ValueOf& valueOf) const
    {
        for (const Test& test : tests_) {
            const bool passed = test.passes(valueOf(test.fieldId));
            if (passed != all_)
                return passed; // a failed rule ends "all", a passed one ends "any"
        }
        return all_; // "all" over no rules holds, "any" over none does not
    }

    bool matches(const QVariantMap& values) const
    {
        return matches(
            [&values](qint64 fieldId) { return values.value(QString::number(fieldId)); });
    }

    // The fields the rules read, each once.
    QList<qint64> fieldIds() const;

    // The records that pass each matcher, in their order. Each record is read once for every
    // field any matcher tests, and a value is decoded only when a test gets to read it.
    static QList<RecordList> filter(const RecordList& records,
                                    const QList<SmartGroupMatcher>& matchers);

    // A rule value read as a number: a number as it is, a text with the locale's number format
    // first and then with the point as decimal separator.
    static double ruleNumber(const QVariant& value, const QLocale& locale);

private:
    struct Test {
        qint64 fieldId = 0;
        SmartRuleOperators::Family family = SmartRuleOperators::Family::Untested;
        qint64 op = 0;
        QString text; // folded, for the text family
        double low = 0;
        double high = 0; // "between" only
        bool passes(const QVariant& value) const;
    };

    QList<Test> tests_;
    bool all_ = true;
};
