#pragma once

#include <QPushButton>

// A button whose picture shows the sort direction: an up arrow for ascending.
class ButtonSortArrow : public QPushButton {
    Q_OBJECT
public:
    explicit ButtonSortArrow(QWidget* parent = nullptr);

    void setSortAsc(bool ascending);
    bool sortAsc() const { return sort_; }
    static QString arrowPictureName(bool ascending);

private:
    bool sort_ = false;
};
