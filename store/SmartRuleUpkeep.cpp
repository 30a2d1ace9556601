#include "SmartRuleUpkeep.h"

#include "FieldType.h"

namespace SmartRuleUpkeep {

QList<SmartRule> neverEmpty(QList<SmartRule> rules)
{
    if (rules.isEmpty())
        rules.append(SmartRule::defaultRule());
    return rules;
}

QList<SmartRule> rulesThatFit(const QList<SmartRule>& rules, const FieldDefinition* field,
                              const std::function<const FieldDefinition*(qint64)>& fieldOfId)
{
    QList<SmartRule> kept;
    for (const SmartRule& rule : rules) {
        const FieldDefinition* against = field;
        if (!against)
            against = fieldOfId(rule.fieldId);
        else if (rule.fieldId != field->id) {
            kept.append(rule);
            continue;
        }
        if (against && rule.fitsField(fieldTypeCode(against->type), against->structure))
            kept.append(rule);
    }
    return kept;
}

QList<SmartRule> rulesAfterItemsMoved(const QList<SmartRule>& rules, qint64 fieldId,
                                      const QStringList& oldItems, const QStringList& newItems)
{
    QList<SmartRule> moved;
    for (SmartRule rule : rules) {
        const qint64 choice = wholeNumberFromValue(rule.value);
        if (rule.fieldId != fieldId || choice < 0) {
            moved.append(rule);
            continue;
        }
        // A choice past the old items has no text to follow: it stays while it names an item
        // and goes otherwise, as record values do.
        const qint64 to = choice < oldItems.size()   ? newItems.indexOf(oldItems.at(choice))
                          : choice < newItems.size() ? choice
                                                     : -1;
        if (to < 0)
            continue;
        // The index keeps the form it was stored in: a number stays a number.
        if (to != choice) {
            rule.value = rule.value.typeId() == QMetaType::QString ? QVariant(QString::number(to))
                                                                   : QVariant(to);
        }
        moved.append(rule);
    }
    return neverEmpty(moved);
}

} // namespace SmartRuleUpkeep
