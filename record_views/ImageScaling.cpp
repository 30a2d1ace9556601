#include "ImageScaling.h"

#include "Pictures.h"

#include <QImageReader>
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
    QImageReader reader(path);
    reader.setAutoTransform(true);
    const QSize raw = reader.size(); // before any turn; the fit into a square is the same
    const int side = keepFullResolution ? kFullSizeSide : kThumbnailSide;
    if (!raw.isValid() || std::max(raw.width(), raw.height()) <= side)
        return picturePairFromImage(reader.read(), keepFullResolution);
    // A large photo is decoded straight at the size kept (a JPEG then reads only part of
    // its data); the sizes are those the full-size picture would give.
    const double f = std::min(side / double(raw.width()), side / double(raw.height()));
    const QSize kept(std::max(1, int(f * raw.width())), std::max(1, int(f * raw.height())));
    reader.setScaledSize(kept);
    const QImage decoded = reader.read();
    if (decoded.isNull())
        return {};
    const QImage picture = decoded.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    PicturePair pair;
    const double t =
        std::min(kThumbnailSide / double(raw.width()), kThumbnailSide / double(raw.height()));
    const bool turned = picture.width() != kept.width();
    const double w = turned ? raw.height() : raw.width();
    const double h = turned ? raw.width() : raw.height();
    if (keepFullResolution) {
        pair.fullSize = picture;
        pair.thumbnail = imageRedrawnAtSize(picture, t * w, t * h);
    } else {
        pair.thumbnail = picture;
    }
    return pair;
}

QRectF rectScaledBy(const QRectF& rect, double factor)
{
    return {rect.x() * factor, rect.y() * factor, rect.width() * factor, rect.height() * factor};
}

} // namespace ImageScaling
