#pragma once

#include <QColor>
#include <QFont>
#include <QImage>
#include <QPixmap>
#include <QPointF>
#include <QRectF>
#include <QString>

class QPainter;

// Drawing rules the self-drawn controls share. Sizes are in logical pixels, the unit the
// control geometry is designed in.
namespace ControlLook {

// The colour's red, green and blue at alpha 0.5: edges, boxes and pop-up arrows.
QColor halfAlpha(const QColor& color);

// Where a text shadow falls relative to its text, in widget coordinates (right and down).
QPointF textShadowOffset();

// The application font at `size` logical pixels.
QFont systemFont(qreal size);

// A rounded rectangle of corner radius 1 and line width 1.
void strokeEdge(QPainter& painter, const QRectF& rect, const QColor& color);

// The ring a self-drawn control shows while it has the keyboard focus, inside `rect`, in the
// palette's highlight colour.
void drawFocusRing(QPainter& painter, const QRectF& rect, const QColor& highlight);

// Some controls are laid out from their bottom edge: converts such a rectangle to widget
// coordinates, where y grows downwards.
QRectF fromBottomUp(const QRectF& rect, qreal height);

// A picture of the application's resources by name (":/images/<name>.png"); a null image when
// there is none. Safe on any thread.
QImage namedImage(const QString& name);

// The same for drawing on the GUI thread. The sort arrows and the Sync pictures fall back to a
// close standard icon while their resource is missing; other missing names give a null pixmap.
// Answers the same cached pixmap for the same name.
QPixmap namedPicture(const QString& name);

} // namespace ControlLook
