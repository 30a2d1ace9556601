/*
 * Writes a condition as a four-key map and rebuilds it from one; the value is stored as its SQL
 * text and read back as a literal.
 */
#include "SqlCondition.h"

QVariantMap SqlCondition::toMap() const
{
    return {{QStringLiteral("field"), field},
            {QStringLiteral("operator"), op},
            {QStringLiteral("value"), value.sqlText()},
            {QStringLiteral("logical"), logical}};
}

SqlCondition SqlCondition::fromMap(const QVariantMap& map)
{
    SqlCondition c;
    c.field = map.value(QStringLiteral("field")).toString();
    const QString op = map.value(QStringLiteral("operator")).toString();
    // An empty or missing operator or logical leaves the member's default in place, while field
    // and value are always overwritten.
    if (!op.isEmpty())
        c.op = op;
    c.value = SqlValue::literal(map.value(QStringLiteral("value")).toString());
    const QString logical = map.value(QStringLiteral("logical")).toString();
    if (!logical.isEmpty())
        c.logical = logical;
    return c;
}
