#pragma once

#include "FontCatalogue.h"
#include "FontValue.h"

#include <QStringList>

#include <optional>

// What the family, style and size pop-ups of one font show, and the font a choice in them
// stands for. Without widgets.
struct FontChoice {
    QString family;
    QStringList styles; // the family's member styles, in catalogue order
    int style = 0;
    QStringList sizes;
    int size = 0;

    // The pop-ups for a stored font: "Lucida Grande" 13 when there is none or its name is not
    // in the catalogue. A size without an item gets one, in order, so it stays selected.
    static FontChoice forStoredFont(const FontCatalogue& catalogue,
                                    const std::optional<FontValue>& font);
    // The pop-ups after the user chose a family: its first style, the size kept.
    FontChoice withFamily(const FontCatalogue& catalogue, const QString& newFamily) const;
    // The font the pop-ups stand for, as the database stores it.
    FontValue value(const FontCatalogue& catalogue) const;

    static QStringList standardSizes();
    static constexpr int kDefaultSize = 13;
};
