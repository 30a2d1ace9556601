/*
 * Matches the font names a database stores against the installed families. The constructor fixes a
 * sorted family list that always contains the default family. members derives each family's stored
 * member names from its installed styles, and find reverses that naming. font turns a place into a
 * QFont and draws an uninstalled default family with the desktop's sans face.
 */
#include "FontCatalogue.h"

#include <QFontDatabase>
#include <QFontInfo>

#include <algorithm>

namespace {

QString compact(QString text)
{
    text.remove(QLatin1Char(' '));
    return text;
}

bool isRegularStyle(const QString& style)
{
    static const QStringList regular{QStringLiteral("Regular"), QStringLiteral("Book"),
                                     QStringLiteral("Normal"), QStringLiteral("Roman"),
                                     QStringLiteral("Plain")};
    return regular.contains(style, Qt::CaseInsensitive);
}

} // namespace

FontCatalogue::FontCatalogue(QStringList installedFamilies,
                             std::function<QStringList(const QString&)> stylesOf,
                             QString defaultSans)
    : families_(std::move(installedFamilies)), stylesOf_(std::move(stylesOf)),
      defaultSans_(std::move(defaultSans))
{
    // Only exact duplicates are removed; names that differ only in case both stay.
    families_.removeDuplicates();
    lucidaInstalled_ = families_.contains(defaultFamily(), Qt::CaseInsensitive);
    // The default family is added when no installed family matches it in any case, so it can
    // always be picked.
    if (!lucidaInstalled_)
        families_.append(defaultFamily());
    std::sort(families_.begin(), families_.end(), [](const QString& a, const QString& b) {
        return a.compare(b, Qt::CaseInsensitive) < 0;
    });
}

const FontCatalogue& FontCatalogue::system()
{
    thread_local const FontCatalogue catalogue = [] {
        // The general font may name an alias ("Sans Serif"); the family really drawn counts.
        const QString sans =
            QFontInfo(QFontDatabase::systemFont(QFontDatabase::GeneralFont)).family();
        return FontCatalogue(
            QFontDatabase::families(),
            [](const QString& family) { return QFontDatabase::styles(family); }, sans);
    }();
    return catalogue;
}

bool FontCatalogue::hasFamily(const QString& family) const
{
    return families_.contains(family, Qt::CaseInsensitive);
}

QString FontCatalogue::drawnFamily(const QString& family) const
{
    // Only an uninstalled default family is swapped; any other name passes through, installed or
    // not.
    if (!lucidaInstalled_ && family.compare(defaultFamily(), Qt::CaseInsensitive) == 0)
        return defaultSans_;
    return family;
}

QList<FontCatalogue::Member> FontCatalogue::members(const QString& family) const
{
    const auto found = std::find_if(families_.begin(), families_.end(), [&](const QString& f) {
        return f.compare(family, Qt::CaseInsensitive) == 0;
    });
    if (found == families_.end())
        return {};
    QStringList styles = stylesOf_ ? stylesOf_(drawnFamily(*found)) : QStringList();
    const auto regular = std::find_if(styles.begin(), styles.end(), isRegularStyle);
    if (regular != styles.end())
        std::rotate(styles.begin(), regular, regular + 1);
    if (styles.isEmpty())
        styles.append(QStringLiteral("Regular"));

    const QString base = compact(*found);
    QList<Member> members;
    for (qsizetype k = 0; k < styles.size(); ++k) {
        const QString& style = styles.at(k);
        // A regular first member is named by the compacted family alone. Every other member adds
        // "-" and its compacted style, so "Semi Bold" gives "FamilyName-SemiBold".
        const bool plain = k == 0 && isRegularStyle(style);
        members.append({plain ? base : base + QLatin1Char('-') + compact(style), style});
    }
    return members;
}

std::optional<FontCatalogue::Place> FontCatalogue::find(const QString& storedName) const
{
    const QString name = storedName.trimmed();
    if (name.isEmpty())
        return std::nullopt;
    if (hasFamily(name)) {
        const auto family = std::find_if(families_.begin(), families_.end(), [&](const QString& f) {
            return f.compare(name, Qt::CaseInsensitive) == 0;
        });
        // The match ignores case, but the place carries the catalogue's own spelling of the
        // family.
        return Place{*family, 0};
    }
    // "FamilyName-Style": the family part has no spaces; the style part may be missing.
    const qsizetype dash = name.lastIndexOf(QLatin1Char('-'));
    // A family qualifies when its compacted name equals the part before the last dash or the whole
    // name; its member names then decide the match.
    const QString base = dash < 0 ? name : name.left(dash);
    for (const QString& family : families_) {
        if (compact(family).compare(base, Qt::CaseInsensitive) != 0 &&
            compact(family).compare(name, Qt::CaseInsensitive) != 0)
            continue;
        const QList<Member> list = members(family);
        for (qsizetype k = 0; k < list.size(); ++k) {
            if (list.at(k).name.compare(name, Qt::CaseInsensitive) == 0)
                return Place{family, int(k)};
        }
    }
    return std::nullopt;
}

QFont FontCatalogue::font(const QString& family, int member, double pointSize) const
{
    const QList<Member> list = members(family);
    // An out-of-range member sets no style name, and a size of zero or less becomes 8 points.
    const QString style = member >= 0 && member < list.size() ? list.at(member).style : QString();
    QFont font(drawnFamily(family));
    if (!style.isEmpty())
        font.setStyleName(style);
    font.setPointSizeF(pointSize > 0 ? pointSize : 8);
    return font;
}

std::optional<QFont> FontCatalogue::font(const FontValue& value) const
{
    const std::optional<Place> place = find(value.name);
    if (!place)
        return std::nullopt;
    return font(place->family, place->member, value.pointSize);
}
