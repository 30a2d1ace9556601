#pragma once

#include "CalculationToken.h"

#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>

// Edits of the item list of a choose field and of the token list of a formula, without widgets.
namespace OptionLists {

// Moves the row `from` to be dropped above `dropRow` (as a list drop does: a row below the
// source counts before the source is taken out). False when either index is outside the list.
template <typename T> bool moveRow(QList<T>& list, int from, int dropRow)
{
    if (from < 0 || from >= list.size() || dropRow < 0 || dropRow > list.size())
        return false;
    const T item = list.takeAt(from);
    const int to = from < dropRow ? dropRow - 1 : dropRow;
    if (to < list.size())
        list.insert(to, item);
    else
        list.append(item);
    return true;
}

// The first "Item N" from the item count plus one that no item has yet.
QString newItemText(const QStringList& items);

using NumberFields = QList<QPair<qint64, QString>>;

// The label a token shows: its number field's, "Not Found" when that field is gone, or the
// operator.
QString tokenText(const CalculationToken& token, const NumberFields& numberFields);
// operand, operator, operand, … ending with an operand.
bool isComplete(const Formula& formula);
// The formula in words, each token followed by a blank, or "Not yet defined.".
QString formulaText(const Formula& formula, const NumberFields& numberFields);

} // namespace OptionLists
