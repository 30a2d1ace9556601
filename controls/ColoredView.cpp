/*
 * Fills the whole widget with its colour before the container's own painting, and skips the fill
 * while the colour is invalid; setColor() schedules a repaint.
 */
#include "ColoredView.h"

#include <QPainter>

ColoredView::ColoredView(QWidget* parent) : ContainerView(parent) {}

void ColoredView::setColor(const QColor& color)
{
    color_ = color;
    update();
}

void ColoredView::paintEvent(QPaintEvent* event)
{
    if (color_.isValid()) {
        QPainter painter(this);
        painter.fillRect(rect(), color_);
    }
    ContainerView::paintEvent(event);
}

#include "moc_ColoredView.cpp"
