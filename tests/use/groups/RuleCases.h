#pragma once

#include "FieldDefinition.h"
#include "SmartRule.h"

#include <QDateTime>

// Rules of every operator of every tested field type, for the round trips of the rule rows.
namespace rulecases {

FieldDefinition field(qint64 id, const QString& name, FieldType type,
                      const QVariant& structure = {});
// Named "F<id>".
FieldDefinition field(qint64 id, FieldType type, const QVariant& structure = {});
// One field of every tested type, IDs 1 to 13; field 12 is a choose field of "A", "B", "C".
FieldStructure everyType();
SmartRule rule(qint64 fieldId, qint64 type, qint64 op, const QVariant& value = {});
// Every operator of every field of everyType() with a value of its kind.
QList<SmartRule> everyOperator();

} // namespace rulecases
