#pragma once

#include <QColor>
#include <QString>

// The stored form of a colour: "red,green,blue", each component times 255 truncated to a whole
// number.
namespace ColorText {

QString fromColor(const QColor& color);

// Reads "r,g,b" in sequence; each number is divided by 255, and every component from the first
// one that cannot be read takes `fallback`'s. Alpha is always 1.
QColor toColor(const QString& text, const QColor& fallback);

} // namespace ColorText
