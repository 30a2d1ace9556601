/*
 * Converts calculation tokens to and from QVariantMap form, and whole formulas to and from variant
 * lists. A field token keeps its ID under kN and an operator keeps its one-character symbol there,
 * with kT telling the two apart.
 */
#include "CalculationToken.h"

namespace {
const QString kT = QStringLiteral("T");
const QString kN = QStringLiteral("N");
const QString kTN = QStringLiteral("TN");
const QString kTO = QStringLiteral("TO");
} // namespace

QVariantMap CalculationToken::toMap() const
{
    if (kind == Field)
        return {{kT, kTN}, {kN, fieldId}};
    return {{kT, kTO}, {kN, QString(op)}};
}

CalculationToken CalculationToken::fromMap(const QVariantMap& map)
{
    // Any kT other than kTN, including a missing one, reads as an operator token.
    if (map.value(kT).toString() == kTN)
        return field(map.value(kN).toLongLong());
    const QString symbol = map.value(kN).toString();
    // An empty symbol gives an operator holding a null QChar.
    return oper(symbol.isEmpty() ? QChar() : symbol.at(0));
}

QList<CalculationToken> CalculationToken::listFromStructure(const QVariant& structure)
{
    QList<CalculationToken> tokens;
    // A structure that is not a list yields an empty formula.
    for (const QVariant& item : structure.toList())
        tokens.append(fromMap(item.toMap()));
    return tokens;
}

QVariantList CalculationToken::toStructure(const QList<CalculationToken>& tokens)
{
    QVariantList list;
    for (const CalculationToken& t : tokens)
        list.append(t.toMap());
    return list;
}
