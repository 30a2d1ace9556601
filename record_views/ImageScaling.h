#pragma once

#include <QImage>
#include <QRectF>
#include <QString>

// The pair a picture field keeps: a thumbnail whose longer side is at most 640 pixels and, for
// a larger source in a field that keeps full resolution, a copy of at most 1000 pixels. The
// card form and the record table share these.
namespace ImageScaling {

constexpr int kThumbnailSide = 640;
constexpr int kFullSizeSide = 1000;

// The picture redrawn into a new ARGB picture of w x h pixels (truncated to whole pixels); the
// picture unchanged when no such picture can be made.
QImage imageRedrawnAtSize(const QImage& image, double width, double height);
// Reduced so that both sides fit `side`, aspect kept; the picture itself when it fits.
QImage imageFittedInSquare(const QImage& image, int side);
QImage thumbnailFromImage(const QImage& image);
// Null without `keepFullResolution` (a field optimised for mobile) and for a source of 640
// pixels or less; the source itself up to 1000 pixels; else reduced to 1000.
QImage fullSizeFromImage(const QImage& image, bool keepFullResolution);

// Read from a file: null pictures when the file holds none.
QImage thumbnailFromFile(const QString& path);
QImage fullSizeFromFile(const QString& path, bool keepFullResolution);

// Both from one reading of the file: the picture is read once for both.
struct PicturePair {
    QImage thumbnail;
    QImage fullSize;
    bool isNull() const { return thumbnail.isNull(); }
};
PicturePair picturePairFromImage(const QImage& image, bool keepFullResolution);
PicturePair picturePairFromFile(const QString& path, bool keepFullResolution);

QRectF rectScaledBy(const QRectF& rect, double factor);

} // namespace ImageScaling
