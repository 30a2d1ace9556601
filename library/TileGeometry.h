#pragma once

#include <QColor>
#include <QDateTime>
#include <QFont>
#include <QImage>
#include <QList>
#include <QLocale>
#include <QRectF>
#include <QSizeF>
#include <QString>
#include <QStringList>

#include <optional>

// The rules that place and draw a tile, as plain functions.
namespace TileGeometry {

// The size of a database tile for slider value v.
QSizeF databaseItemSize(double v);

// Where the icon goes on a canvas of `canvas` points, in bottom-up coordinates: its longer
// side is 60 % of the canvas' matching side, centred across, 5 points below the middle.
QRectF iconRect(const QSizeF& canvas, const QSizeF& icon);
// The same rectangle with y growing downwards, for drawing.
QRectF iconRectTopDown(const QSizeF& canvas, const QSizeF& icon);

// The selection frame behind a selected tile: a square one point taller than the contour
// view, centred across the tile, at the contour's top; the whole tile without contour.
QRectF selectionFrameRect(const QSizeF& tile, const std::optional<QRectF>& contour);
constexpr qreal kSelectionCornerRadius = 7;
constexpr qreal kSelectionLineWidth = 2;
QColor selectionColor(); // grey 188/255

// Keyboard navigation in a grid of `count` tiles; `selected` is the first selected index or
// -1. Left and right wrap around.
int leftRightSelection(int count, int selected, bool left);
// Up and down move to the nearest tile of the same column (same x), and stay put without one.
// `frames` holds every tile's frame in index order, y growing downwards.
int upDownSelection(const QList<QRectF>& frames, int selected, bool up);

// The date line: empty for a database never edited (-1), else the edit time with the locale's
// long date and short time.
QString dateLine(double editSeconds, const QLocale& locale = QLocale());

// The tile picture: the document shape, the background only where the shape is opaque, the
// edge, and the icon (none when `icon` is null) placed by iconRect().
QImage composeTilePicture(const QImage& canvas, const QImage& background, const QImage& edge,
                          const QImage& icon);

// The background a database tile draws for its look: the picture for mode 2 (the fallback
// when there is none), a 100 x 100 square of the colour for mode 1, else the fallback.
QImage databaseBackground(int mode, const QColor& color, const QImage& picture,
                          const QImage& fallback);

// Where the parts of a database tile of `item` size go (y downwards).
struct TileLayout {
    QRectF picture;    // the composed picture, a square
    QRectF name;       // the name line
    QRectF date;       // the date line
    QRectF disclosure; // the menu button shown while the pointer is over the tile
};
TileLayout databaseTileLayout(const QSizeF& item, qreal nameHeight, qreal dateHeight);

// A tile's name in at most `maxLines` lines of `width` in `font`: broken between words (or
// inside a word longer than a line), the last line elided only when the lines cannot hold it.
QStringList wrappedName(const QString& name, const QFont& font, qreal width, int maxLines);

} // namespace TileGeometry
