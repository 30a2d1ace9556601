/*
 * A label that displays the background picture scaled to fit and accepts drops and delete keys,
 * reporting each through a signal without changing the picture itself; the owner calls setPicture
 * to show the result.
 */
#include "PictureWell.h"

#include <QDragEnterEvent>
#include <QDropEvent>
#include <QKeyEvent>
#include <QMimeData>
#include <QPixmap>
#include <QUrl>

PictureWell::PictureWell(QWidget* parent) : QLabel(parent)
{
    setAcceptDrops(true);
    // Strong focus lets the well receive Delete and Backspace.
    setFocusPolicy(Qt::StrongFocus);
    setAlignment(Qt::AlignCenter);
    setFrameShape(QFrame::StyledPanel);
    setFrameShadow(QFrame::Sunken);
    setMinimumSize(64, 48);
}

void PictureWell::setPicture(const QImage& picture)
{
    picture_ = picture;
    showScaled();
}

void PictureWell::showScaled()
{
    // A null picture clears the label instead of scaling an empty image.
    if (picture_.isNull()) {
        clear();
        return;
    }
    setPixmap(QPixmap::fromImage(
        picture_.scaled(contentsRect().size(), Qt::KeepAspectRatio, Qt::SmoothTransformation)));
}

void PictureWell::resizeEvent(QResizeEvent* event)
{
    QLabel::resizeEvent(event);
    // Rescales from the full-size picture kept in picture_, so repeated resizes do not lose
    // quality.
    showScaled();
}

QImage PictureWell::pictureFromDrop(const QMimeData* data)
{
    if (!data || !data->hasImage())
        return {};
    return qvariant_cast<QImage>(data->imageData());
}

QString PictureWell::fileFromDrop(const QMimeData* data)
{
    if (!data)
        return {};
    for (const QUrl& url : data->urls())
        if (url.isLocalFile())
            return url.toLocalFile();
    return {};
}

void PictureWell::dragEnterEvent(QDragEnterEvent* event)
{
    // Any image data or URL list is accepted on enter; whether a local file or usable image is
    // really there is decided on drop.
    if (event->mimeData()->hasImage() || event->mimeData()->hasUrls())
        event->acceptProposedAction();
}

void PictureWell::dropEvent(QDropEvent* event)
{
    // A file first: its picture is read off the main thread.
    if (const QString path = fileFromDrop(event->mimeData()); !path.isEmpty()) {
        event->acceptProposedAction();
        emit fileDropped(path);
        return;
    }
    const QImage image = pictureFromDrop(event->mimeData());
    if (image.isNull())
        return;
    event->acceptProposedAction();
    emit pictureDropped(image);
}

void PictureWell::keyPressEvent(QKeyEvent* event)
{
    // The key is consumed only while a picture is shown; otherwise it goes to the label.
    if ((event->key() == Qt::Key_Delete || event->key() == Qt::Key_Backspace) &&
        !picture_.isNull()) {
        emit pictureRemoved();
        return;
    }
    QLabel::keyPressEvent(event);
}

#include "moc_PictureWell.cpp"
