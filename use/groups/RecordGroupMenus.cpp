/*
 * Turns the selection's Group menu items into Qt menus and carries out the chosen item on the
 * section's document. Each action's handler keeps its item's tag and state. groupMenuChosen reads
 * them to take the records out of all groups, make a new group of them, or add them to or remove
 * them from one plain group. Every document change clears FileFailure first so a failure alert
 * shows its cause, and every success stamps the edit date.
 */
#include "RecordGroupMenus.h"

#include "DatabaseDocument.h"
#include "FileFailure.h"
#include "GroupCommandSteps.h"
#include "MenuChoice.h"
#include "RecordGroupMenuModel.h"
#include "UseSectionContext.h"

#include <QAction>
#include <QMenu>
#include <QPainter>

namespace {

// A dash for items some of the selected records belong to.
QIcon mixedStateIcon()
{
    QPixmap pixmap(16, 16);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.fillRect(QRect(4, 7, 8, 2), Qt::black);
    return QIcon(pixmap);
}

} // namespace

RecordGroupMenus::RecordGroupMenus(UseSectionContext& section, QObject* parent)
    : QObject(parent), section_(section)
{
}

QMenu* RecordGroupMenus::groupMenu(QWidget* parent)
{
    auto* menu = new QMenu(parent);
    fillGroupMenu(menu);
    return menu;
}

void RecordGroupMenus::fillGroupMenu(QMenu* menu)
{
    const GroupList& groups = section_.document().store().groupTable().groups();
    const QList<RecordGroupMenuItem> items =
        RecordGroupMenuModel::items(groups, section_.selectedRecords());
    const auto add = [this, menu](const RecordGroupMenuItem& item) {
        QAction* action = menu->addAction(item.title);
        action->setData(item.tag);
        // Only a fully checked item is checkable and shows a tick. A partly checked one stays
        // uncheckable and shows the dash icon instead.
        action->setCheckable(item.state == Qt::Checked);
        action->setChecked(item.state == Qt::Checked);
        if (item.state == Qt::PartiallyChecked)
            action->setIcon(mixedStateIcon());
        // Copied out because item is a reference, and in the last add call it refers to a
        // temporary that is gone by the time the handler runs.
        const int tag = item.tag;
        const Qt::CheckState state = item.state;
        MenuChoice::connect(action, this, [this, tag, state] { groupMenuChosen(tag, state); });
    };
    // items is never empty here, since the model always puts "None" first.
    add(items.first());
    // The separator under "None" appears only when plain groups follow it.
    if (items.size() > 1)
        menu->addSeparator();
    for (qsizetype i = 1; i < items.size(); ++i)
        add(items.at(i));
    menu->addSeparator();
    add({tr("New Group from Selection…"), kNewGroupFromSelectionTag, Qt::Unchecked});
}

void RecordGroupMenus::groupMenuChosen(int tag, Qt::CheckState state)
{
    DatabaseDocument& document = section_.document();
    const DBManager& store = document.store();
    const RecordList records = section_.selectedRecords();
    if (records.isEmpty())
        return;
    QWidget* window = section_.hostWindow();
    const int selected = section_.selectedGroupPosition();
    if (tag == RecordGroupMenuModel::kNoneTag) {
        FileFailure::clear();
        if (!document.removeRecordsFromAllGroups(records)) {
            Alert::error(FileFailure::withCause(tr("Error removing records")), window);
            return;
        }
        GroupCommandSteps::stampEditDate(section_);
        return;
    }
    if (tag == kNewGroupFromSelectionTag) {
        const std::optional<QString> name = GroupCommandSteps::askFreeGroupName(
            section_, tr("Create New Group"), tr("Insert group name"), tr("OK"));
        if (!name)
            return;
        // With no groups the new group goes at position 0; otherwise at the selected group's
        // position. The section is then asked to show position at + 1.
        const int at = store.groupTable().groups().isEmpty() ? 0 : selected;
        FileFailure::clear();
        if (!document.createGroup(*name, records, at)) {
            Alert::error(FileFailure::withCause(tr("Error creating new group")), window);
            return;
        }
        GroupCommandSteps::stampEditDate(section_);
        GroupCommandSteps::showGroupAt(section_, at + 1);
        return;
    }
    // The group table may have changed since the menu was built. A tag past its end, or one that
    // now names a smart group, does nothing.
    if (tag < 1 || tag > store.groupTable().groups().size() ||
        store.groupTable().groups().at(tag - 1).smart)
        return;
    // A fully checked item takes the records out of the group. An unchecked or partly checked one
    // adds them to it.
    const bool remove = state == Qt::Checked;
    FileFailure::clear();
    const bool done = remove ? document.removeRecordsFromGroup(records, tag - 1)
                             : document.addRecordsToGroup(records, tag - 1);
    if (!done) {
        Alert::error(FileFailure::withCause(remove ? tr("Error removing records from group")
                                                   : tr("Error adding records to group")),
                     window);
        return;
    }
    GroupCommandSteps::stampEditDate(section_);
}

QMenu* RecordGroupMenus::contextMenu(QWidget* parent)
{
    // Counts selected rows, so the Duplicate and Delete titles follow the size of the selection.
    const int count = int(section_.selectedRows().size());
    if (count == 0)
        return nullptr;
    auto* menu = new QMenu(parent);
    // Parented to the context menu, so the Group menu is deleted with it.
    QMenu* groups = groupMenu(menu);
    groups->setTitle(tr("Group"));
    menu->addMenu(groups);
    MenuChoice::add(menu, count == 1 ? tr("Duplicate Record") : tr("Duplicate Records"), this,
                    [this] { emit duplicateRecordsRequested(); });
    MenuChoice::add(menu, count == 1 ? tr("Delete Record…") : tr("Delete Records…"), this,
                    [this] { emit deleteRecordsRequested(); });
    return menu;
}

QMenu* RecordGroupMenus::contextMenuForRightClick(int row, QWidget* parent)
{
    // With nothing listed no menu is made, whatever the row.
    const int count = int(section_.listedRecords().size());
    if (count == 0)
        return nullptr;
    // A click below the last row names no record: the selection stays as it is.
    if (row >= 0 && row < count && !section_.selectedRows().contains(row))
        section_.selectRows({row});
    return contextMenu(parent);
}

#include "moc_RecordGroupMenus.cpp"
