#pragma once

#include "FocusChangeColor.h"

#include <QLabel>

// A text that acts on a mouse press at once (the shown value of the date editors), with the
// record form's edge rectangle and text shadow.
class MouseDownTextField : public FocusChangeColor<QLabel> {
    Q_OBJECT
public:
    explicit MouseDownTextField(QWidget* parent = nullptr);

signals:
    void pressed();

protected:
    void setEditingLook(bool) override {}
    void mousePressEvent(QMouseEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
};
