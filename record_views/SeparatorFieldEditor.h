#pragma once

#include "FieldEditor.h"

class ColoredView;

// A separator: a line across the form in the label colour; no name, no value.
class SeparatorFieldEditor : public FieldEditor {
    Q_OBJECT
public:
    explicit SeparatorFieldEditor(QWidget* parent = nullptr);

    QString text() const override { return QString(""); }
    void setTitle(const QString&) override {}
    void layoutEditor() override;
    QColor lineColor() const;

protected:
    void applyLook() override;

private:
    ColoredView* line_ = nullptr;
};
