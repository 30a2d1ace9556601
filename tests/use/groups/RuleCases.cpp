/*
 * Builds field definitions and smart rules for the rule tests. everyType() gives one field of each
 * tested type. everyOperator() pairs each of those fields with each operator that
 * SmartRuleOperators offers for its type code, and fills in a value of the kind that operator
 * takes.
 */
#include "RuleCases.h"

#include "SmartRuleOperators.h"

#include <QTimeZone>

namespace rulecases {

FieldDefinition field(qint64 id, const QString& name, FieldType type, const QVariant& structure)
{
    FieldDefinition f;
    f.id = id;
    f.name = name;
    f.type = type;
    f.structure = structure;
    return f;
}

FieldDefinition field(qint64 id, FieldType type, const QVariant& structure)
{
    // For example, field(7, FieldType::Number) is named F7.
    return field(id, QStringLiteral("F%1").arg(id), type, structure);
}

FieldStructure everyType()
{
    return {
        field(1, FieldType::Main),      field(2, FieldType::SmallText),
        field(3, FieldType::LargeText), field(4, FieldType::Email),
        field(5, FieldType::Link),      field(6, FieldType::Phone),
        field(7, FieldType::Number),    field(8, FieldType::Calculation),
        field(9, FieldType::Date),      field(10, FieldType::Time),
        field(11, FieldType::DateTime), field(12, FieldType::Choose, QVariantList{"A", "B", "C"}),
        field(13, FieldType::Checkbox)};
}

SmartRule rule(qint64 fieldId, qint64 type, qint64 op, const QVariant& value)
{
    SmartRule r;
    r.fieldId = fieldId;
    r.fieldType = type;
    r.op = op;
    r.value = value;
    return r;
}

QList<SmartRule> everyOperator()
{
    const QDateTime first(QDate(2024, 3, 1), QTime(8, 30), QTimeZone::utc());
    const QDateTime second(QDate(2025, 1, 2), QTime(17, 45), QTimeZone::utc());
    using SmartRuleOperators::ValueKind;
    QList<SmartRule> rules;
    for (const FieldDefinition& f : everyType()) {
        for (const auto& op : SmartRuleOperators::operatorsForFieldType(fieldTypeCode(f.type))) {
            QVariant value;
            switch (op.value) {
            case ValueKind::Text:
                // Text values carry the field id and the operator index, so no two rules share a
                // text; for example, field 2's first operator gets v2-0.
                value = QStringLiteral("v%1-%2").arg(f.id).arg(op.index);
                break;
            case ValueKind::TwoTexts:
                // Every two-text operator gets this same fixed pair.
                value = QVariantList{QStringLiteral("1,5"), QStringLiteral("7")};
                break;
            case ValueKind::Date:
                value = first;
                break;
            case ValueKind::TwoDates:
                value = QVariantList{first, second};
                break;
            case ValueKind::Choice:
                value = qint64(op.index + 1); // "B" for Is, "C" for Is not
                break;
            // Operators that take no value keep an invalid QVariant.
            case ValueKind::None:
                break;
            }
            // The rule stores the numeric type code and the operator index, which the tests
            // compare after a round trip.
            rules.append(rule(f.id, fieldTypeCode(f.type), op.index, value));
        }
    }
    return rules;
}

} // namespace rulecases
