/*
 * A label with a small indent that reports a press at once and draws the shared edge rectangle
 * over its text.
 */
#include "MouseDownTextField.h"

#include <QMouseEvent>

MouseDownTextField::MouseDownTextField(QWidget* parent) : FocusChangeColor<QLabel>(parent)
{
    setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    setIndent(3);
    // Starts in the resting look that FocusChangeColor provides.
    restLook();
}

void MouseDownTextField::mousePressEvent(QMouseEvent* event)
{
    // Accepting keeps the press from passing on to the parent.
    event->accept();
    emit pressed();
}

void MouseDownTextField::paintEvent(QPaintEvent* event)
{
    QLabel::paintEvent(event);
    // The edge goes after the label's painting so it lies on top of the text area.
    paintEdge(this, QRectF(rect()));
}

#include "moc_MouseDownTextField.cpp"
