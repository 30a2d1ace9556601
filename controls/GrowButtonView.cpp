/*
 * Draws a square grip of three diagonal stripes and turns a vertical mouse drag on it into
 * signals. A press starts the drag, each move emits the vertical distance since the previous move,
 * and a release ends the drag with a separate signal. The dragging flag and the last global y are
 * the only state shared by these handlers.
 */
#include "GrowButtonView.h"

#include "ControlLook.h"

#include <QMouseEvent>
#include <QPainter>

GrowButtonView::GrowButtonView(QWidget* parent) : QWidget(parent)
{
    setCursor(Qt::SizeVerCursor);
    setFixedSize(14, 14);
}

std::array<QLineF, 3> GrowButtonView::stripes(const QRectF& bounds)
{
    // The square's side is the shorter side of the bounds, and it sits at their right. For
    // example, bounds 30 by 14 at the origin give s = 14, x = 16 and bottom = 14, so the first
    // stripe runs from (18, 12) to (28, 2).
    const double s = std::min(bounds.width(), bounds.height());
    const double x = bounds.width() >= bounds.height()
                         ? bounds.x() + bounds.width() - bounds.height()
                         : bounds.x();
    const double bottom = bounds.y() + s;
    // Diagonals from the lower left towards the upper right corner of the square.
    return {QLineF(x + 2, bottom - 2, x + s - 2, bounds.y() + 2),
            QLineF(x + 7, bottom - 2, x + s - 2, bounds.y() + 7),
            QLineF(x + 12, bottom - 2, x + s - 2, bounds.y() + 12)};
}

void GrowButtonView::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(ControlLook::halfAlpha(color_), 1));
    for (const QLineF& line : stripes(QRectF(rect())))
        painter.drawLine(line);
}

void GrowButtonView::mousePressEvent(QMouseEvent* event)
{
    dragging_ = true;
    // Global coordinates are used because the grip itself moves as the area grows; local positions
    // would shift under the pointer and distort the deltas.
    lastY_ = event->globalPosition().y();
    event->accept();
}

void GrowButtonView::mouseMoveEvent(QMouseEvent* event)
{
    if (!dragging_)
        return;
    const double y = event->globalPosition().y();
    const double delta = y - lastY_;
    // Keeping the latest y means each signal carries only the step since the last move, not the
    // total drag.
    lastY_ = y;
    if (delta != 0)
        emit growButtonDidGrow(delta);
}

void GrowButtonView::mouseReleaseEvent(QMouseEvent*)
{
    if (!dragging_)
        return;
    dragging_ = false;
    emit growButtonDidEndGrow();
}

#include "moc_GrowButtonView.cpp"
