#pragma once

#include "FieldDefinition.h"
#include "SmartRule.h"

#include <QList>
#include <QStringList>

#include <functional>

// How smart-group rules follow the fields they test: a rule whose field is gone or can no longer
// hold its value is dropped, a rule on a choice follows its item when the items are reordered,
// and a group never keeps an empty rule list. Pure functions; the group store writes the result.
namespace SmartRuleUpkeep {

// The default rule when no rule is left.
QList<SmartRule> neverEmpty(QList<SmartRule> rules);

// The rules that still fit their field. With `field`, only the rules on it are checked (the
// others are kept); without, each rule's field is looked up by ID (nullptr: gone).
QList<SmartRule> rulesThatFit(const QList<SmartRule>& rules, const FieldDefinition* field,
                              const std::function<const FieldDefinition*(qint64)>& fieldOfId);

// The rules after the items of the choose field `fieldId` went from `oldItems` to `newItems`: a
// chosen index follows its item's text and is dropped when the item is gone; never empty.
QList<SmartRule> rulesAfterItemsMoved(const QList<SmartRule>& rules, qint64 fieldId,
                                      const QStringList& oldItems, const QStringList& newItems);

} // namespace SmartRuleUpkeep
