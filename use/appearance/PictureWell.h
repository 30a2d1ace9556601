#pragma once

#include <QImage>
#include <QLabel>

class QMimeData;

// Shows the background picture and takes a picture dropped on it: picture data, or a picture
// file, reported by its path for its reader to decode off the main thread. Delete or Backspace
// removes it.
class PictureWell : public QLabel {
    Q_OBJECT
public:
    explicit PictureWell(QWidget* parent = nullptr);

    void setPicture(const QImage& picture);
    QImage picture() const { return picture_; }

    // The picture data a drop carries; null when it carries none.
    static QImage pictureFromDrop(const QMimeData* data);
    // The first local file a drop names; empty for none.
    static QString fileFromDrop(const QMimeData* data);

signals:
    void pictureDropped(const QImage& picture);
    void fileDropped(const QString& path);
    void pictureRemoved();

protected:
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dropEvent(QDropEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void showScaled();

    QImage picture_;
};
