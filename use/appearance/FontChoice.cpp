/*
 * Turns a stored font into the state of the family, style and size pop-ups and back: forStoredFont
 * fills them from the catalogue, withFamily swaps the family, and value reads the chosen member's
 * name and size back as a FontValue.
 */
#include "FontChoice.h"

#include <cmath>

namespace {

QStringList styleNames(const QList<FontCatalogue::Member>& members)
{
    QStringList names;
    for (const FontCatalogue::Member& member : members)
        names.append(member.style);
    return names;
}

} // namespace

QStringList FontChoice::standardSizes()
{
    return {QStringLiteral("8"),  QStringLiteral("9"),  QStringLiteral("10"), QStringLiteral("11"),
            QStringLiteral("12"), QStringLiteral("13"), QStringLiteral("14"), QStringLiteral("15"),
            QStringLiteral("16"), QStringLiteral("18"), QStringLiteral("20"), QStringLiteral("22")};
}

FontChoice FontChoice::forStoredFont(const FontCatalogue& catalogue,
                                     const std::optional<FontValue>& font)
{
    std::optional<FontCatalogue::Place> place;
    double pointSize = kDefaultSize;
    if (font)
        place = catalogue.find(font->name);
    // The stored size is used only when the name is found; an unknown name falls back to the
    // default family's first member at the default size.
    if (place)
        pointSize = font->pointSize;
    else
        place = FontCatalogue::Place{FontCatalogue::defaultFamily(), 0};

    FontChoice choice;
    choice.family = place->family;
    choice.styles = styleNames(catalogue.members(place->family));
    // A member index past the family's styles selects the first style.
    choice.style = place->member < choice.styles.size() ? place->member : 0;

    // Sizes are shown as whole numbers; one the list lacks is added where it belongs.
    const int whole = int(std::trunc(pointSize));
    choice.sizes = standardSizes();
    int at = 0;
    // E.g. 17.5 truncates to 17: the scan stops at 18 (index 9), so 17 is inserted there and
    // selected.
    while (at < choice.sizes.size() && choice.sizes.at(at).toInt() < whole)
        ++at;
    if (at == choice.sizes.size() || choice.sizes.at(at).toInt() != whole)
        choice.sizes.insert(at, QString::number(whole));
    choice.size = at;
    return choice;
}

FontChoice FontChoice::withFamily(const FontCatalogue& catalogue, const QString& newFamily) const
{
    FontChoice choice = *this;
    choice.family = newFamily;
    choice.styles = styleNames(catalogue.members(newFamily));
    choice.style = 0;
    return choice;
}

FontValue FontChoice::value(const FontCatalogue& catalogue) const
{
    const QList<FontCatalogue::Member> members = catalogue.members(family);
    // Out-of-range indexes fall back to the family name and to the default size.
    const QString name = style >= 0 && style < members.size() ? members.at(style).name : family;
    const double pointSize =
        size >= 0 && size < sizes.size() ? sizes.at(size).toDouble() : double(kDefaultSize);
    return FontValue{name, pointSize};
}
