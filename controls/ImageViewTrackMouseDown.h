#pragma once

#include <QColor>
#include <QImage>
#include <QWidget>

// The picture view of the record form's picture editor: draws its picture scaled to fit, an
// edge rectangle while it shows none (or hides it for printing), reports mouse presses and
// pictures dropped on it. A dropped file is reported by its path, for its reader to decode off
// the main thread; dropped picture data that holds no readable picture is reported with a null
// picture. The view keeps what it showed either way. It takes the focus with Tab, where Space
// and Return stand for a click.
class ImageViewTrackMouseDown : public QWidget {
    Q_OBJECT
public:
    explicit ImageViewTrackMouseDown(QWidget* parent = nullptr);

    void setImage(const QImage& image);
    QImage image() const { return image_; }
    void setShowsEdges(bool on);
    void setRectColor(const QColor& color);
    void hideImage(bool hide);
    bool imageHidden() const { return hideImage_; }
    void setForPrint(bool on) { forPrint_ = on; }

    // Where a picture of `pixels` is drawn in `bounds`: scaled down to fit, centred.
    static QRectF pictureRect(const QSize& pixels, const QRectF& bounds);
    static QRectF edgeRect(const QRectF& bounds) { return bounds.adjusted(1, 1, -1, -1); }

signals:
    void mouseDown(const QPoint& globalPosition);
    // `image` is null when the dropped data held no readable picture.
    void imageDroppedOnView(const QImage& image);
    void fileDroppedOnView(const QString& path);

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    // Space and Return report a mouse down at the view's left edge, for the keyboard.
    void keyPressEvent(QKeyEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private:
    QImage image_;
    QColor rectColor_;
    bool edges_ = false;
    bool hideImage_ = false;
    bool forPrint_ = false;
};
