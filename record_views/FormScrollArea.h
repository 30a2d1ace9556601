#pragma once

#include <QScrollArea>

class FieldsView;

// The scroll area of a card form: keeps the form as wide as its viewport and tells it how high
// the visible part is.
class FormScrollArea : public QScrollArea {
    Q_OBJECT
public:
    explicit FormScrollArea(FieldsView* view, QWidget* parent = nullptr);

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    FieldsView* view_;
};
