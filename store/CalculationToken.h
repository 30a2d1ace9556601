#pragma once

#include <QList>
#include <QString>
#include <QVariant>

// One token of a calculation formula: a number field or one of the operators + - * /.
struct CalculationToken {
    enum Kind { Field, Operator };
    Kind kind = Field;
    qint64 fieldId = 0; // N of a "TN" token
    QChar op;           // N of a "TO" token

    static CalculationToken field(qint64 id) { return {Field, id, {}}; }
    static CalculationToken oper(QChar symbol) { return {Operator, 0, symbol}; }

    QVariantMap toMap() const; // {T "TN"|"TO", N}
    static CalculationToken fromMap(const QVariantMap& map);
    // The formula held in a calculation field's structure value (a list of token maps).
    static QList<CalculationToken> listFromStructure(const QVariant& structure);
    static QVariantList toStructure(const QList<CalculationToken>& tokens);

    bool operator==(const CalculationToken& other) const = default;
};

using Formula = QList<CalculationToken>;
