/*
 * A hand-painted toolbar button. Mouse press sets pressed_ and mouse release clears it. Each paint
 * picks a picture name from the enabled state and pressed_, draws the top-left 32×32 of that
 * picture, then draws the translated "Sync" title in the palette's WindowText colour for the
 * Active or Disabled group. clicked() is emitted only when the widget is enabled and the release
 * lands inside it. Enable changes trigger a repaint so the picture and title colour follow the
 * state.
 */
#include "CustomToolbarButton.h"

#include "ControlLook.h"

#include <QMouseEvent>
#include <QPainter>

CustomToolbarButton::CustomToolbarButton(QWidget* parent) : QWidget(parent) {}

QString CustomToolbarButton::pictureName(bool enabled, bool pressed)
{
    // The disabled check comes first, so a disabled button shows SyncDimmed even while pressed_ is
    // set.
    if (!enabled)
        return QStringLiteral("SyncDimmed");
    return pressed ? QStringLiteral("SyncPressed") : QStringLiteral("Sync");
}

QString CustomToolbarButton::pictureName() const
{
    return pictureName(isEnabled(), pressed_);
}

QRectF CustomToolbarButton::pictureRect(const QSizeF& size)
{
    // Both rects are given from the bottom edge and converted with fromBottomUp against the
    // height. Example: with the 60-high size hint, the picture box's y before conversion is 60 −
    // 42 = 18.
    return ControlLook::fromBottomUp(QRectF(0, size.height() - 42, 32, 32), size.height());
}

QRectF CustomToolbarButton::titleRect(const QSizeF& size)
{
    return ControlLook::fromBottomUp(QRectF(4, 3, 32, 14), size.height());
}

QSize CustomToolbarButton::sizeHint() const
{
    return {40, 60};
}

void CustomToolbarButton::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    const QPixmap picture = ControlLook::namedPicture(pictureName());
    // If the picture cannot be found, only the title is drawn.
    if (!picture.isNull())
        painter.drawPixmap(pictureRect(size()), picture, QRectF(0, 0, 32, 32));
    painter.setFont(ControlLook::systemFont(11));
    painter.setPen(
        palette().color(isEnabled() ? QPalette::Active : QPalette::Disabled, QPalette::WindowText));
    painter.drawText(titleRect(size()), Qt::AlignLeft | Qt::AlignTop | Qt::TextSingleLine,
                     tr("Sync"));
}

void CustomToolbarButton::mousePressEvent(QMouseEvent* event)
{
    // The repaint shows the pressed picture at once; the press itself never emits anything.
    pressed_ = true;
    update();
    event->accept();
}

void CustomToolbarButton::mouseReleaseEvent(QMouseEvent* event)
{
    // pressed_ is cleared on every release. A release outside the widget therefore cancels the
    // click, with the normal picture back and no clicked().
    pressed_ = false;
    update();
    event->accept();
    if (isEnabled() && rect().contains(event->position().toPoint()))
        emit clicked();
}

void CustomToolbarButton::changeEvent(QEvent* event)
{
    // Paint reads isEnabled() directly, so an enable change must schedule a repaint. The base
    // class still handles the event afterwards.
    if (event->type() == QEvent::EnabledChange)
        update();
    QWidget::changeEvent(event);
}

#include "moc_CustomToolbarButton.cpp"
