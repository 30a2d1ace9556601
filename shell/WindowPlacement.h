#pragma once

class QWidget;

// Placing the shell's own windows.
namespace WindowPlacement {

// Centres the window on the primary screen's available area.
void centreOnScreen(QWidget* window);
// Shows the window, above the others and active.
void bringToFront(QWidget* window);

} // namespace WindowPlacement
