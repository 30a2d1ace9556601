#include "ControlLook.h"

#include <QApplication>
#include <QHash>
#include <QPainter>
#include <QPainterPath>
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
        {QStringLiteral("databaseIcon"), QStyle::SP_DriveHDIcon},
        {QStringLiteral("recordIcon"), QStyle::SP_FileIcon},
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

QPixmap namedPicture(const QString& name)
{
    // Few names, used for the life of the program: keep each once (GUI thread only).
    static QHash<QString, QPixmap> loaded;
    const auto it = loaded.constFind(name);
    if (it != loaded.constEnd())
        return *it;
    QPixmap pixmap(QStringLiteral(":/images/") + name + QStringLiteral(".png"));
    if (pixmap.isNull())
        pixmap = standardFallback(name);
    loaded.insert(name, pixmap);
    return pixmap;
}

} // namespace ControlLook
