/*
 * Draws the record form's small push buttons from a FormCellLook rather than a FormWidgetLook.
 * drawCell shrinks the frame by 2 on each side, strokes an edge there only when look.showsEdges is
 * set, and centres the title on a single line. paintEvent calls drawCell with the widget's own
 * rect, text, font and look_, and uses isDown() as the highlight. Because the helpers are static,
 * callers can draw the same cell on any painter and frame.
 */
#include "CustomRectButtonCell.h"

#include "ControlLook.h"

#include <QPainter>

CustomRectButtonCell::CustomRectButtonCell(QWidget* parent) : FormCell<QPushButton>(parent) {}

CustomRectButtonCell::CustomRectButtonCell(const QString& title, QWidget* parent)
    : FormCell<QPushButton>(parent)
{
    setText(title);
}

QRectF CustomRectButtonCell::innerRect(const QRectF& frame)
{
    // Example: a 60×20 frame at (0,0) becomes (2,2,56,16).
    return frame.adjusted(2, 2, -2, -2);
}

QColor CustomRectButtonCell::edgeColor(const FormCellLook& look, bool highlighted)
{
    // Unpressed, the edge is rectColor through halfAlpha; pressed, it is black at 0.7 alpha.
    if (!highlighted)
        return ControlLook::halfAlpha(look.rectColor);
    QColor black(Qt::black);
    black.setAlphaF(0.7f);
    return black;
}

QColor CustomRectButtonCell::titleColor(const FormCellLook& look, bool highlighted)
{
    // Unpressed, the title takes look.textColor; pressed, it is black at 0.5 alpha.
    if (!highlighted)
        return look.textColor;
    QColor black(Qt::black);
    black.setAlphaF(0.5f);
    return black;
}

void CustomRectButtonCell::drawCell(QPainter& painter, const QRectF& frame, const QString& title,
                                    const QFont& font, const FormCellLook& look, bool highlighted)
{
    const QRectF inner = innerRect(frame);
    if (look.showsEdges)
        ControlLook::strokeEdge(painter, inner, edgeColor(look, highlighted));
    // The painter's state is restored so that font and pen changes stay local to this call.
    painter.save();
    painter.setFont(font);
    painter.setPen(titleColor(look, highlighted));
    painter.drawText(inner, Qt::AlignCenter | Qt::TextSingleLine, title);
    painter.restore();
}

void CustomRectButtonCell::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    drawCell(painter, rect(), text(), font(), look_, isDown());
}

#include "moc_CustomRectButtonCell.cpp"
