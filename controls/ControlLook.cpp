#include "ControlLook.h"

#include <QApplication>
#include <QFile>
#include <QHash>
#include <QImageReader>
#include <QMutex>
#include <QPainter>
#include <QPainterPath>
#include <QPen>
#include <QStyle>

namespace ControlLook {

QColor halfAlpha(const QColor& color)
{
    QColor c = color.isValid() ? color : QColor(Qt::black);
    c.setAlphaF(0.5f);
    return c;
}

QPointF textShadowOffset()
{
    return {2, 2};
}

QFont systemFont(qreal size)
{
    QFont font = QApplication::font();
    font.setPixelSize(qMax(1, qRound(size)));
    return font;
}

void strokeEdge(QPainter& painter, const QRectF& rect, const QColor& color)
{
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(color, 1));
    painter.setBrush(Qt::NoBrush);
    painter.drawRoundedRect(rect, 1, 1);
    painter.restore();
}

void drawFocusRing(QPainter& painter, const QRectF& rect, const QColor& highlight)
{
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(highlight, 2));
    painter.setBrush(Qt::NoBrush);
    painter.drawRoundedRect(rect.adjusted(1, 1, -1, -1), 2, 2);
    painter.restore();
}

QRectF fromBottomUp(const QRectF& rect, qreal height)
{
    return {rect.x(), height - rect.y() - rect.height(), rect.width(), rect.height()};
}

namespace {

QPixmap standardFallback(const QString& name)
{
    static const QHash<QString, QStyle::StandardPixmap> fallbacks{
        {QStringLiteral("arrowUp"), QStyle::SP_ArrowUp},
        {QStringLiteral("arrowDown"), QStyle::SP_ArrowDown},
        {QStringLiteral("Sync"), QStyle::SP_BrowserReload},
        {QStringLiteral("SyncPressed"), QStyle::SP_BrowserReload},
        {QStringLiteral("SyncDimmed"), QStyle::SP_BrowserReload},
    };
    const auto it = fallbacks.constFind(name);
    if (it == fallbacks.constEnd() || !QApplication::style())
        return {};
    QPixmap pixmap = QApplication::style()->standardIcon(*it).pixmap(32, 32);
    if (name == QLatin1String("SyncDimmed")) {
        QPixmap dimmed(pixmap.size());
        dimmed.fill(Qt::transparent);
        QPainter p(&dimmed);
        p.setOpacity(0.4);
        p.drawPixmap(0, 0, pixmap);
        return dimmed;
    }
    return pixmap;
}

} // namespace

QImage namedImage(const QString& name)
{
    // Few names, used for the life of the program: each is read once.
    static QMutex mutex;
    static QHash<QString, QImage> loaded;
    const QMutexLocker lock(&mutex);
    const auto it = loaded.constFind(name);
    if (it != loaded.constEnd())
        return *it;
    // Read as the PNG it is: left to find the format, Qt would load and ask every image plugin
    // it has while the first window paints.
    // Not every name has a picture: one that is missing is no image, and no warning.
    QFile file(QStringLiteral(":/images/") + name + QStringLiteral(".png"));
    QImage image;
    if (file.open(QIODevice::ReadOnly)) {
        QImageReader reader(&file, "png");
        reader.setAutoDetectImageFormat(false);
        image = reader.read();
    }
    loaded.insert(name, image);
    return image;
}

QPixmap namedPicture(const QString& name)
{
    static QHash<QString, QPixmap> loaded; // GUI thread only, as pixmaps are
    const auto it = loaded.constFind(name);
    if (it != loaded.constEnd())
        return *it;
    const QImage image = namedImage(name);
    const QPixmap pixmap = image.isNull() ? standardFallback(name) : QPixmap::fromImage(image);
    loaded.insert(name, pixmap);
    return pixmap;
}

} // namespace ControlLook
