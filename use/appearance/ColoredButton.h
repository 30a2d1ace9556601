#pragma once

#include <QColor>
#include <QPushButton>

// A push button that shows a colour: the button as usual, its inside (4 points in from every
// edge) filled with `rectColor`.
class ColoredButton : public QPushButton {
    Q_OBJECT
public:
    explicit ColoredButton(QWidget* parent = nullptr);

    QColor rectColor() const { return rectColor_; }
    void setRectColor(const QColor& color);

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QColor rectColor_{Qt::black};
};
