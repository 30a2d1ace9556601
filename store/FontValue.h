#pragma once

#include <QFont>
#include <QString>

#include <optional>

// A font as the database keeps it: a name and a point size. It becomes a real font only when
// drawn, so a name that is not installed here survives every read, copy and sync unchanged.
struct FontValue {
    QString name;
    double pointSize = 0;

    bool operator==(const FontValue&) const = default;

    // The stored text "name,size" with the size truncated to a whole number.
    QString storedText() const;
    // Reads a stored text: nothing for the empty text and for a text that starts with the comma;
    // a missing size reads as 8; sizes are held within 8 to 40 points.
    static std::optional<FontValue> fromStoredText(const QString& text);

    // The installed font that draws this name at this size, or nothing when no family here
    // matches the name (FontCatalogue; a QGuiApplication must exist).
    std::optional<QFont> installedFont() const;
    static FontValue fromFont(const QFont& font);
};
