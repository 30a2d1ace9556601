/*
 * A framed panel with a selected flag. It paints a translucent blue rounded highlight over its
 * frame while selected and enabled, and emits clicked() on a left press while enabled.
 */
#include "SelectionBox.h"

#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

SelectionBox::SelectionBox(QWidget* parent) : QFrame(parent)
{
    setFrameShape(QFrame::StyledPanel);
}

void SelectionBox::setSelected(bool selected)
{
    // An unchanged value skips the repaint.
    if (selected_ == selected)
        return;
    selected_ = selected;
    update();
}

void SelectionBox::paintEvent(QPaintEvent* event)
{
    QFrame::paintEvent(event);
    if (!selected_ || !isEnabled())
        return;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QColor blue(31, 107, 202);
    QPainterPath path;
    // The 3 px inset keeps the 2 px outline inside the widget's rect.
    path.addRoundedRect(QRectF(rect()).adjusted(3, 3, -3, -3), 17, 17);
    QColor fill = blue;
    fill.setAlphaF(0.3);
    painter.fillPath(path, fill);
    painter.setPen(QPen(blue, 2));
    painter.drawPath(path);
}

void SelectionBox::mousePressEvent(QMouseEvent* event)
{
    if (isEnabled() && event->button() == Qt::LeftButton)
        emit clicked();
    // The base handler still runs after the signal.
    QFrame::mousePressEvent(event);
}

#include "moc_SelectionBox.cpp"
