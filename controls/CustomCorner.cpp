#include "CustomCorner.h"

#include "ControlLook.h"

#include <QPainter>

CustomCorner::CustomCorner(QWidget* parent) : QWidget(parent) {}

QString CustomCorner::pictureName()
{
    return QStringLiteral("listHeaderBkg");
}

void CustomCorner::paintEvent(QPaintEvent*)
{
    const QPixmap picture = ControlLook::namedPicture(pictureName());
    if (picture.isNull())
        return;
    QPainter painter(this);
    // Stretched over the whole corner, so that a partial repaint matches the rest.
    painter.drawPixmap(QRectF(rect()), picture, QRectF(picture.rect()));
}

#include "moc_CustomCorner.cpp"
