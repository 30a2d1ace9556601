/*
 * Draws the combo box's closed face itself: an optional half-alpha edge, two filled triangles at
 * the right pointing up and down, and the current text near the left, with an optional shadow. A
 * focus ring is added while the box has focus and its arrows show. The geometry helpers are static
 * functions of the frame, so drawBezel and drawTitle can draw with any painter.
 */
#include "CustomComboBox.h"

#include "ControlLook.h"

#include <QFontMetricsF>
#include <QPainter>

CustomComboBox::CustomComboBox(QWidget* parent) : FormWidget<QComboBox>(parent) {}

void CustomComboBox::hidesArrows(bool hide)
{
    // Only stored: it takes effect at the next paint, as nothing here schedules one.
    hidesArrows_ = hide;
}

QRectF CustomComboBox::edgeRect(const QRectF& frame)
{
    // A 100×22 frame at the origin gives an edge at (2,1), 96 wide and 18 tall.
    return {frame.x() + 2, frame.y() + 1, frame.width() - 4, frame.height() - 4};
}

std::array<QPolygonF, 2> CustomComboBox::arrowTriangles(const QRectF& frame)
{
    const qreal right = frame.x() + frame.width();
    // m is the vertical middle. For a 100×22 frame at the origin, m is 11: the down triangle is
    // (88,13), (94,13), (91,19) and the up one is (88,9), (94,9), (91,3).
    const qreal m = frame.y() + frame.height() / 2;
    const QPolygonF down{QPointF(right - 12, m + 2), QPointF(right - 6, m + 2),
                         QPointF(right - 9, m + 8)};
    const QPolygonF up{QPointF(right - 12, m - 2), QPointF(right - 6, m - 2),
                       QPointF(right - 9, m - 8)};
    return {down, up};
}

QPointF CustomComboBox::titleOrigin(const QRectF& frame, qreal titleHeight)
{
    // A title 16 high in a frame 22 high starts at x 3 and y (22−16)/2−3 = 0.
    return {frame.x() + 3, frame.y() + (frame.height() - titleHeight) / 2 - 3};
}

void CustomComboBox::drawBezel(QPainter& painter, const QRectF& frame, const FormWidgetLook& look,
                               bool hideArrows)
{
    const QColor color = ControlLook::halfAlpha(look.rectColor);
    // The arrows use the same half-alpha colour whether or not the edge is drawn.
    if (look.showsEdges)
        ControlLook::strokeEdge(painter, edgeRect(frame), color);
    if (hideArrows)
        return;
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(color);
    for (const QPolygonF& triangle : arrowTriangles(frame))
        painter.drawPolygon(triangle);
    painter.restore();
}

void CustomComboBox::drawTitle(QPainter& painter, const QRectF& frame, const QString& title,
                               const QFont& font, const FormWidgetLook& look)
{
    const QFontMetricsF metrics(font);
    // The title's rectangle is measured from the font, so it starts exactly at titleOrigin.
    const QSizeF size(metrics.horizontalAdvance(title), metrics.height());
    const QRectF titleRect(titleOrigin(frame, size.height()), size);
    painter.save();
    painter.setFont(font);
    if (look.textShadow) {
        painter.setPen(look.shadowColor);
        // The shadow is drawn first, so the text lies on top of it.
        painter.drawText(titleRect.translated(ControlLook::textShadowOffset()), Qt::TextSingleLine,
                         title);
    }
    painter.setPen(look.textColor);
    painter.drawText(titleRect, Qt::TextSingleLine, title);
    painter.restore();
}

void CustomComboBox::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    const QRectF frame = rect();
    drawBezel(painter, frame, look_, hidesArrows_);
    drawTitle(painter, frame, currentText(), font(), look_);
    // The ring shows only while the box has focus and its arrows are drawn.
    if (hasFocus() && !hidesArrows_)
        ControlLook::drawFocusRing(painter, frame, palette().color(QPalette::Highlight));
}

#include "moc_CustomComboBox.cpp"
