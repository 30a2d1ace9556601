/*
 * Scales a picture to cover a target size while keeping its aspect, cropping nothing itself.
 */
#include "ImageFitting.h"

#include <algorithm>

namespace ImageFitting {

QSizeF fittedSize(const QSize& pixels, const QSizeF& size)
{
    // An empty pixel size would divide by zero below.
    if (pixels.isEmpty())
        return {};
    // The larger factor makes both sides reach the target: 100x50 into 200x200 gives factors 2 and
    // 4, so 400x200.
    const qreal factor = std::max(size.width() / pixels.width(), size.height() / pixels.height());
    return {pixels.width() * factor, pixels.height() * factor};
}

QImage fittedIn(const QImage& image, const QSizeF& size)
{
    if (image.isNull())
        return image;
    const QSize target = fittedSize(image.size(), size).toSize();
    if (target.isEmpty())
        return image;
    return image.scaled(target, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
}

} // namespace ImageFitting
