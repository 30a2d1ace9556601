#pragma once

#include "FontValue.h"

#include <QFont>
#include <QList>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

// The font families a stored font name can be drawn with here. A database names its fonts the
// way its maker's system does: a family ("Georgia") or one member of a family in the compact
// form "FamilyName-Style" ("LucidaGrande-Bold"). "Lucida Grande", the program's own default
// family, is offered even where it is not installed and is drawn in the desktop's default sans
// face. The catalogue only reads names: it never changes what a database stores.
class FontCatalogue {
public:
    struct Member {
        QString name;  // the name a database stores for this member
        QString style; // the installed style drawn for it ("Bold")
    };
    struct Place {
        QString family;
        int member = 0;
        bool operator==(const Place&) const = default;
    };

    // `stylesOf` answers the installed styles of an installed family; `defaultSans` is the
    // installed family that stands in for "Lucida Grande" when it is not installed.
    FontCatalogue(QStringList installedFamilies,
                  std::function<QStringList(const QString&)> stylesOf, QString defaultSans);

    // The fonts of this system (asks the font database: a QGuiApplication must exist). Built
    // once per thread and kept: the installed fonts do not change while the program runs.
    static const FontCatalogue& system();
    static QString defaultFamily() { return QStringLiteral("Lucida Grande"); }

    // Every family, sorted without regard to case, "Lucida Grande" among them.
    const QStringList& families() const { return families_; }
    bool hasFamily(const QString& family) const;
    // The members of a family, the regular one first; none for an unknown family.
    QList<Member> members(const QString& family) const;

    // Where a stored name belongs: a family name gives its first member, a member's name that
    // member. Nothing when no family here matches.
    std::optional<Place> find(const QString& storedName) const;
    // The installed font that draws a stored font, at its size; nothing when its name is not
    // in the catalogue.
    std::optional<QFont> font(const FontValue& value) const;
    // The font a member draws with.
    QFont font(const QString& family, int member, double pointSize) const;

private:
    // The installed family that draws `family`.
    QString drawnFamily(const QString& family) const;

    QStringList families_;
    std::function<QStringList(const QString&)> stylesOf_;
    QString defaultSans_;
    bool lucidaInstalled_ = false;
};
