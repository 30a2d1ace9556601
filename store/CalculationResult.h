#pragma once

#include <QString>
#include <QVariant>

// A calculation result as shown: the sign apart from the magnitude.
struct CalculationText {
    QString sign;      // "-", "+" or ""
    QString magnitude; // in the locale's number format; "…" when too long to show
    QString shown() const { return sign + magnitude; }
    bool operator==(const CalculationText&) const = default;
};

// Formats a stored calculation result (a text or a number) for display: at most six decimals
// and 15 significant digits; a result with 15 or more integer digits shows "…" without a sign.
// Text that is no number reads as 0. The card form, the record table and the sync's record
// pop-over share it.
CalculationText formatCalculationResult(const QVariant& value);
