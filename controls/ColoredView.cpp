#include "ColoredView.h"

#include <QPainter>

ColoredView::ColoredView(QWidget* parent) : QWidget(parent) {}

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
    QWidget::paintEvent(event);
}
