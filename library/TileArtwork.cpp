/*
 * Supplies the named tile pictures: the application's own picture when it has one, else one drawn
 * here on a transparent 128-point square at twice the pixels. Each result is cached by name behind
 * a mutex, so each name is resolved once and callers on different threads share the cache.
 */
#include "TileArtwork.h"

#include "ControlLook.h"

#include <QHash>
#include <QLinearGradient>
#include <QMutex>
#include <QPainter>
#include <QPainterPath>

namespace TileArtwork {

namespace {
constexpr int kSide = 128;  // points
constexpr qreal kScale = 2; // drawn at twice the points for sharp tiles on dense screens

QImage blank()
{
    QImage image(int(kSide * kScale), int(kSide * kScale), QImage::Format_ARGB32_Premultiplied);
    // At ratio 2 the 256-pixel image measures 128 points, so every drawing below uses point
    // coordinates.
    image.setDevicePixelRatio(kScale);
    image.fill(Qt::transparent);
    return image;
}

// A portrait page with a folded top-right corner.
QPainterPath documentShape()
{
    const qreal left = 18, top = 6, right = 110, bottom = 122, fold = 22;
    QPainterPath path;
    path.moveTo(left + 3, top);
    // The fold cuts a 22-point diagonal off the top-right corner, from (88, 6) to (110, 28), and
    // the fold triangle in drawDocument matches it; the other corners are rounded by 3 points.
    path.lineTo(right - fold, top);
    path.lineTo(right, top + fold);
    path.lineTo(right, bottom - 3);
    path.quadTo(right, bottom, right - 3, bottom);
    path.lineTo(left + 3, bottom);
    path.quadTo(left, bottom, left, bottom - 3);
    path.lineTo(left, top + 3);
    path.quadTo(left, top, left + 3, top);
    path.closeSubpath();
    return path;
}

QImage drawDocument(bool edge)
{
    QImage image = blank();
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    // The edge picture is an outline with a grey fold and no fill; the plain one is the white
    // shape alone, which composeTilePicture uses as the canvas.
    if (edge) {
        p.setPen(QPen(QColor(150, 150, 150), 1.2));
        p.setBrush(Qt::NoBrush);
        p.drawPath(documentShape());
        QPainterPath fold;
        fold.moveTo(88, 6);
        fold.lineTo(88, 28);
        fold.lineTo(110, 28);
        fold.closeSubpath();
        p.setBrush(QColor(235, 235, 235));
        p.drawPath(fold);
    } else {
        p.setPen(Qt::NoPen);
        p.setBrush(Qt::white);
        p.drawPath(documentShape());
    }
    return image;
}

QImage drawStandardBackground()
{
    QImage image = blank();
    QPainter p(&image);
    QLinearGradient gradient(0, 0, 0, kSide);
    gradient.setColorAt(0, QColor(250, 251, 253));
    gradient.setColorAt(1, QColor(226, 233, 242));
    p.fillRect(QRectF(0, 0, kSide, kSide), gradient);
    return image;
}

// A stack of three discs: the usual sign for a database.
QImage drawDatabaseIcon()
{
    QImage image = blank();
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    const QColor body(58, 112, 186);
    const QColor rim(120, 170, 230);
    const qreal left = 24, width = 80, discHeight = 24;
    // Drawn from the lowest disc upwards so that each disc's rim covers the body of the one below
    // it; the tops are 26 points apart, starting at 28.
    for (int i = 2; i >= 0; --i) {
        const qreal top = 28 + i * 26;
        p.setPen(Qt::NoPen);
        p.setBrush(body);
        p.drawRect(QRectF(left, top + discHeight / 2, width, 26));
        p.drawEllipse(QRectF(left, top + 26, width, discHeight));
        p.setBrush(rim);
        p.drawEllipse(QRectF(left, top, width, discHeight));
    }
    return image;
}
} // namespace

QImage named(const QString& name)
{
    static QMutex mutex;
    static QHash<QString, QImage> cache;
    QMutexLocker lock(&mutex);
    auto it = cache.constFind(name);
    if (it != cache.constEnd())
        return *it;
    QImage image = ControlLook::namedPicture(name).toImage();
    if (image.isNull()) {
        if (name == QLatin1String("documentIconWhiteNoEdge"))
            image = drawDocument(false);
        else if (name == QLatin1String("documentIconWhiteEdge"))
            image = drawDocument(true);
        else if (name == QLatin1String("databaseIconWhiteNoEdge"))
            image = drawStandardBackground();
        else if (name == QLatin1String("databaseIcon"))
            image = drawDatabaseIcon();
    }
    // Null results are cached too, so a name without a resource or a drawing is not looked up
    // again.
    cache.insert(name, image);
    return image;
}

} // namespace TileArtwork
