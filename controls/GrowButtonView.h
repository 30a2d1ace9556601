#pragma once

#include <QColor>
#include <QLineF>
#include <QWidget>

#include <array>

// The striped grip in the corner of a large text area. Dragging it reports the vertical
// distance (positive downwards: the area is to grow) in steps, and the end of the drag.
class GrowButtonView : public QWidget {
    Q_OBJECT
public:
    explicit GrowButtonView(QWidget* parent = nullptr);

    void setColor(const QColor& color) { color_ = color; }
    QColor color() const { return color_; }

    // The three stripes in a square at the right of `bounds` (top-down coordinates).
    static std::array<QLineF, 3> stripes(const QRectF& bounds);

signals:
    void growButtonDidGrow(double delta);
    void growButtonDidEndGrow();

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    QColor color_;
    bool dragging_ = false;
    double lastY_ = 0;
};
