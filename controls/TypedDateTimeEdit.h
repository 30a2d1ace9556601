#pragma once

#include <QDateTimeEdit>

// A date or time field typed as a person writes a date, "3/15/2025" or "15 03 2025": a separator
// (whichever is typed) ends the section being typed, and after a section that filled up and moved
// on by itself the separator typed next is swallowed rather than skipping the following section.
// Typing over the whole text selected (Select All) starts again at the first section, as the
// date is written from its start.
class TypedDateTimeEdit : public QDateTimeEdit {
    Q_OBJECT
public:
    explicit TypedDateTimeEdit(QWidget* parent = nullptr);

protected:
    void keyPressEvent(QKeyEvent* event) override;

private:
    bool wholeTextSelected() const;
    // BackSpace and Delete that the spin box would refuse or half do; true when handled here.
    bool erase(QKeyEvent* event);
    // One character (or the rest of the section) before the cursor, crossing into the section
    // before; false when nothing was left to erase.
    bool eraseBack(bool wholeSection);
    int sectionStart(int index);

    bool movedOn_ = false;
    bool sectionTyped_ = false;
};
