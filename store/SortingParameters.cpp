/*
 * Writes the sorting under keys f and t and reads it back, giving nothing when either key is
 * missing; both values go through wholeNumberFromValue.
 */
#include "SortingParameters.h"

#include "SmartRule.h"

#include <optional>

QVariantMap SortingParameters::toMap() const
{
    return {{QStringLiteral("f"), fieldId}, {QStringLiteral("t"), order}};
}

std::optional<SortingParameters> SortingParameters::fromMap(const QVariantMap& map)
{
    const QVariant f = map.value(QStringLiteral("f"));
    const QVariant t = map.value(QStringLiteral("t"));
    if (!f.isValid() || !t.isValid())
        return std::nullopt;
    return SortingParameters{wholeNumberFromValue(f), wholeNumberFromValue(t)};
}
