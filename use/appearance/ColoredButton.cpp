/*
 * Draws a colour swatch over an ordinary push button; setRectColor stores the colour and schedules
 * a repaint.
 */
#include "ColoredButton.h"

#include <QPainter>

ColoredButton::ColoredButton(QWidget* parent) : QPushButton(parent) {}

void ColoredButton::setRectColor(const QColor& color)
{
    rectColor_ = color;
    update();
}

QSize ColoredButton::sizeHint() const
{
    return {44, 24};
}

void ColoredButton::paintEvent(QPaintEvent* event)
{
    QPushButton::paintEvent(event);
    QPainter painter(this);
    // Painted after the base class, so the swatch lies on top of the button face.
    painter.fillRect(rect().adjusted(4, 4, -4, -4), rectColor_);
}

#include "moc_ColoredButton.cpp"
