/*
 * Shows one picture scaled down to fit and centred inside a 2-pixel inset, or an edge rectangle
 * when there is none, plus a focus ring unless it is set for printing. Mouse presses and Space or
 * Return are all reported as a mouse down at a global position. Drops are sorted into a local file
 * path, reported for reading elsewhere, or picture data, reported as an image that may be null.
 * The view's own picture stays unchanged by a drop until setImage is called.
 */
#include "ImageViewTrackMouseDown.h"

#include "ControlLook.h"

#include <QDragEnterEvent>
#include <QFocusEvent>
#include <QKeyEvent>
#include <QMimeData>
#include <QMouseEvent>
#include <QPainter>
#include <QUrl>

ImageViewTrackMouseDown::ImageViewTrackMouseDown(QWidget* parent) : QWidget(parent)
{
    // Without this the drag enter and drop handlers below would never be called.
    setAcceptDrops(true);
    // Reached with Tab, where Space or Return does what a click does; a click takes no focus.
    setFocusPolicy(Qt::TabFocus);
}

void ImageViewTrackMouseDown::setImage(const QImage& image)
{
    image_ = image;
    update();
}

void ImageViewTrackMouseDown::setShowsEdges(bool on)
{
    edges_ = on;
    update();
}

void ImageViewTrackMouseDown::setRectColor(const QColor& color)
{
    rectColor_ = color;
    update();
}

void ImageViewTrackMouseDown::hideImage(bool hide)
{
    hideImage_ = hide;
    update();
}

QRectF ImageViewTrackMouseDown::pictureRect(const QSize& pixels, const QRectF& bounds)
{
    if (pixels.isEmpty() || bounds.isEmpty())
        return {};
    QSizeF size(pixels);
    // Only pictures larger than the bounds are scaled; smaller ones keep their pixel size and are
    // just centred.
    if (size.width() > bounds.width() || size.height() > bounds.height())
        size.scale(bounds.size(), Qt::KeepAspectRatio);
    return QRectF(bounds.x() + (bounds.width() - size.width()) / 2,
                  bounds.y() + (bounds.height() - size.height()) / 2, size.width(), size.height());
}

void ImageViewTrackMouseDown::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    const bool showsPicture = !image_.isNull() && !hideImage_;
    if (showsPicture) {
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        // The picture is kept 2 pixels inside the widget's edge.
        painter.drawImage(pictureRect(image_.size(), QRectF(rect()).adjusted(2, 2, -2, -2)),
                          image_);
    } else if (edges_ && rectColor_.isValid()) {
        ControlLook::strokeEdge(painter, edgeRect(QRectF(rect())),
                                ControlLook::halfAlpha(rectColor_));
    }
    // The focus ring is left out when printing so it never shows on paper.
    if (hasFocus() && !forPrint_)
        ControlLook::drawFocusRing(painter, QRectF(rect()), palette().color(QPalette::Highlight));
}

void ImageViewTrackMouseDown::mousePressEvent(QMouseEvent* event)
{
    // Global coordinates let the listener place something, such as a menu, at the press.
    emit mouseDown(event->globalPosition().toPoint());
    event->accept();
}

void ImageViewTrackMouseDown::keyPressEvent(QKeyEvent* event)
{
    switch (event->key()) {
    case Qt::Key_Space:
    case Qt::Key_Return:
    case Qt::Key_Enter:
        // Any modifier other than the keypad flag passes the key on, so keypad Enter still counts.
        if (event->modifiers() & ~Qt::KeypadModifier) // Shift+Space, Ctrl+Return: not ours
            break;
        event->accept();
        // The keyboard has no pointer position, so the left edge at mid height stands in for it.
        emit mouseDown(mapToGlobal(QPoint(0, height() / 2)));
        return;
    default:
        break;
    }
    QWidget::keyPressEvent(event);
}

void ImageViewTrackMouseDown::focusInEvent(QFocusEvent* event)
{
    QWidget::focusInEvent(event);
    // Repainting adds or removes the focus ring drawn in paintEvent.
    update();
}

void ImageViewTrackMouseDown::focusOutEvent(QFocusEvent* event)
{
    QWidget::focusOutEvent(event);
    update();
}

void ImageViewTrackMouseDown::dragEnterEvent(QDragEnterEvent* event)
{
    const QMimeData* data = event->mimeData();
    // Only image data or URLs are accepted, so other drags show as refused.
    if (data->hasImage() || data->hasUrls())
        event->acceptProposedAction();
}

void ImageViewTrackMouseDown::dropEvent(QDropEvent* event)
{
    const QMimeData* data = event->mimeData();
    // The drop is accepted before its content is checked, so data with no picture is still
    // consumed and reported with a null image.
    event->acceptProposedAction();
    // A file first: its picture is read off the main thread.
    if (data->hasUrls()) {
        const QList<QUrl> urls = data->urls();
        // Only the first URL is used, and only if it is a local file; other URLs fall through to
        // the image data check.
        if (!urls.isEmpty() && urls.first().isLocalFile()) {
            emit fileDroppedOnView(urls.first().toLocalFile());
            return;
        }
    }
    QImage dropped;
    if (data->hasImage())
        dropped = qvariant_cast<QImage>(data->imageData());
    emit imageDroppedOnView(dropped);
}

#include "moc_ImageViewTrackMouseDown.cpp"
