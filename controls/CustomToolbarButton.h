#pragma once

#include <QWidget>

// The Sync button of the main window's toolbar: a picture with its title below, reporting a
// press released inside it by clicked().
class CustomToolbarButton : public QWidget {
    Q_OBJECT
public:
    explicit CustomToolbarButton(QWidget* parent = nullptr);

    bool pressed() const { return pressed_; }
    // "Sync", "SyncPressed" or "SyncDimmed".
    static QString pictureName(bool enabled, bool pressed);
    QString pictureName() const;

    static QRectF pictureRect(const QSizeF& size);
    static QRectF titleRect(const QSizeF& size);

    QSize sizeHint() const override;

signals:
    void clicked();

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    bool pressed_ = false;
};
