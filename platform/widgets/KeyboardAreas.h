#pragma once

class QWidget;

// The areas of a window that keep Tab to themselves (the card form's loop, the table's cells) or
// that hold a row of controls (toolbar, groups bar, bottom bar): Ctrl+Tab and Ctrl+Shift+Tab go
// from one area to the next and back, so that every part of the window is in the keyboard's
// reach without leaving its own use of Tab.
namespace KeyboardAreas {

// Ctrl+Tab and Ctrl+Shift+Tab move between the areas of `window`.
void install(QWidget* window);
// `widget` and what it holds are one area. A control outside every area is an area of its own.
void mark(QWidget* widget);
// Gives the focus to the first control of the next (or previous) area after the one that has
// it; false when the window has no other area to go to.
bool move(QWidget* window, bool forward);
// The control a view gives the focus to when it is shown (the list of records, say).
void markStart(QWidget* widget);
// Gives the focus to the start control in `view` (see markStart) when it is shown, else to the
// first control in it that takes the focus by Tab; false when none does.
bool focusFirstIn(QWidget* view);

} // namespace KeyboardAreas
