#pragma once

#include "FormWidget.h"

#include <QCheckBox>
#include <QPolygonF>

// The check box of the record form's checkbox fields: a box in the edge colour and, when on, a
// check mark in the text colour with an optional shadow. No title is drawn.
class CustomCheckButton : public FormWidget<QCheckBox> {
    Q_OBJECT
public:
    explicit CustomCheckButton(QWidget* parent = nullptr);

    static QRectF boxRect(const QRectF& frame);
    static QPolygonF checkMark(const QRectF& frame);
    static QPointF checkMarkShadowOffset();

    static void drawCell(QPainter& painter, const QRectF& frame, const FormWidgetLook& look,
                         bool on);

protected:
    void paintEvent(QPaintEvent* event) override;
    bool hitButton(const QPoint& pos) const override;
};
