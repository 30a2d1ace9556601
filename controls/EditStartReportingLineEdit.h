#pragma once

#include <QLineEdit>

// A text field that tells whoever listens when editing starts in it (the label fields of the
// structure editors highlight their editor's box).
class EditStartReportingLineEdit : public QLineEdit {
    Q_OBJECT
public:
    explicit EditStartReportingLineEdit(QWidget* parent = nullptr);

signals:
    void setHighlighted(bool highlighted);

protected:
    void focusInEvent(QFocusEvent* event) override;
};
