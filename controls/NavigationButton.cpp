/*
 * A picture button with three states, Normal, Pressed and Selected, each with its own picture, and
 * a title drawn over it. A press moves an enabled, unselected button to Pressed, moves follow the
 * pointer in and out of a fixed tracking rectangle, and a release while Pressed selects the button
 * and emits clicked. A selected button stays selected through these mouse events.
 */
#include "NavigationButton.h"

#include "ControlLook.h"

#include <QMouseEvent>
#include <QPainter>

NavigationButton::NavigationButton(QWidget* parent) : QWidget(parent) {}

void NavigationButton::setText(const QString& text)
{
    text_ = text;
    update();
}

void NavigationButton::setState(int state)
{
    state_ = state;
    update();
}

void NavigationButton::setImageNormal(const QPixmap& picture)
{
    imageNormal_ = picture;
    update();
}

void NavigationButton::setImageSelected(const QPixmap& picture)
{
    imageSelected_ = picture;
    update();
}

void NavigationButton::setImagePressed(const QPixmap& picture)
{
    imagePressed_ = picture;
    update();
}

QPixmap NavigationButton::currentPicture() const
{
    // Any state value other than Selected or Pressed shows the normal picture.
    switch (state_) {
    case Selected:
        return imageSelected_;
    case Pressed:
        return imagePressed_;
    default:
        return imageNormal_;
    }
}

QRectF NavigationButton::titleRect(const QSizeF& size)
{
    // The title box starts at the centre: for 165 by 40 it is 50 by 17 at (82.5, 12), before
    // fromBottomUp converts it for the widget's height.
    return ControlLook::fromBottomUp(QRectF(size.width() / 2, size.height() / 2 - 8, 50, 17),
                                     size.height());
}

QRectF NavigationButton::trackingRect()
{
    // The tracking rectangle is fixed at 165 by 40 whatever the widget's size, and sizeHint uses
    // it too.
    return {0, 0, 165, 40};
}

QSize NavigationButton::sizeHint() const
{
    return trackingRect().size().toSize();
}

void NavigationButton::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    const QPixmap picture = currentPicture();
    if (!picture.isNull()) {
        // A disabled button's picture is drawn at half opacity; the title keeps full strength.
        painter.setOpacity(isEnabled() ? 1.0 : 0.5);
        painter.drawPixmap(QRectF(rect()), picture, QRectF(picture.rect()));
        painter.setOpacity(1.0);
    }
    painter.setFont(ControlLook::systemFont(13));
    painter.setPen(palette().color(QPalette::Active, QPalette::WindowText));
    painter.drawText(titleRect(size()), Qt::AlignLeft | Qt::AlignTop | Qt::TextSingleLine, text_);
}

void NavigationButton::mousePressEvent(QMouseEvent* event)
{
    mousePressed_ = true;
    if (isEnabled() && !isSelected())
        setState(Pressed);
    event->accept();
}

void NavigationButton::mouseMoveEvent(QMouseEvent* event)
{
    if (mousePressed_ && isEnabled() && !isSelected())
        setState(trackingRect().contains(event->position()) ? Pressed : Normal);
    event->accept();
}

void NavigationButton::mouseReleaseEvent(QMouseEvent* event)
{
    mousePressed_ = false;
    event->accept();
    // Only a release while still Pressed selects the button and emits clicked.
    if (isEnabled() && state_ == Pressed) {
        setState(Selected);
        emit clicked();
    }
}

void NavigationButton::changeEvent(QEvent* event)
{
    // Repainting picks up the half opacity that paintEvent uses for a disabled button.
    if (event->type() == QEvent::EnabledChange)
        update();
    QWidget::changeEvent(event);
}

#include "moc_NavigationButton.cpp"
