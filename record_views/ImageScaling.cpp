#include "ImageScaling.h"

#include "Pictures.h"

#include <QPainter>

#include <algorithm>

namespace ImageScaling {

QImage imageRedrawnAtSize(const QImage& image, double width, double height)
{
    const int w = int(width);
    const int h = int(height);
    if (image.isNull() || w <= 0 || h <= 0)
        return image;
    // A smooth scale in one step; drawing through QPainter would give the same pixels slower.
    QImage result = image.convertToFormat(QImage::Format_ARGB32_Premultiplied)
                        .scaled(w, h, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    return result.isNull() ? image : result;
}

QImage imageFittedInSquare(const QImage& image, int side)
{
    const double w = image.width();
    const double h = image.height();
    if (w <= 0 || h <= 0)
        return image;
    const double f = std::min(side / w, side / h);
    if (f < 1)
        return imageRedrawnAtSize(image, f * w, f * h);
    return image;
}

QImage thumbnailFromImage(const QImage& image)
{
    return imageFittedInSquare(image, kThumbnailSide);
}

QImage fullSizeFromImage(const QImage& image, bool keepFullResolution)
{
    if (!keepFullResolution || image.isNull())
        return {};
    if (std::max(image.width(), image.height()) > kThumbnailSide)
        return imageFittedInSquare(image, kFullSizeSide);
    return {};
}

QImage thumbnailFromFile(const QString& path)
{
    return thumbnailFromImage(Pictures::decodeFile(path));
}

QImage fullSizeFromFile(const QString& path, bool keepFullResolution)
{
    return fullSizeFromImage(Pictures::decodeFile(path), keepFullResolution);
}

PicturePair picturePairFromImage(const QImage& image, bool keepFullResolution)
{
    if (image.isNull())
        return {};
    // The full-size copy first: the thumbnail is then made from at most 1000 pixels, which
    // is much quicker for a large photo and gives the same size.
    // (The thumbnail's size is still worked out from the source, so it is the size
    // thumbnailFromImage() gives.)
    PicturePair pair;
    pair.fullSize = fullSizeFromImage(image, keepFullResolution);
    const double w = image.width();
    const double h = image.height();
    const double f = std::min(kThumbnailSide / w, kThumbnailSide / h);
    if (f >= 1)
        pair.thumbnail = image;
    else
        pair.thumbnail =
            imageRedrawnAtSize(pair.fullSize.isNull() ? image : pair.fullSize, f * w, f * h);
    return pair;
}

PicturePair picturePairFromFile(const QString& path, bool keepFullResolution)
{
    return picturePairFromImage(Pictures::decodeFile(path), keepFullResolution);
}

QRectF rectScaledBy(const QRectF& rect, double factor)
{
    return {rect.x() * factor, rect.y() * factor, rect.width() * factor, rect.height() * factor};
}

} // namespace ImageScaling
