/*
 * Builds literal SqlValues: numbers go through SqlLiteral, and text goes in single quotes with
 * each quote doubled, so it's becomes 'it''s'.
 */
#include "SqlValue.h"

#include "SqlLiteral.h"

SqlValue SqlValue::integer(qint64 value)
{
    return literal(SqlLiteral::integer(value));
}

SqlValue SqlValue::real(double value)
{
    return literal(SqlLiteral::real(value));
}

SqlValue SqlValue::quoted(const QString& text)
{
    QString doubled = text;
    doubled.replace(QLatin1Char('\''), QLatin1String("''"));
    return literal(QLatin1Char('\'') + doubled + QLatin1Char('\''));
}
