#pragma once

#include "ContainerView.h"

#include <QColor>

// A view filled with its colour; no colour at creation, and then nothing is filled. As a
// container, its keyboard loop continues at the view its delegate names, when it has one.
class ColoredView : public ContainerView {
    Q_OBJECT
public:
    explicit ColoredView(QWidget* parent = nullptr);

    void setColor(const QColor& color);
    QColor color() const { return color_; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QColor color_;
};
