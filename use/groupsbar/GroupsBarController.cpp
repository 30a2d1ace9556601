/*
 * Rebuilds the groups bar's buttons from the store whenever the document reports groupsChanged,
 * and answers the bar's delegate calls. Selection goes through the section's selected group
 * position, which is a bar index. Menus, renames, deletions and record drops go out as signals
 * carrying that index. Index 0 ("All") never raises a rename or a delete.
 */
#include "GroupsBarController.h"

#include "DatabaseDocument.h"
#include "GroupsBarButton.h"
#include "GroupsBarView.h"
#include "RowDragPayload.h"
#include "UseSectionContext.h"

GroupsBarController::GroupsBarController(UseSectionContext& section, GroupsBarView* bar,
                                         QObject* parent)
    : QObject(parent), section_(section), bar_(bar)
{
    bar_->setDelegate(this);
    const DatabaseDocument& document = section_.document();
    connect(&document, &DatabaseDocument::groupsChanged, this, &GroupsBarController::reload);
}

QStringList GroupsBarController::titles(const GroupList& groups)
{
    // "All" comes first, so entry i names store group i − 1.
    QStringList titles{tr("All")};
    for (const GroupEntry& group : groups)
        titles.append(group.name);
    return titles;
}

void GroupsBarController::reload()
{
    const GroupList& groups = section_.document().store().groupTable().groups();
    QList<GroupsBarButton*> buttons;
    // With no groups the bar is empty, without even an "All" button.
    if (!groups.isEmpty()) {
        buttons.append(new GroupsBarButton(tr("All"), false));
        for (const GroupEntry& group : groups)
            buttons.append(new GroupsBarButton(group.name, group.smart));
    }
    bar_->setItemsArray(buttons);
    int position = section_.selectedGroupPosition();
    if (buttons.isEmpty()) {
        // With nothing shown, the selection falls back to 0 unless it is already 0.
        if (position != 0)
            section_.selectGroupPosition(0);
        return;
    }
    // A position past the buttons, such as 4 with only 4 buttons after a deletion, falls back to
    // "All".
    if (position < 0 || position >= buttons.size()) {
        position = 0;
        section_.selectGroupPosition(0);
    }
    bar_->setSelectedItem(position);
}

void GroupsBarController::showSelectedGroup()
{
    bar_->setSelectedItem(section_.selectedGroupPosition());
}

bool GroupsBarController::shouldSelectButtonAtIndex(int)
{
    // Any pending edit is committed before the selection can change; the click is always allowed.
    section_.commitPendingEdit();
    return true;
}

void GroupsBarController::didSelectButtonAtIndex(int index)
{
    section_.selectGroupPosition(index);
}

QMenu* GroupsBarController::menuForButtonIndex(int index)
{
    // The menu is handled by whoever receives the signal; returning null means the bar shows none
    // of its own.
    emit menuRequested(index);
    return nullptr;
}

void GroupsBarController::renameItemAtIndex(int index)
{
    if (index > 0)
        emit renameRequested(index);
}

void GroupsBarController::trashButtonAtIndex(int index)
{
    if (index > 0)
        emit deleteRequested(index);
}

bool GroupsBarController::performDragWithInfo(const QMimeData& data, int index)
{
    // The rows are checked against the number of listed records; a payload that fails that check
    // refuses the drop.
    const std::optional<QList<int>> rows =
        RowDragPayload::read(data, int(section_.listedRecords().size()));
    if (!rows)
        return false;
    emit recordsDropped(*rows, index);
    return true;
}

#include "moc_GroupsBarController.cpp"
