/*
 * Builds text for the option editors: a free default name for a new choose item, each token's
 * label, and the whole formula once its operand and operator pattern is complete.
 */
#include "OptionLists.h"

namespace OptionLists {

QString newItemText(const QStringList& items)
{
    // Starts at the item count plus one. With "Item 1" and "Item 2" it first tries "Item 3", then
    // climbs until a name is free.
    for (qsizetype n = items.size() + 1;; ++n) {
        const QString text = QStringLiteral("Item %1").arg(n);
        if (!items.contains(text))
            return text;
    }
}

QString tokenText(const CalculationToken& token, const NumberFields& numberFields)
{
    if (token.kind == CalculationToken::Operator)
        return QString(token.op);
    for (const auto& [id, label] : numberFields) {
        if (id == token.fieldId && !label.isEmpty())
            return label;
    }
    return QStringLiteral("Not Found");
}

bool isComplete(const Formula& formula)
{
    if (formula.size() < 3)
        return false;
    for (qsizetype i = 0; i < formula.size(); ++i) {
        // Even positions must be fields and odd ones operators, so [A, +, B] passes and [A, B, C]
        // fails at index 1.
        const bool operandExpected = i % 2 == 0;
        if ((formula.at(i).kind == CalculationToken::Field) != operandExpected)
            return false;
    }
    return formula.last().kind == CalculationToken::Field;
}

QString formulaText(const Formula& formula, const NumberFields& numberFields)
{
    if (!isComplete(formula))
        return QStringLiteral("Not yet defined.");
    QString text;
    for (const CalculationToken& token : formula)
        text += tokenText(token, numberFields) + QLatin1Char(' ');
    return text;
}

} // namespace OptionLists
