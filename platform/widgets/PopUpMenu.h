#pragma once

class QMenu;
class QPoint;

// Pops up a menu made on the heap, without a loop of its own, and takes it over.
//
// A menu closes before its item's command runs, and the command may open an alert or a dialog.
// A menu deleted as it closes (or with an owner that goes meanwhile) would then be freed by that
// window's loop under the menu's own handling of the click. So the menu belongs to no window
// and is deleted when the next one pops up.
namespace PopUpMenu {
void popUp(QMenu* menu, const QPoint& globalPosition);
} // namespace PopUpMenu
