/*
 * Geometry and small drawing helpers that the library's tile grids share; none of them keeps
 * state. composeTilePicture stacks the named artwork and places the icon with iconRectTopDown, and
 * databaseTileLayout divides an item between picture, name, date and menu button.
 */
#include "TileGeometry.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QRegularExpression>
#include <QTextLayout>

#include <algorithm>

namespace TileGeometry {

QSizeF databaseItemSize(double v)
{
    // E.g. v = 100 gives a 291 by 261 item.
    return QSizeF(v * 291 / 100, v * 261 / 100);
}

QRectF iconRect(const QSizeF& canvas, const QSizeF& icon)
{
    const qreal w = canvas.width();
    const qreal h = canvas.height();
    if (icon.width() <= 0 || icon.height() <= 0)
        return QRectF();
    qreal width = 0;
    qreal height = 0;
    // The icon's longer side takes 60% of the canvas's matching side, keeping the aspect ratio,
    // and a square icon takes the width branch. E.g. a 200 by 100 icon in a 128 canvas becomes
    // 76.8 by 38.4 at (25.6, 39.8).
    if (icon.height() > icon.width()) {
        height = 0.6 * h;
        width = height * icon.width() / icon.height();
    } else {
        width = 0.6 * w;
        height = width * icon.height() / icon.width();
    }
    return QRectF((w - width) / 2, (h - height - 10) / 2, width, height);
}

QRectF iconRectTopDown(const QSizeF& canvas, const QSizeF& icon)
{
    const QRectF r = iconRect(canvas, icon);
    // Mirrors the rectangle vertically in the canvas: the example above gets y = 128 - 39.8 - 38.4
    // = 49.8.
    return QRectF(r.x(), canvas.height() - r.y() - r.height(), r.width(), r.height());
}

QRectF selectionFrameRect(const QSizeF& tile, const std::optional<QRectF>& contour)
{
    // Without a contour the frame is the whole tile, one point down; with one it is a square one
    // point taller than the contour, centred but never left of 0.
    if (!contour)
        return QRectF(QPointF(0, 1), tile);
    const qreal side = contour->height() + 1;
    return QRectF(std::max<qreal>(0, (tile.width() - side) / 2), contour->y(), side, side);
}

QColor selectionColor()
{
    return QColor(188, 188, 188);
}

int leftRightSelection(int count, int selected, bool left)
{
    if (count <= 0)
        return -1;
    // An out-of-range selection starts from the last tile going left and from the first going
    // right; otherwise moves wrap around, e.g. right from 4 of 5 goes to 0.
    if (selected < 0 || selected >= count)
        return left ? count - 1 : 0;
    if (left)
        return selected == 0 ? count - 1 : selected - 1;
    return selected == count - 1 ? 0 : selected + 1;
}

int upDownSelection(const QList<QRectF>& frames, int selected, bool up)
{
    const int count = int(frames.size());
    if (count <= 0)
        return -1;
    if (selected < 0 || selected >= count)
        return up ? count - 1 : 0;
    const QRectF from = frames[selected];
    int best = -1;
    for (int i = 0; i < count; ++i) {
        const QRectF& f = frames[i];
        // Only frames at exactly the same x count; the nearest one above or below wins, and with
        // none the selection stays where it is.
        if (f.x() != from.x())
            continue;
        if (up && f.y() < from.y() && (best < 0 || f.y() > frames[best].y()))
            best = i;
        if (!up && f.y() > from.y() && (best < 0 || f.y() < frames[best].y()))
            best = i;
    }
    return best < 0 ? selected : best;
}

namespace {
// The long date without its weekday: "December 12, 2026" rather than "Saturday, December 12,
// 2026".
QString longDateFormat(const QLocale& locale)
{
    QString format = locale.dateFormat(QLocale::LongFormat);
    // A weekday is removed with its spaces, commas and dots only at the start or the end; one in
    // the middle stays.
    static const QRegularExpression weekday(QStringLiteral("^\\s*dddd[\\s,.]*|[\\s,.]*dddd\\s*$"));
    format.remove(weekday);
    return format.trimmed();
}
} // namespace

QString dateLine(double editSeconds, const QLocale& locale)
{
    // -1 means there is no edit date; the cast truncates toward zero, so -1.5 counts as well.
    if (qint64(editSeconds) == -1)
        return QString();
    const QDateTime when = QDateTime::fromMSecsSinceEpoch(qint64(editSeconds * 1000));
    // Hours and minutes: some locales' short form carries seconds.
    static const QRegularExpression seconds(QStringLiteral("[:.]ss"));
    // E.g. "HH:mm:ss" becomes "HH:mm".
    const QString timeFormat = locale.timeFormat(QLocale::ShortFormat).remove(seconds);
    return locale.toString(when.date(), longDateFormat(locale)) + QStringLiteral(", ") +
           locale.toString(when.time(), timeFormat);
}

QImage composeTilePicture(const QImage& canvas, const QImage& background, const QImage& edge,
                          const QImage& icon)
{
    QImage result(canvas.size(), QImage::Format_ARGB32_Premultiplied);
    result.setDevicePixelRatio(canvas.devicePixelRatio());
    result.fill(Qt::transparent);
    const QSizeF size = canvas.deviceIndependentSize();
    const QRectF full(QPointF(0, 0), size);
    QPainter p(&result);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    p.drawImage(full, canvas);
    if (!background.isNull()) {
        // SourceAtop paints the background only where the canvas is opaque, so it takes the
        // document's shape; the mode is set back before the edge and icon are drawn.
        p.setCompositionMode(QPainter::CompositionMode_SourceAtop);
        p.drawImage(full, background);
        p.setCompositionMode(QPainter::CompositionMode_SourceOver);
    }
    if (!edge.isNull())
        p.drawImage(full, edge);
    if (!icon.isNull())
        p.drawImage(iconRectTopDown(size, icon.deviceIndependentSize()), icon);
    p.end();
    return result;
}

QImage databaseBackground(int mode, const QColor& color, const QImage& picture,
                          const QImage& fallback)
{
    // Mode 2 uses the picture unless it is null, mode 1 a 100-pixel square of the colour, and any
    // other mode the fallback.
    if (mode == 2)
        return picture.isNull() ? fallback : picture;
    if (mode == 1) {
        QImage square(100, 100, QImage::Format_ARGB32_Premultiplied);
        square.fill(color);
        return square;
    }
    return fallback;
}

TileLayout databaseTileLayout(const QSizeF& item, qreal nameHeight, qreal dateHeight)
{
    constexpr qreal margin = 4;
    TileLayout layout;
    const qreal textBlock = nameHeight + dateHeight + margin;
    // The picture is the largest square that the width and the height left over after the text
    // allow. E.g. a 291 by 261 item with text 17 and 15 high gives min(283, 261 - 36 - 8) = 217,
    // placed at (37, 4), so the name starts at 225.
    const qreal side = std::max<qreal>(
        0, std::min(item.width() - 2 * margin, item.height() - textBlock - 2 * margin));
    layout.picture = QRectF((item.width() - side) / 2, margin, side, side);
    const qreal nameTop = layout.picture.bottom() + margin;
    layout.name = QRectF(margin, nameTop, item.width() - 2 * margin, nameHeight);
    layout.date = QRectF(margin, nameTop + nameHeight, item.width() - 2 * margin, dateHeight);
    // 16% of the picture, held between 14 and 22 points; a side of 217 gives 22.
    const qreal button = std::clamp<qreal>(side * 0.16, 14, 22);
    layout.disclosure =
        QRectF(layout.picture.right() - button, layout.picture.top(), button, button);
    return layout;
}

QStringList wrappedName(const QString& name, const QFont& font, qreal width, int maxLines)
{
    QStringList lines;
    if (name.isEmpty() || maxLines <= 0 || width <= 0)
        return lines;
    QTextLayout layout(name, font);
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(option);
    layout.beginLayout();
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
        line.setLineWidth(width);
        // Once only one line is left, it takes the rest of the name and is elided, so a name that
        // needs three lines with maxLines 2 ends in an ellipsis on the second.
        if (lines.size() == maxLines - 1) {
            // The last line takes the rest, elided when it does not fit.
            const QString rest = name.mid(line.textStart()).trimmed();
            lines.append(QFontMetricsF(font).elidedText(rest, Qt::ElideRight, width));
            break;
        }
        // Trimmed so that the spaces at a word-boundary break are not drawn.
        lines.append(name.mid(line.textStart(), line.textLength()).trimmed());
    }
    layout.endLayout();
    return lines;
}

} // namespace TileGeometry
