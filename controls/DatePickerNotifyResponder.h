#pragma once

#include "TypedDateTimeEdit.h"

// The date picker of the record form's date editors and of the record table's in-cell date
// editing: reports focus changes and hands Tab and Shift-Tab to whoever listens instead of
// moving the focus itself. It also tells when a key changed its text.
class DatePickerNotifyResponder : public TypedDateTimeEdit {
    Q_OBJECT
public:
    explicit DatePickerNotifyResponder(QWidget* parent = nullptr);

signals:
    void pickerBecameFirstResponder();
    void pickerResignedFirstResponder();
    void pickerTabKey();
    void pickerAlternateTabKey();
    void pickerTyped();

protected:
    bool event(QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
};
