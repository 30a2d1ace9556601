#pragma once

class QMenu;
class QMimeData;

// What the groups bar asks and tells its owner, indexes in bar order (0 "All", i >= 1 the
// group at store position i - 1). Every answer has a harmless default.
class GroupsBarDelegate {
public:
    virtual ~GroupsBarDelegate() = default;

    // Before a click selects a button and before a button's menu is shown.
    virtual bool shouldSelectButtonAtIndex(int) { return true; }
    // After a click or the overflow menu selected a button.
    virtual void didSelectButtonAtIndex(int) {}
    // A right click: the menu to show, or none.
    virtual QMenu* menuForButtonIndex(int) { return nullptr; }
    // A double click.
    virtual void renameItemAtIndex(int) {}
    // A button was dragged out of the bar with Control held.
    virtual void trashButtonAtIndex(int) {}
    // Record rows were dropped on a plain group's button; answers whether they were taken.
    virtual bool performDragWithInfo(const QMimeData&, int) { return false; }
};
