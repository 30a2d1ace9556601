#pragma once

#include <QImage>
#include <QSizeF>

// A picture dropped on the background well is shown at its pixel size when its resolution
// would make it smaller, and scaled so that its shorter side is 1600 points when a side has
// more than 1600 pixels. The pixels are kept; only the size in points changes.
namespace DroppedPicture {

// The picture's size in points from its resolution (72 dots per inch when it has none).
QSizeF pointSize(const QImage& image);
// The size in points it is kept at.
QSizeF keptPointSize(const QSize& pixels, const QSizeF& points);
// The same pixels, with the resolution that gives the kept size.
QImage prepared(const QImage& image);

} // namespace DroppedPicture
