#pragma once

#include "TextLineFieldEditor.h"

// A calculation field: shows the stored result formatted, read-only. The Use section gives it
// a new result when a number it uses changes; a save writes the stored result back.
class CalculationFieldEditor : public TextLineFieldEditor {
    Q_OBJECT
public:
    explicit CalculationFieldEditor(QWidget* parent = nullptr);

    void setText(const QString& text) override;
    QString text() const override { return rawData_; }
    QVariant object() const override { return {}; }
    void setObject(const QVariant&) override {}
    void save() override { FieldEditor::save(); }
    QWidget* focusControl() const override { return nullptr; }

private:
    QString rawData_;
};
