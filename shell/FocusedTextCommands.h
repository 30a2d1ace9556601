#pragma once

class QWidget;

// Cut, Copy, Paste, Delete and Select All of the Edit menu, on the widget that has the keyboard
// focus: a text field, a text area, the text of a spin or date box, a cell editor; Select All
// also selects every row of a list that allows it.
namespace FocusedTextCommands {

// The widget of `window` (or of the application) that the commands act on.
QWidget* focusedWidget(QWidget* window);
bool canPerform(int tag, QWidget* focus);
void perform(int tag, QWidget* focus);

} // namespace FocusedTextCommands
