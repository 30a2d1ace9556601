#pragma once

#include <QRect>
#include <QRectF>
#include <QSize>
#include <QString>
#include <QVariantMap>

#include <optional>

// Saved state of a database window, stored in the "DBsWindowInfo" list.
// `frame` leaves out the 54-point toolbar band: the window's rectangle with its bottom edge
// raised by 54, so that the top edge stays where it was.
struct DBWindowInfo {
    QString name;    // "n": bundle folder name with its extension
    QRectF frame;    // "f": stored as rectangle text "{{x, y}, {w, h}}"
    int section = 0; // "s": 1 when the Define Fields section is shown, else 0

    static constexpr int kToolbarBand = 54;
    static constexpr int kMinimumWidth = 915;
    static constexpr int kMinimumHeight = 521;

    QVariantMap toMap() const;
    static DBWindowInfo fromMap(const QVariantMap& map);

    // Window geometry (top-left origin, toolbar included) -> stored frame, and back.
    static QRectF savedFrameFromWindow(const QRect& window);
    // The window geometry to apply, or nullopt when the stored frame is too small to use.
    static std::optional<QRect> windowFrameFromSaved(const QRectF& saved);
    // The least size of a window (toolbar included) whose frame is kept: smaller than that its
    // place and size would be forgotten. Never more than `room`, the screen's room for it.
    static QSize smallestWindow(const QSize& room);
};

// The rectangle text form "{{x, y}, {w, h}}"; nullopt when the text is no rectangle.
QString rectToString(const QRectF& rect);
std::optional<QRectF> rectFromString(const QString& text);
