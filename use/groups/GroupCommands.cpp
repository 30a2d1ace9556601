/*
 * Carries out the group commands of the Use section on the section's document. Plain groups are
 * created, renamed, duplicated, deleted, reordered and given dropped records here; smart group
 * sheets and the selected records' Group menu are passed on to SmartGroupCommands and
 * RecordGroupMenus. Callers pass bar positions, where 0 is "All" and store index is position - 1.
 * A store change is typically preceded by committing the pending edit and clearing FileFailure,
 * and followed by stamping the edit date and selecting a bar position. The new-database command
 * stays disabled until LibraryServices provides copyBundle and isUsableName.
 */
#include "GroupCommands.h"

#include "Alert.h"
#include "Clock.h"
#include "DatabaseDocument.h"
#include "FileFailure.h"
#include "FolderPaths.h"
#include "GroupCommandSteps.h"
#include "GroupNames.h"
#include "MenuChoice.h"
#include "MenuCommandTag.h"
#include "NotificationCenter.h"
#include "NotificationNames.h"
#include "SmartGroupLoadReport.h"
#include "UseSectionContext.h"

#include <QAction>
#include <QDir>
#include <QMenu>
#include <QPointer>
#include <QSet>
#include <QWidget>

namespace {

// Appended to the typed name to form the bundle's file name in the databases folder.
const QString kBundleExtension = QStringLiteral(".cardexo");

} // namespace

GroupCommands::GroupCommands(UseSectionContext& section, QObject* parent)
    : QObject(parent), section_(section), recordMenus_(section), smartGroups_(section)
{
    // The record menus' duplicate and delete requests are re-emitted as this object's signals, so
    // the section connects only to this object.
    connect(&recordMenus_, &RecordGroupMenus::duplicateRecordsRequested, this,
            &GroupCommands::duplicateRecordsRequested);
    connect(&recordMenus_, &RecordGroupMenus::deleteRecordsRequested, this,
            &GroupCommands::deleteRecordsRequested);
}

GroupCommands::~GroupCommands() = default;

// --- Menu commands ---------------------------------------------------------------------------

bool GroupCommands::validate(int tag, QAction& action)
{
    switch (tag) {
    case MenuGroupsOfSelection: {
        // Enabled only with a selection; its submenu is the Group menu of those rows.
        const bool any = !section_.selectedRows().isEmpty();
        if (any) {
            // One menu, filled anew: the menu whose item is being chosen may be the one shown
            // (an alert of that item's command validates the menus again), and must outlive it.
            if (!selectionMenu_)
                selectionMenu_ = std::make_unique<QMenu>();
            else
                selectionMenu_->clear();
            fillRecordGroupMenu(selectionMenu_.get());
            action.setMenu(selectionMenu_.get());
        }
        return any;
    }
    case MenuNewGroup:
        // Both new-group commands need a loaded structure; the plain one also puts the selected
        // group's commands into every menu holding this action.
        if (!section_.document().store().structureLoaded())
            return false;
        appendSelectedGroupCommands(action);
        return true;
    case MenuNewSmartGroup:
        return section_.document().store().structureLoaded();
    // Tags this target does not know stay disabled.
    default:
        return false;
    }
}

void GroupCommands::perform(int tag)
{
    if (tag == MenuNewGroup)
        addNewGroup();
    else if (tag == MenuNewSmartGroup)
        addNewSmartGroup();
}

// --- Plain groups ----------------------------------------------------------------------------

QMenu* GroupCommands::newGroupMenu(QWidget* parent)
{
    auto* menu = new QMenu(parent);
    MenuChoice::add(menu, tr("New Group"), this, [this] { addNewGroup(); });
    MenuChoice::add(menu, tr("New Smart Group"), this, [this] { addNewSmartGroup(); });
    return menu;
}

void GroupCommands::groupButtonClicked(int position)
{
    // The pending edit is committed before the undo entries it would join are dropped.
    section_.commitPendingEdit();
    GroupCommandSteps::clearRecordUndo(section_);
    GroupCommandSteps::showGroupAt(section_, position);
}

void GroupCommands::addNewGroup()
{
    section_.commitPendingEdit();
    GroupCommandSteps::clearRecordUndo(section_);
    const DBManager& store = section_.document().store();
    // With no groups this gives 0, which addGroupAtPosition turns into 1; otherwise count + 1 puts
    // the group last, e.g. 3 groups give bar position 4.
    addGroupAtPosition(
        store.groupTable().groups().isEmpty() ? 0 : int(store.groupTable().groups().size()) + 1);
}

void GroupCommands::addGroupAtPosition(int position)
{
    DatabaseDocument& document = section_.document();
    const DBManager& store = document.store();
    const std::optional<QString> name = GroupCommandSteps::askFreeGroupName(
        section_, tr("Create new group"), tr("Enter the new group name."), tr("OK"));
    if (!name)
        return;
    const bool hadGroups = !store.groupTable().groups().isEmpty();
    // The first group also brings "All" at position 0.
    const int at =
        hadGroups ? std::clamp(position, 1, int(store.groupTable().groups().size()) + 1) : 1;
    // Cleared just before the store call, so the cause FileFailure::withCause reports comes from
    // that call.
    FileFailure::clear();
    if (!document.createGroup(*name, {}, at - 1)) {
        Alert::error(FileFailure::withCause(tr("Error creating new group")), section_.hostWindow());
        return;
    }
    GroupCommandSteps::stampEditDate(section_);
    // The new group is selected, which lists the records it was made with (none here).
    GroupCommandSteps::showGroupAt(section_, at);
}

void GroupCommands::renameGroupAt(int position)
{
    DatabaseDocument& document = section_.document();
    const DBManager& store = document.store();
    // Only real groups, bar 1..count; "All" has no name to change.
    if (position < 1 || position > store.groupTable().groups().size())
        return;
    const GroupEntry& group = store.groupTable().groups().at(position - 1);
    if (group.smart) {
        // A smart group opens its rule sheet for editing instead of a name alert.
        smartGroups_.openSheet(false, position);
        return;
    }
    // The name is copied before the alert, and the group is looked up by position again afterwards
    // rather than kept through `group`.
    const QString title = group.name;
    const std::optional<QString> name = GroupCommandSteps::askFreeGroupName(
        section_, tr("Rename Group"), tr("Enter the new name for this group."), tr("Rename"),
        title);
    if (!name)
        return;
    FileFailure::clear();
    if (!document.renameGroup(store.groupTable().groups().at(position - 1), *name)) {
        Alert::error(FileFailure::withCause(tr("Error renaming group")), section_.hostWindow());
        return;
    }
    GroupCommandSteps::stampEditDate(section_);
}

void GroupCommands::duplicateGroupAt(int position)
{
    DatabaseDocument& document = section_.document();
    const DBManager& store = document.store();
    // Position 0 is accepted here: "All" is duplicated into a plain group named from it.
    if (position < 0 || position > store.groupTable().groups().size())
        return;
    const bool smart = position > 0 && store.groupTable().groups().at(position - 1).smart;
    const QString base =
        position == 0 ? tr("All") : store.groupTable().groups().at(position - 1).name;
    // GroupNames::duplicateName derives from `base` a name that no group has.
    const QString name = GroupNames::duplicateName(base, store.groupTable().groups());
    FileFailure::clear();
    bool done = false;
    // A smart copy takes the original's rules and match setting, and fails when the rules cannot
    // be read.
    if (smart) {
        const std::optional<QList<SmartRule>> rules =
            store.smartGroups().rulesArrayForSmartGroupAtIndex(position - 1);
        const int match = store.groupTable().groups().at(position - 1).match;
        // Inserted at store index `position`, just after the original at position - 1; a copy of
        // "All" goes to store index 0.
        done = rules && document.createSmartGroup(name, *rules, position, match);
    } else {
        // A plain copy holds the records listed right now.
        done = document.createGroup(name, section_.listedRecords(), position);
    }
    if (!done) {
        Alert::error(FileFailure::withCause(tr("Error duplicating group")), section_.hostWindow());
        return;
    }
    GroupCommandSteps::stampEditDate(section_);
    // Example: duplicating bar 2 puts the copy at store index 2, shown as bar 3.
    GroupCommandSteps::showGroupAt(section_, position + 1);
}

bool GroupCommands::deleteGroupAt(int position)
{
    DatabaseDocument& document = section_.document();
    const DBManager& store = document.store();
    if (position < 1 || position > store.groupTable().groups().size())
        return false;
    const GroupEntry& group = store.groupTable().groups().at(position - 1);
    AlertRequest request;
    request.messageText = (group.smart ? tr("Are you sure you want to delete the smart group “%1”?")
                                       : tr("Are you sure you want to delete the group “%1”?"))
                              .arg(group.name);
    request.informativeText =
        group.smart
            ? tr("You are about to delete just the smart group, records will not be deleted.")
            : tr("You are about to delete just the group, records will not be deleted.");
    request.buttons = {tr("Delete Group"), tr("Cancel")};
    // Cancel is the default, so Return keeps the group.
    request.defaultButton = 1;
    // The pending edit is committed before the alert, even when the user then cancels.
    section_.commitPendingEdit();
    if (Alert::run(request, section_.hostWindow()).button != 0)
        return false;
    GroupCommandSteps::clearRecordUndo(section_);
    // Read before the groups bar follows the change.
    int selected = section_.selectedGroupPosition();
    // A failed delete returns false with no alert and no date stamp, after the undo entries are
    // already gone.
    if (!document.deleteGroup(position - 1))
        return false;
    GroupCommandSteps::stampEditDate(section_);
    // The deleted group, or the last group gone, gives "All" (0); a later group moves down one,
    // e.g. selected 4 after deleting 2 becomes 3; an earlier one stays.
    if (store.groupTable().groups().isEmpty() || selected == position)
        selected = 0;
    else if (selected > position)
        --selected;
    GroupCommandSteps::showGroupAt(section_, selected);
    return true;
}

bool GroupCommands::addRowsToGroup(const QList<int>& rows, int position)
{
    DatabaseDocument& document = section_.document();
    const DBManager& store = document.store();
    // Smart groups and "All" take no dropped records.
    if (position < 1 || position > store.groupTable().groups().size() ||
        store.groupTable().groups().at(position - 1).smart)
        return false;
    const RecordList& listed = section_.listedRecords();
    RecordList records;
    QSet<int> seen;
    for (int row : rows) {
        // Rows outside the listed records and repeated rows are skipped; the records keep the
        // order of their first row.
        if (row >= 0 && row < listed.size() && !seen.contains(row)) {
            seen.insert(row);
            records.append(listed.at(row));
        }
    }
    // Nothing valid to add gives false without touching the store.
    if (records.isEmpty())
        return false;
    FileFailure::clear();
    if (!document.addRecordsToGroup(records, position - 1)) {
        Alert::error(FileFailure::withCause(tr("Error adding records to the group")),
                     section_.hostWindow());
        return false;
    }
    // The records listed are the same ones: the list and its selection stay as they are.
    GroupCommandSteps::stampEditDate(section_);
    return true;
}

void GroupCommands::reorderFinished(int returnCode, const QList<GroupOrderEntry>& order)
{
    // Only code 1 applies the order; any other code leaves the groups as they were.
    if (returnCode != 1)
        return;
    const int selected = section_.selectedGroupPosition();
    int newSelected = 0;
    // Each entry's position is a group's old store index, so the selected group's new bar position
    // is one past where its old index now stands; e.g. bar 2 (store 1) with order {1, 0} becomes
    // bar 1. "All" stays 0.
    for (int i = 0; selected > 0 && i < order.size(); ++i) {
        if (order.at(i).position == selected - 1)
            newSelected = i + 1;
    }
    FileFailure::clear();
    if (!section_.document().setGroupsOrder(order)) {
        Alert::error(FileFailure::withCause(tr("Error reordering groups")), section_.hostWindow());
        return;
    }
    GroupCommandSteps::stampEditDate(section_);
    GroupCommandSteps::showGroupAt(section_, newSelected);
}

QList<GroupOrderEntry> GroupCommands::reorderEntries() const
{
    QList<GroupOrderEntry> entries;
    const GroupList& groups = section_.document().store().groupTable().groups();
    for (int i = 0; i < groups.size(); ++i)
        entries.append({groups.at(i).name, i});
    return entries;
}

void GroupCommands::reportSmartGroupsChangedAtLoad()
{
    // Names of the smart groups whose rules were reset, as recorded for this bundle path; none
    // means no alert.
    const QStringList names = SmartGroupLoadReport::take(section_.document().bundlePath());
    if (names.isEmpty())
        return;
    QString text;
    // One group gets a singular sentence; several get their names quoted and joined with commas.
    if (names.size() == 1) {
        text = tr("A rule of the smart group “%1” named a field or a choice that no longer "
                  "exists and was reset. Edit the smart group to choose its records again.")
                   .arg(names.first());
    } else {
        QStringList quoted;
        for (const QString& name : names)
            quoted.append(tr("“%1”").arg(name));
        text = tr("Rules of the smart groups %1 named a field or a choice that no longer exists "
                  "and were reset. Edit these smart groups to choose their records again.")
                   .arg(quoted.join(tr(", ")));
    }
    // After the window has come up, so that the alert stands in front of it.
    QMetaObject::invokeMethod(
        this, [this, text] { Alert::info(text, section_.hostWindow()); }, Qt::QueuedConnection);
}

// --- Group button menu -----------------------------------------------------------------------

QMenu* GroupCommands::groupMenu(int position, QWidget* parent)
{
    const GroupList& groups = section_.document().store().groupTable().groups();
    // Positions 0 ("All") to count; anything else gives no menu.
    if (position < 0 || position > groups.size())
        return nullptr;
    // The record undo entries stay: they name their records by ID.
    if (position != section_.selectedGroupPosition())
        section_.selectGroupPosition(position);
    auto* menu = new QMenu(parent);
    // The menu owns its actions, so they are deleted with it.
    menu->addActions(groupMenuActions(position, menu));
    return menu;
}

QList<QAction*> GroupCommands::groupMenuActions(int position, QObject* owner)
{
    const GroupList& groups = section_.document().store().groupTable().groups();
    // A position out of range is treated as a plain group.
    const bool smart = position > 0 && position <= groups.size() && groups.at(position - 1).smart;
    QList<QAction*> actions;
    const auto add = [&](const QString& title, int tag) {
        auto* action = new QAction(title, owner);
        // The tag is stored in the action's data and also bound into the handler, which runs
        // performGroupMenuCommand.
        action->setData(tag);
        MenuChoice::connect(action, this, [this, tag] { performGroupMenuCommand(tag); });
        actions.append(action);
        return action;
    };
    // "All" gets no rename or delete item; it keeps duplicate, new database and reorder.
    if (position > 0)
        add(smart ? tr("Edit Smart Group…") : tr("Rename Group…"), GroupMenuRename);
    add(smart ? tr("Duplicate Smart Group…") : tr("Duplicate Group…"), GroupMenuDuplicate);
    QAction* newDatabase = add(smart ? tr("Create New Database Based On This Smart Group…")
                                     : tr("Create New Database Based On This Group…"),
                               GroupMenuNewDatabase);
    // Enabled only with records listed and both copyBundle and isUsableName set;
    // newDatabaseFromListedRecords tests the same again.
    newDatabase->setEnabled(!section_.listedRecords().isEmpty() && library_.copyBundle &&
                            library_.isUsableName);
    if (position > 0)
        add(smart ? tr("Delete Smart Group…") : tr("Delete Group…"), GroupMenuDelete);
    auto* separator = new QAction(owner);
    separator->setSeparator(true);
    actions.append(separator);
    add(tr("Reorder Groups"), GroupMenuReorder);
    return actions;
}

void GroupCommands::appendSelectedGroupCommands(const QAction& newGroup)
{
    const GroupList& groups = section_.document().store().groupTable().groups();
    const int position = section_.selectedGroupPosition();
    const bool smart = position > 0 && position <= groups.size() && groups.at(position - 1).smart;
    // Key of what the copies show: bar position, smart flag and whether no records are listed,
    // e.g. "2 1 0"; empty when there are no groups, which removes the copies.
    const QString kind = groups.isEmpty() ? QString()
                                          : QStringLiteral("%1 %2 %3")
                                                .arg(position)
                                                .arg(smart)
                                                .arg(section_.listedRecords().isEmpty());
    // Made again only when they change: validation also runs while one of them is running
    // its command (an alert took the focus).
    if (kind != selectedGroupKind_) {
        if (selectedGroupCommands_) {
            // Old copies are taken out of each menu they were added to before their owner goes.
            for (QAction* copy : selectedGroupCommands_->findChildren<QAction*>())
                for (QObject* holder : copy->associatedObjects())
                    if (auto* menu = qobject_cast<QMenu*>(holder))
                        menu->removeAction(copy);
            // Deleted later rather than at once, since one of these actions may be the one whose
            // command is running.
            selectedGroupCommands_->deleteLater();
        }
        selectedGroupCommands_ = nullptr;
        selectedGroupKind_ = kind;
        if (!kind.isEmpty()) {
            selectedGroupCommands_ = new QObject(this);
            // Made first, so it is the first direct child and leads the copies; groupMenuActions'
            // own list does not contain it.
            auto* separator = new QAction(selectedGroupCommands_);
            separator->setSeparator(true);
            // Only ownership is used here: the actions become children of selectedGroupCommands_,
            // after the separator in creation order.
            groupMenuActions(position, selectedGroupCommands_);
        }
    }
    if (!selectedGroupCommands_)
        return;
    const QList<QAction*> copies =
        selectedGroupCommands_->findChildren<QAction*>(Qt::FindDirectChildrenOnly);
    // Each menu showing newGroup gets the copies once; a menu that already holds the separator is
    // skipped, so repeated validation adds nothing twice.
    for (QObject* holder : newGroup.associatedObjects())
        if (auto* menu = qobject_cast<QMenu*>(holder);
            menu && !menu->actions().contains(copies.first()))
            menu->addActions(copies);
}

void GroupCommands::performGroupMenuCommand(int tag)
{
    // Every command acts on the selected bar position, which groupMenu set before the menu was
    // shown.
    const int position = section_.selectedGroupPosition();
    switch (tag) {
    case GroupMenuRename:
        renameGroupAt(position);
        break;
    case GroupMenuDuplicate:
        duplicateGroupAt(position);
        break;
    case GroupMenuNewDatabase:
        newDatabaseFromListedRecords();
        break;
    case GroupMenuDelete:
        deleteGroupAt(position);
        break;
    case GroupMenuReorder:
        // Only asks the section to show the sheet; reorderFinished applies what it returns.
        emit reorderRequested(reorderEntries());
        break;
    default:
        break;
    }
}

// --- New database from the listed records ----------------------------------------------------

void GroupCommands::newDatabaseFromListedRecords()
{
    // The same test that enables the menu item.
    if (!library_.copyBundle || !library_.isUsableName || section_.listedRecords().isEmpty())
        return;
    section_.commitPendingEdit();
    // The window, and this section with it, may close while an alert is up.
    const QPointer<QWidget> window = section_.hostWindow();
    QString name;
    QString target;
    for (;;) {
        if (!window)
            return;
        // No placeholder: every pass starts with an empty field.
        const AlertResult answer = GroupCommandSteps::askName(
            tr("Create Database"), tr("Insert database name"), tr("OK"), window);
        if (answer.button != 0 || answer.text.isEmpty())
            return;
        name = answer.text;
        // The typed name becomes a file name: only a plain name of the library's rules.
        if (!library_.isUsableName(name)) {
            // Without unusableNameText the warning shows only the typed name.
            Alert::warning(library_.unusableNameText ? library_.unusableNameText(name) : name,
                           window);
            continue;
        }
        const QString folder = FolderPaths::databasesPath();
        const QString fileName = name + kBundleExtension;
        target = QDir(folder).filePath(fileName);
        // Without a library rule, an existing entry or a symbolic link of that name counts as
        // taken; isSymLink also catches a link whose target is missing, which QFileInfo::exists
        // reports as absent.
        const bool taken = library_.nameTaken
                               ? library_.nameTaken(folder, fileName)
                               : QFileInfo::exists(target) || QFileInfo(target).isSymLink();
        if (!taken)
            break;
        Alert::warning(tr("Database “%1” already exists. Please insert another name.").arg(name),
                       window);
    }
    // The whole bundle is copied, then cut down to the listed records.
    if (!library_.copyBundle(section_.document().bundlePath(), target)) {
        Alert::error(tr("Error creating database from group records"), window);
        return;
    }
    if (!createDatabaseCopy(target)) {
        // A copy that could not be cut down is removed, so no partial database stays in the
        // folder.
        QDir(target).removeRecursively();
        Alert::error(tr("Error creating database from group records"), window);
        return;
    }
    Alert::run({tr("Success"), tr("Database created successfully"), {tr("OK")}}, window);
    // Listeners get the typed name, without the bundle extension.
    NotificationCenter::defaultCenter().post(NotificationName::NewDatabaseCreated, nullptr,
                                             {{NotificationKey::NewDatabaseName, name}});
}

// Makes the copied bundle at `target` hold only the listed records, no groups and the dates of
// now. False when any step failed.
bool GroupCommands::createDatabaseCopy(const QString& target)
{
    // No view shows the copy before the library lists it.
    DatabaseDocument copy(target);
    // The copy is read through its own document, apart from the open one.
    if (!copy.read())
        return false;
    // The groups go first, so that deleting the records rewrites none of them.
    if (!copy.store().groupTable().groups().isEmpty() && !copy.deleteAllGroups())
        return false;
    // Records are matched by recId, which the copy shares with the open database.
    QSet<qint64> listed;
    for (const RecordPtr& record : section_.listedRecords())
        listed.insert(record->recId);
    // Every record of the copy that is not listed goes; with all records listed the list is empty.
    QList<qint64> unlisted;
    for (const RecordPtr& record : copy.store().records().dbData()) {
        if (!listed.contains(record->recId))
            unlisted.append(record->recId);
    }
    if (!copy.deleteRecords(unlisted))
        return false;
    const QDateTime now = Clock::currentDateTime();
    // Both dates get the same instant; the edit date is not written when the creation date fails.
    return copy.setCreationDate(now) && copy.setEditDate(now);
}

// --- Group menu of the selected records ------------------------------------------------------

QMenu* GroupCommands::recordGroupMenu(QWidget* parent)
{
    // This and the next four methods pass straight through to RecordGroupMenus.
    return recordMenus_.groupMenu(parent);
}

void GroupCommands::fillRecordGroupMenu(QMenu* menu)
{
    recordMenus_.fillGroupMenu(menu);
}

void GroupCommands::recordGroupMenuChosen(int tag, Qt::CheckState state)
{
    recordMenus_.groupMenuChosen(tag, state);
}

QMenu* GroupCommands::recordContextMenu(QWidget* parent)
{
    return recordMenus_.contextMenu(parent);
}

QMenu* GroupCommands::contextMenuForRightClick(int row, QWidget* parent)
{
    return recordMenus_.contextMenuForRightClick(row, parent);
}

// --- Smart groups ----------------------------------------------------------------------------

void GroupCommands::addNewSmartGroup()
{
    section_.commitPendingEdit();
    GroupCommandSteps::clearRecordUndo(section_);
    // true with 0 opens the sheet for a new smart group, not for one at a bar position.
    smartGroups_.openSheet(true, 0);
}

RuleViewManager* GroupCommands::ruleManager()
{
    // Passed through to SmartGroupCommands, which makes the sheet on first use.
    return smartGroups_.ruleManager();
}

bool GroupCommands::ruleViewDidClose(RuleViewManager& sheet, int button)
{
    return smartGroups_.ruleViewDidClose(sheet, button);
}

#include "moc_GroupCommands.cpp"
