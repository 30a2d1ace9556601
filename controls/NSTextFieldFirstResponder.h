#pragma once

#include <QLineEdit>

// A text field that tells whoever listens when it gains the keyboard focus.
class NSTextFieldFirstResponder : public QLineEdit {
    Q_OBJECT
public:
    explicit NSTextFieldFirstResponder(QWidget* parent = nullptr);

signals:
    void textFieldDidBecomeFirstResponder();

protected:
    void focusInEvent(QFocusEvent* event) override;
};
