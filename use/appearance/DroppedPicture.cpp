/*
 * Decides the size in points a dropped picture is kept at and rewrites only its resolution to
 * match: pointSize reads the size from the resolution, keptPointSize applies the rules, and
 * prepared stores the result as dots per meter.
 */
#include "DroppedPicture.h"

#include <algorithm>
#include <cmath>

namespace {
constexpr double kInchesPerMeter = 39.3700787;
constexpr double kLongestSide = 1600;
} // namespace

QSizeF DroppedPicture::pointSize(const QImage& image)
{
    const auto points = [](int pixels, int dotsPerMeter) {
        // With no resolution, one pixel counts as one point.
        return dotsPerMeter > 0 ? pixels * 72.0 * kInchesPerMeter / dotsPerMeter : double(pixels);
    };
    return {points(image.width(), image.dotsPerMeterX()),
            points(image.height(), image.dotsPerMeterY())};
}

QSizeF DroppedPicture::keptPointSize(const QSize& pixels, const QSizeF& points)
{
    QSizeF size = points;
    if (pixels.width() > points.width())
        size = QSizeF(pixels);
    if (pixels.width() > kLongestSide || pixels.height() > kLongestSide) {
        // For 3200 by 2000 pixels at 72 dpi the kept size starts at 3200 by 2000, and the factor
        // 1600/2000 = 0.8 gives 2560 by 1600 points.
        const double factor = kLongestSide / std::min(pixels.width(), pixels.height());
        size *= factor;
    }
    return size;
}

QImage DroppedPicture::prepared(const QImage& image)
{
    if (image.isNull())
        return image;
    const QSizeF kept = keptPointSize(image.size(), pointSize(image));
    QImage picture = image;
    // An empty size is skipped, as it would divide by zero.
    if (kept.width() > 0 && kept.height() > 0) {
        picture.setDotsPerMeterX(
            int(std::lround(image.width() * 72.0 * kInchesPerMeter / kept.width())));
        picture.setDotsPerMeterY(
            int(std::lround(image.height() * 72.0 * kInchesPerMeter / kept.height())));
    }
    return picture;
}
