#pragma once

#include "CommandTarget.h"
#include "GroupMember.h"
#include "RecordGroupMenus.h"
#include "SmartGroupCommands.h"

#include <QObject>
#include <QPointer>

#include <functional>
#include <memory>

class QMenu;
class QWidget;
class UseSectionContext;

// The group half of the Use section: new, renamed, duplicated, deleted and reordered groups,
// records added by drops, the group button menu, and a new database from the listed records.
// Smart groups (`SmartGroupCommands`) and the Group menu of the selected records
// (`RecordGroupMenus`) are its parts; the section reaches them through it. Works through the
// section and its document only; the groups bar and the reorder sheet call in with bar positions
// (0 "All", i >= 1 the group at store position i - 1).
class GroupCommands : public QObject, public CommandTarget {
    Q_OBJECT
public:
    // What the new database from a group needs of the library, which the Use section does not
    // depend on: its name rules and its whole-bundle copy.
    struct LibraryServices {
        std::function<bool(const QString&)> isUsableName;
        std::function<QString(const QString&)> unusableNameText;
        // Copies bundle `source` to `target`; false leaves nothing at `target`.
        std::function<bool(const QString& source, const QString& target)> copyBundle;
        // Whether `folder` holds `fileName` by the library's rule; without it, an entry of
        // exactly that name.
        std::function<bool(const QString& folder, const QString& fileName)> nameTaken;
    };

    // Tags of the group button menu.
    enum GroupMenuTag {
        GroupMenuRename = 0,
        GroupMenuDuplicate = 1,
        GroupMenuNewDatabase = 2,
        GroupMenuDelete = 3,
        GroupMenuReorder = 6,
    };
    // Tag of the Group menu item that makes a group of the selected records.
    static constexpr int kNewGroupFromSelectionTag = RecordGroupMenus::kNewGroupFromSelectionTag;

    explicit GroupCommands(UseSectionContext& section, QObject* parent = nullptr);
    ~GroupCommands() override;

    void setLibraryServices(LibraryServices services) { library_ = std::move(services); }

    // MenuGroupsOfSelection (its submenu is the Group menu), MenuNewGroup (the menus holding it
    // get the selected group's commands appended), MenuNewSmartGroup.
    bool validate(int tag, QAction& action) override;
    void perform(int tag) override;

    // The menu of the bar's plus button and of its void button: "New Group", "New Smart Group".
    // The caller owns the menu.
    QMenu* newGroupMenu(QWidget* parent = nullptr);
    void addNewGroup();
    void addNewSmartGroup();
    // Asks a name and makes a plain group at that bar position (last: the group count + 1).
    void addGroupAtPosition(int position);
    // A click on a bar button: the record undo entries of the group left go, then the
    // group's records are listed.
    void groupButtonClicked(int position);
    // A double click on a button: renames a plain group, edits a smart one.
    void renameGroupAt(int position);
    void duplicateGroupAt(int position);
    // Asks first; false when not deleted.
    bool deleteGroupAt(int position);
    // Rows of the listed records dropped on a plain group's button.
    bool addRowsToGroup(const QList<int>& rows, int position);
    // A new database of the listed records, without groups.
    void newDatabaseFromListedRecords();
    // The reorder sheet ended: code 1 applies `order`.
    void reorderFinished(int returnCode, const QList<GroupOrderEntry>& order);
    // The entries the reorder sheet starts with: every group in store order.
    QList<GroupOrderEntry> reorderEntries() const;

    // The menu of a group button; selects that group first. The caller owns the menu.
    QMenu* groupMenu(int position, QWidget* parent = nullptr);
    // The items of that menu for the group at `position`, owned by `owner`.
    QList<QAction*> groupMenuActions(int position, QObject* owner);
    void performGroupMenuCommand(int tag);

    // The Group menu of the selected records; the caller owns the menu.
    QMenu* recordGroupMenu(QWidget* parent = nullptr);
    void fillRecordGroupMenu(QMenu* menu);
    void recordGroupMenuChosen(int tag, Qt::CheckState state);
    // The context menu of the selected records; none when nothing is selected.
    QMenu* recordContextMenu(QWidget* parent = nullptr);
    // A right click on `row` of the listed records (-1 or past the end: below the rows). An
    // unselected row becomes the selection; a click below the rows keeps it. The menu to show,
    // or none when nothing is selected.
    QMenu* contextMenuForRightClick(int row, QWidget* parent = nullptr);

    // Tells the user, once the window is up, which smart groups the load changed because
    // their rules named a field or a choice that is gone.
    void reportSmartGroupsChangedAtLoad();

    // The rule sheet, made on first use.
    RuleViewManager* ruleManager();
    // What the sheet's OK and Cancel run.
    bool ruleViewDidClose(RuleViewManager& sheet, int button);

signals:
    // The group menu's "Reorder Groups": show the reorder sheet with these entries.
    void reorderRequested(const QList<GroupOrderEntry>& entries);
    // The context menu's record commands, performed by the section.
    void duplicateRecordsRequested();
    void deleteRecordsRequested();

private:
    bool createDatabaseCopy(const QString& target);
    // Appends the selected group's menu items to every menu that holds `newGroup`.
    void appendSelectedGroupCommands(const QAction& newGroup);

    UseSectionContext& section_;
    LibraryServices library_;
    RecordGroupMenus recordMenus_;
    SmartGroupCommands smartGroups_;
    std::unique_ptr<QMenu> selectionMenu_;
    QPointer<QObject> selectedGroupCommands_; // owns the copies in the menus
    QString selectedGroupKind_;               // what the copies were made for
};
