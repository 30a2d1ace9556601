#pragma once

#include <QWidget>

// An empty view that takes the keyboard focus in place of a control that shows no editor at
// rest (the date editors' text) and, when tabbed into, asks for the edit to start.
class FocusProxyView : public QWidget {
    Q_OBJECT
public:
    explicit FocusProxyView(QWidget* parent = nullptr);

signals:
    void edit();

protected:
    void focusInEvent(QFocusEvent* event) override;
};
