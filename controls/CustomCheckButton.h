#pragma once

#include "FormCell.h"

#include <QCheckBox>
#include <QPolygonF>

// The check box of the record form's checkbox fields: a box in the edge colour and, when on, a
// check mark in the text colour with an optional shadow. No title is drawn.
class CustomCheckButton : public FormCell<QCheckBox> {
    Q_OBJECT
public:
    explicit CustomCheckButton(QWidget* parent = nullptr);

    static QRectF boxRect(const QRectF& frame);
    static QPolygonF checkMark(const QRectF& frame);
    static QPointF checkMarkShadowOffset();

    static void drawCell(QPainter& painter, const QRectF& frame, const FormCellLook& look, bool on);

protected:
    void paintEvent(QPaintEvent* event) override;
    bool hitButton(const QPoint& pos) const override;
};
