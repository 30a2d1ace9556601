#pragma once

#include "SqlValue.h"

#include <QList>
#include <QVariantMap>

// One condition of a generated WHERE clause, joined to the one before it by `logical`.
struct SqlCondition {
    QString field;                    // column name, possibly back-quoted
    QString op = QStringLiteral("="); // "operator"
    SqlValue value;
    QString logical = QStringLiteral("AND");

    SqlCondition() = default;
    SqlCondition(QString f, QString o, SqlValue v, QString l = QStringLiteral("AND"))
        : field(std::move(f)), op(std::move(o)), value(std::move(v)), logical(std::move(l))
    {
    }

    // {field, operator, value, logical}; the map's value is a literal text.
    QVariantMap toMap() const;
    static SqlCondition fromMap(const QVariantMap& map);
};

using SqlConditions = QList<SqlCondition>;
