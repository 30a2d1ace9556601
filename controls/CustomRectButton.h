#pragma once

#include "FormWidget.h"

#include <QPushButton>

// The small buttons of the record form (Now, Show, Copy): a centred title and an optional edge
// rectangle, both darker while the button is held down.
class CustomRectButton : public FormWidget<QPushButton> {
    Q_OBJECT
public:
    explicit CustomRectButton(QWidget* parent = nullptr);
    explicit CustomRectButton(const QString& title, QWidget* parent = nullptr);

    static QRectF innerRect(const QRectF& frame);
    static QColor edgeColor(const FormWidgetLook& look, bool highlighted);
    static QColor titleColor(const FormWidgetLook& look, bool highlighted);

    static void drawCell(QPainter& painter, const QRectF& frame, const QString& title,
                         const QFont& font, const FormWidgetLook& look, bool highlighted);

protected:
    void paintEvent(QPaintEvent* event) override;
};
