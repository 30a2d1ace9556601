#pragma once

#include <QList>
#include <QVariant>
#include <QVariantMap>

// One rule of a smart group: field `i` compared by operator `m` of the family of type `y` with
// the value `f`.
struct SmartRule {
    qint64 fieldId = 0;   // `i`
    qint64 fieldType = 0; // `y`: the field's type when the rule was made; picks the comparison
    qint64 op = 0;        // `m`: index into the operator table of that type
    QVariant value;       // `f`: invalid when the rule has none (checkbox rules)

    // The main field "Contains" the empty text: a rule that matches no record.
    static SmartRule defaultRule();

    QVariantMap toMap() const;
    static SmartRule fromMap(const QVariantMap& map);

    // Whether the rule still fits its field: same type, and for a choose field a choice that
    // exists. `fieldStructure` is the field's `FS`.
    bool fitsField(qint64 currentFieldType, const QVariant& fieldStructure) const;

    bool operator==(const SmartRule& other) const;
};

// A number read from a rule or record value the way the rule tests read whole numbers: a
// number as it is (truncated), a text by its leading integer.
qint64 wholeNumberFromValue(const QVariant& value);
