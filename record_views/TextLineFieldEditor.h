#pragma once

#include "FieldEditor.h"

class FormTextField;

// The main field and small text fields, and the base of the number, calculation and contact
// kinds: a label and one wrapping text field beside it, laid out as text lines.
class TextLineFieldEditor : public FieldEditor {
    Q_OBJECT
public:
    explicit TextLineFieldEditor(FieldType type, QWidget* parent = nullptr);

    void setText(const QString& text) override;
    QString text() const override;
    QVariant object() const override { return shownText(); }
    void setObject(const QVariant& value) override;
    void save() override;
    void layoutEditor() override;
    QWidget* focusControl() const override;
    void setFirstResponder() override;

    FormTextField* valueField() const { return valueField_; }
    // The text as the field shows it.
    QString shownText() const;

protected:
    // Shows a text without reporting an edit; the text an undo entry starts from.
    void showText(const QString& text);
    void applyLook() override;
    // Room kept right of the value field (the contact kinds' button).
    virtual int trailingWidth() const { return 0; }
    virtual void placeTrailing(double /*valueTop*/, double /*valueHeight*/, double /*labelTop*/,
                               double /*labelHeight*/, bool /*multiline*/)
    {
    }
    virtual void onTextEdited();
    virtual void onEditingEnded();
    bool isMainField() const;
    double valueX() const;

    FormTextField* valueField_ = nullptr;
    QString committed_; // the text as last shown or saved: the undo value of the next change
};
