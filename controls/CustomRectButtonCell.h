#pragma once

#include "FormCell.h"

#include <QPushButton>

// The small buttons of the record form (Now, Show, Copy): a centred title and an optional edge
// rectangle, both darker while the button is held down.
class CustomRectButtonCell : public FormCell<QPushButton> {
    Q_OBJECT
public:
    explicit CustomRectButtonCell(QWidget* parent = nullptr);
    explicit CustomRectButtonCell(const QString& title, QWidget* parent = nullptr);

    static QRectF innerRect(const QRectF& frame);
    static QColor edgeColor(const FormCellLook& look, bool highlighted);
    static QColor titleColor(const FormCellLook& look, bool highlighted);

    static void drawCell(QPainter& painter, const QRectF& frame, const QString& title,
                         const QFont& font, const FormCellLook& look, bool highlighted);

protected:
    void paintEvent(QPaintEvent* event) override;
};
