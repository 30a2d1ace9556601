/*
 * Paints the record form's small push buttons. drawCell insets the frame by 2 on every side,
 * strokes an edge there when the look's showsEdges is on, and centres the title on one line.
 * paintEvent passes the widget's rect, text, font and look_ to drawCell, with isDown() as the
 * highlight, so the darker colours show only while the button is held. The helpers are static and
 * need no widget instance, so any painter and frame can be drawn this way.
 */
#include "CustomRectButton.h"

#include "ControlLook.h"

#include <QPainter>

CustomRectButton::CustomRectButton(QWidget* parent) : FormWidget<QPushButton>(parent) {}

CustomRectButton::CustomRectButton(const QString& title, QWidget* parent)
    : FormWidget<QPushButton>(parent)
{
    setText(title);
}

QRectF CustomRectButton::innerRect(const QRectF& frame)
{
    // Example: a 60×20 frame at (0,0) gives the inner rect (2,2,56,16), which holds both the edge
    // and the title.
    return frame.adjusted(2, 2, -2, -2);
}

QColor CustomRectButton::edgeColor(const FormWidgetLook& look, bool highlighted)
{
    // At rest the edge uses the look's rectColor passed through halfAlpha; held down it is black
    // at 0.7 alpha.
    if (!highlighted)
        return ControlLook::halfAlpha(look.rectColor);
    QColor black(Qt::black);
    black.setAlphaF(0.7f);
    return black;
}

QColor CustomRectButton::titleColor(const FormWidgetLook& look, bool highlighted)
{
    // At rest the title uses the look's text colour; held down it is black at 0.5 alpha.
    if (!highlighted)
        return look.textColor;
    QColor black(Qt::black);
    black.setAlphaF(0.5f);
    return black;
}

void CustomRectButton::drawCell(QPainter& painter, const QRectF& frame, const QString& title,
                                const QFont& font, const FormWidgetLook& look, bool highlighted)
{
    const QRectF inner = innerRect(frame);
    if (look.showsEdges)
        ControlLook::strokeEdge(painter, inner, edgeColor(look, highlighted));
    // save() and restore() keep the font and pen set here from leaking into the caller's painter.
    painter.save();
    painter.setFont(font);
    painter.setPen(titleColor(look, highlighted));
    painter.drawText(inner, Qt::AlignCenter | Qt::TextSingleLine, title);
    painter.restore();
}

void CustomRectButton::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    drawCell(painter, rect(), text(), font(), look_, isDown());
}

#include "moc_CustomRectButton.cpp"
