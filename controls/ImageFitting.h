#pragma once

#include <QImage>
#include <QSizeF>

namespace ImageFitting {

// The size a picture of `pixels` takes to cover `size` with its aspect kept.
QSizeF fittedSize(const QSize& pixels, const QSizeF& size);

// The picture scaled to cover `size` with its aspect kept (aspect fill); a null picture comes
// back unchanged.
QImage fittedIn(const QImage& image, const QSizeF& size);

} // namespace ImageFitting
