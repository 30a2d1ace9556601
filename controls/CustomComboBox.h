#pragma once

#include "FormWidget.h"

#include <QComboBox>
#include <QPolygonF>

#include <array>

// The pop-up of the record form's choose fields: an optional edge rectangle, two small arrows
// and the chosen item's title, all in the database's colours.
class CustomComboBox : public FormWidget<QComboBox> {
    Q_OBJECT
public:
    explicit CustomComboBox(QWidget* parent = nullptr);

    // Print look: no arrows.
    void hidesArrows(bool hide);
    bool arrowsHidden() const { return hidesArrows_; }

    static QRectF edgeRect(const QRectF& frame);
    static std::array<QPolygonF, 2> arrowTriangles(const QRectF& frame);
    // Top-left corner of a title `titleHeight` high.
    static QPointF titleOrigin(const QRectF& frame, qreal titleHeight);

    static void drawBezel(QPainter& painter, const QRectF& frame, const FormWidgetLook& look,
                          bool hideArrows);
    static void drawTitle(QPainter& painter, const QRectF& frame, const QString& title,
                          const QFont& font, const FormWidgetLook& look);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    bool hidesArrows_ = false;
};
