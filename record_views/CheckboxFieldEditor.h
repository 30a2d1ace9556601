#pragma once

#include "FieldEditor.h"

class CustomCheckButton;

// A check box field: a box and its caption. A click stores "1" or "0" at once.
class CheckboxFieldEditor : public FieldEditor {
    Q_OBJECT
public:
    explicit CheckboxFieldEditor(QWidget* parent = nullptr);

    // The caption beside the box.
    void setText(const QString& caption) override;
    QString caption() const;
    // A record's value: "1" or "0".
    void setState(const QVariant& value);
    QString text() const override;
    QVariant object() const override { return text(); }
    void setObject(const QVariant& value) override;
    void layoutEditor() override;
    QWidget* focusControl() const override;

    CustomCheckButton* button() const { return button_; }

protected:
    void applyLook() override;

private:
    void checkButton(bool nowOn);

    CustomCheckButton* button_ = nullptr;
    QLabel* caption_ = nullptr;
};
