#pragma once

#include <QFrame>

// A box that can be selected by a click: drawn with a blue rounded outline and tint when it is
// selected and enabled. A click on an enabled box emits clicked().
class SelectionBox : public QFrame {
    Q_OBJECT
public:
    explicit SelectionBox(QWidget* parent = nullptr);

    bool selected() const { return selected_; }
    void setSelected(bool selected);

signals:
    void clicked();

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;

private:
    bool selected_ = false;
};
