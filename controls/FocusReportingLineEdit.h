#pragma once

#include <QLineEdit>

// A text field that tells whoever listens when it gains the keyboard focus.
class FocusReportingLineEdit : public QLineEdit {
    Q_OBJECT
public:
    explicit FocusReportingLineEdit(QWidget* parent = nullptr);

signals:
    void focusGained();

protected:
    void focusInEvent(QFocusEvent* event) override;
};
