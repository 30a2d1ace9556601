#pragma once

#include <QPixmap>
#include <QWidget>

// A three-state picture button of the main window: normal, selected (it stays down once
// chosen) and pressed while the mouse is held on it. Reports a completed press by clicked().
class NavigationButton : public QWidget {
    Q_OBJECT
public:
    enum State { Normal = 0, Selected = 1, Pressed = 2 };

    explicit NavigationButton(QWidget* parent = nullptr);

    void setText(const QString& text);
    QString text() const { return text_; }
    void setState(int state);
    int state() const { return state_; }
    bool isSelected() const { return state_ == Selected; }
    bool mousePressed() const { return mousePressed_; }
    void setImageNormal(const QPixmap& picture);
    void setImageSelected(const QPixmap& picture);
    void setImagePressed(const QPixmap& picture);
    QPixmap currentPicture() const;

    // The title's rectangle in a button of `size`.
    static QRectF titleRect(const QSizeF& size);
    // While the mouse is held, the button shows pressed only inside this rectangle.
    static QRectF trackingRect();

    QSize sizeHint() const override;

signals:
    void clicked();

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    QPixmap imageNormal_, imageSelected_, imagePressed_;
    QString text_;
    int state_ = Normal;
    bool mousePressed_ = false;
};
