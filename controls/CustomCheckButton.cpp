/*
 * Paints the check box itself: drawCell strokes a box inset from the frame and, when the box is
 * on, draws a check mark polyline, with an offset shadow first when the look asks for one. The
 * geometry helpers are static and take any frame, so a caller can draw a cell with its own
 * painter. hitButton makes the whole rectangle clickable.
 */
#include "CustomCheckButton.h"

#include "ControlLook.h"

#include <QPainter>

CustomCheckButton::CustomCheckButton(QWidget* parent) : FormWidget<QCheckBox>(parent) {}

QRectF CustomCheckButton::boxRect(const QRectF& frame)
{
    // A 20×20 frame at the origin gives a box at (2,2), 13 wide and 17 tall.
    return {frame.x() + 2, frame.y() + 2, frame.width() - 7, frame.height() - 3};
}

QPolygonF CustomCheckButton::checkMark(const QRectF& frame)
{
    const qreal x = frame.x(), y = frame.y(), w = frame.width(), h = frame.height();
    // For a 20×20 frame at the origin the mark runs (5,10), (9.5,15), (18,0), reaching the top
    // edge above the box.
    return QPolygonF{QPointF(x + 5, y + h / 2), QPointF(x + (w - 1) / 2, y + h - 5),
                     QPointF(x + w - 2, y)};
}

QPointF CustomCheckButton::checkMarkShadowOffset()
{
    return {1, 1};
}

void CustomCheckButton::drawCell(QPainter& painter, const QRectF& frame, const FormWidgetLook& look,
                                 bool on)
{
    ControlLook::strokeEdge(painter, boxRect(frame), ControlLook::halfAlpha(look.rectColor));
    if (!on)
        return;
    // The mark's colours are made opaque, so it stays solid even though the box is drawn at half
    // alpha.
    const auto opaque = [](QColor c) {
        c.setAlphaF(1);
        return c;
    };
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setBrush(Qt::NoBrush);
    const QPolygonF mark = checkMark(frame);
    if (look.textShadow) {
        painter.setPen(QPen(opaque(look.shadowColor), 2));
        painter.drawPolyline(mark.translated(checkMarkShadowOffset()));
    }
    painter.setPen(QPen(opaque(look.textColor), 2));
    painter.drawPolyline(mark);
    painter.restore();
}

void CustomCheckButton::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    drawCell(painter, rect(), look_, isChecked());
}

bool CustomCheckButton::hitButton(const QPoint& pos) const
{
    // The whole control is the box: there is no title beside it.
    return rect().contains(pos);
}

#include "moc_CustomCheckButton.cpp"
