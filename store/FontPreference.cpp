/*
 * Converts a font preference to and from a map keyed `n` and `s`. Reading keeps each default
 * unless its entry is usable.
 */
#include "FontPreference.h"

#include <cmath>

QVariantMap FontPreference::toMap() const
{
    QVariant s = size;
    // A size of 14.0 goes out as the integer 14, while 14.5 stays a double.
    if (std::isfinite(size) && size == std::trunc(size))
        s = qint64(size);
    return {{QStringLiteral("n"), name}, {QStringLiteral("s"), s}};
}

FontPreference FontPreference::fromMap(const QVariantMap& map)
{
    FontPreference preference;
    const QString name = map.value(QStringLiteral("n")).toString();
    if (!name.isEmpty())
        preference.name = name;
    bool ok = false;
    const double size = map.value(QStringLiteral("s")).toDouble(&ok);
    if (ok && std::isfinite(size) && size > 0)
        preference.size = size;
    return preference;
}
