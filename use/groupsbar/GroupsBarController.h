#pragma once

#include "GroupEntry.h"
#include "GroupsBarDelegate.h"

#include <QObject>
#include <QPoint>
#include <QStringList>

class GroupsBarView;
class UseSectionContext;

// Keeps the groups bar in step with the database: "All" and one button per group in store
// order, the section's selected group on. A click selects through the section; what the bar
// can not decide itself (menus, rename, deletion, records dropped on a group) goes out as
// signals to the group commands.
class GroupsBarController : public QObject, public GroupsBarDelegate {
    Q_OBJECT
public:
    GroupsBarController(UseSectionContext& section, GroupsBarView* bar, QObject* parent = nullptr);

    GroupsBarView* bar() const { return bar_; }
    // Fills the bar from the store and selects the section's group (or "All" when it is gone).
    void reload();
    // Turns on the section's selected group, which a command may have chosen.
    void showSelectedGroup();

    // The bar's entries as the store has them: "All", then each group's name.
    static QStringList titles(const GroupList& groups);

    // GroupsBarDelegate
    bool shouldSelectButtonAtIndex(int index) override;
    void didSelectButtonAtIndex(int index) override;
    QMenu* menuForButtonIndex(int index) override;
    void renameItemAtIndex(int index) override;
    void trashButtonAtIndex(int index) override;
    bool performDragWithInfo(const QMimeData& data, int index) override;

signals:
    // A right click on a button (already selected): the group menu for that bar index.
    void menuRequested(int index);
    // A double click: rename a plain group, edit a smart group's rules.
    void renameRequested(int index);
    // A group dragged out of the bar: delete it.
    void deleteRequested(int index);
    // Record rows of the listed records dropped on a plain group.
    void recordsDropped(const QList<int>& rows, int index);

private:
    UseSectionContext& section_;
    GroupsBarView* bar_;
};
