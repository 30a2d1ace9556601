#include "FontValue.h"

#include "FontCatalogue.h"
#include "ValueConversions.h"

#include <algorithm>
#include <cmath>

namespace {
constexpr double kSmallestSize = 8;
constexpr double kLargestSize = 40;

} // namespace

QString FontValue::storedText() const
{
    const double size = std::isfinite(pointSize) ? std::trunc(pointSize) : 0;
    return name + QLatin1Char(',') + QString::number(qint64(size));
}

std::optional<FontValue> FontValue::fromStoredText(const QString& text)
{
    // The name runs up to the first comma, leading white space skipped.
    qsizetype start = 0;
    while (start < text.size() && text.at(start).isSpace())
        ++start;
    const qsizetype comma = text.indexOf(QLatin1Char(','), start);
    const QString name = text.mid(start, comma < 0 ? -1 : comma - start);
    if (name.isEmpty())
        return std::nullopt;
    // No size reads as 0, which the clamp turns into the smallest size.
    const double size =
        comma < 0 ? 0 : ValueConversions::doubleNumberFromString(text.mid(comma + 1));
    return FontValue{name, std::clamp(size, kSmallestSize, kLargestSize)};
}

std::optional<QFont> FontValue::installedFont() const
{
    return FontCatalogue::system().font(*this);
}

FontValue FontValue::fromFont(const QFont& font)
{
    return FontValue{font.family(), font.pointSizeF()};
}
