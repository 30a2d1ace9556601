#pragma once

#include "FocusChangeColor.h"

#include <QLineEdit>

// The two one-line fields of the password editor, masked or clear, with the record form's
// text-field look. Reports as FormTextField does.
class FormSecureTextField : public FocusChangeColor<QLineEdit> {
    Q_OBJECT
public:
    explicit FormSecureTextField(bool masked, QWidget* parent = nullptr);

    // Shows a text without reporting an edit.
    void setTextQuietly(const QString& text);

signals:
    void focusGained();
    void textEditedByUser();
    void editingEnded();

protected:
    void setEditingLook(bool editing) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
};
