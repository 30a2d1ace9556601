/*
 * Builds one shared action per titled command of the menu table, keyed by tag, plus a separate
 * Quit action, and places those same actions into every window's menu bar. Menus enable their
 * items by validation when they open and enable them all again when they close. Every choice, from
 * a menu or a shortcut, goes through menuAction: it commits the main window's focus, validates
 * again, checks the cloud folder, asks the close-all confirmation for backup, restore and sync
 * commands, and then performCommand routes the tag by its scope to the key database window, the
 * library, the device sync, or this object's own perform. Windows closed for a device-sync run are
 * remembered with their bundle identity and reopened after the run when their bundle is unchanged.
 */
#include "MainMenuCommands.h"

#include "AboutWindow.h"
#include "AccessCodeLock.h"
#include "DBWindow.h"
#include "FocusedTextCommands.h"
#include "MainController.h"
#include "MenuCommandTag.h"
#include "OpenSectionInterface.h"
#include "PreferencesWindow.h"
#include "QuitRefusalRegistry.h"
#include "TextWindow.h"
#include "WebAddress.h"

#include "Alert.h"
#include "FolderPaths.h"
#include "MenuChoice.h"
#include "SettingsKeys.h"
#include "ShellAlert.h"

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QMenu>
#include <QMenuBar>
#include <QPointer>

#include <sys/stat.h>

namespace {
// Marks the actions of the menu table, as against copies and library menus shown beside them.
constexpr char kCommandProperty[] = "menuCommand";
} // namespace

// The controller is the QObject parent, so the commands and their actions go with it; the actions
// exist from construction on, before any menu bar is filled.
MainMenuCommands::MainMenuCommands(MainController& app) : QObject(&app), app_(app)
{
    buildActions();
}

OpenSectionInterface* MainMenuCommands::library() const
{
    return app_.openSectionController();
}

// The tag stored in data() is how validateMenuItem and menuAction recover the command, and the
// property lets commandsOf tell table actions apart. A repeated tag leaves the hash pointing at
// the last action made for it.
QAction* MainMenuCommands::makeAction(int tag, const QString& title, const QKeySequence& shortcut)
{
    auto* action = new QAction(title, this);
    action->setData(tag);
    action->setProperty(kCommandProperty, true);
    if (!shortcut.isEmpty())
        action->setShortcut(shortcut);
    MenuChoice::connect(action, this, [this, action] { menuAction(action); });
    actions_.insert(tag, action);
    return action;
}

void MainMenuCommands::buildActions()
{
    // Table entries without a title get no action, so actionForTag returns null for their tag.
    for (const MenuCommand& command : menuCommands()) {
        if (!command.title)
            continue;
        QAction* action =
            makeAction(command.tag, QCoreApplication::translate("MainController", command.title),
                       command.shortcut);
        // Commands flagged fieldKeys get a widget-scoped shortcut, so their keys are not taken as
        // window-wide shortcuts.
        if (command.fieldKeys)
            action->setShortcutContext(Qt::WidgetShortcut);
    }

    // Quit has no tag, no command property and no place in actions_: menus never validate or
    // disable it, and it goes straight to requestQuit. QuitRole lets Qt place it where the
    // platform expects its quit item.
    quitAction_ = new QAction(tr("Quit"), this);
    quitAction_->setShortcut(QKeySequence::Quit);
    quitAction_->setMenuRole(QAction::QuitRole);
    MenuChoice::connect(quitAction_, this, [this] { app_.requestQuit(); });
}

namespace {
// One entry of a menu: a command's tag, a separator, or a submenu with its own entries.
struct MenuEntry {
    // A tag of -1 with an empty submenu title is a separator; fill checks the submenu title first.
    int tag = -1;
    QString submenu;
    QList<MenuEntry> entries;
};
const MenuEntry kSeparator{};

// A negative tag becomes a separator, e.g. {MenuUndo, -1, MenuCut} gives action, separator,
// action.
QList<MenuEntry> items(const QList<int>& tags)
{
    QList<MenuEntry> entries;
    for (int tag : tags)
        entries.append(tag < 0 ? kSeparator : MenuEntry{tag, {}, {}});
    return entries;
}

MenuEntry submenu(const QString& title, const QList<int>& tags)
{
    return MenuEntry{-1, title, items(tags)};
}

// The commands of the menu table a menu holds (not the quit item or copies shown beside them).
QList<QAction*> commandsOf(QMenu* menu)
{
    QList<QAction*> commands;
    for (QAction* action : menu->actions()) {
        if (action->property(kCommandProperty).toBool())
            commands.append(action);
    }
    return commands;
}

// Assumes the text-command tags form one contiguous range, from MenuCut to MenuSelectAll.
bool isTextCommand(int tag)
{
    return tag >= MenuCut && tag <= MenuSelectAll;
}

// The Groups menu holds New Group and New Smart Group; what follows them is the key window's copy
// of its selected group's menu, which the window appends again at each validation.
void keepFirstTwoItemsOfMenusHolding(const QAction& newGroup)
{
    // The New Group action sits in one Groups menu per filled menu bar; each of them is cut back
    // to its first two entries. A menu holding [New Group, New Smart Group, separator, A, B] keeps
    // only the first two, and the removed actions are not deleted.
    for (QObject* holder : newGroup.associatedObjects()) {
        auto* menu = qobject_cast<QMenu*>(holder);
        if (!menu)
            continue;
        const QList<QAction*> items = menu->actions();
        for (qsizetype i = 2; i < items.size(); ++i)
            menu->removeAction(items.at(i));
    }
}
} // namespace

// The open database windows at the end of the Window menu, the key one checked, so that a
// covered window can be found.
void MainMenuCommands::listOpenWindows(QMenu* menu)
{
    // Entries from the previous opening carry the openWindow marker and are deleted before the
    // list is rebuilt; deleting an action takes it out of the menu.
    for (QAction* action : menu->actions()) {
        if (action->property("openWindow").toBool())
            delete action;
    }
    const QList<DBWindow*> windows = DBWindow::allWindows();
    bool separated = false;
    for (DBWindow* window : windows) {
        // Hidden windows are skipped unless they are minimized, so a minimized window can still be
        // brought back from here.
        if (!window->isVisible() && !window->isMinimized())
            continue;
        // The separator is added only before the first listed window and carries the same marker,
        // so no separator appears when no window is shown.
        if (!separated) {
            menu->addSeparator()->setProperty("openWindow", true);
            separated = true;
        }
        QAction* action = menu->addAction(window->windowTitle());
        action->setProperty("openWindow", true);
        action->setCheckable(true);
        action->setChecked(window->isActiveWindow());
        // The window may close while its entry still exists; the guarded pointer makes the entry
        // do nothing then.
        QPointer<DBWindow> target(window);
        MenuChoice::connect(action, action, [target] {
            if (!target)
                return;
            // Only the minimized flag is cleared, so a maximized or full-screen state survives the
            // restore.
            if (target->isMinimized())
                target->setWindowState(target->windowState() & ~Qt::WindowMinimized);
            target->show();
            target->raise();
            target->activateWindow();
        });
    }
}

void MainMenuCommands::populateMenuBar(QMenuBar* bar)
{
    // A generic lambda that takes itself as an argument in order to recurse into submenus; every
    // menu it fills, submenus included, gets its own show and hide handlers.
    const auto fill = [this](QMenu* menu, const QList<MenuEntry>& entries, auto& self) -> void {
        for (const MenuEntry& entry : entries) {
            if (!entry.submenu.isEmpty())
                self(menu->addMenu(entry.submenu), entry.entries, self);
            else if (entry.tag < 0)
                menu->addSeparator();
            else
                menu->addAction(actions_.value(entry.tag));
        }
        connect(menu, &QMenu::aboutToShow, this, [this, menu] {
            // Collected first: a validation may change the menu's items.
            for (QAction* action : commandsOf(menu))
                action->setEnabled(validateMenuItem(action));
        });
        connect(menu, &QMenu::aboutToHide, this, [menu] {
            for (QAction* action : commandsOf(menu))
                action->setEnabled(true);
        });
    };
    // fill is captured by reference; both lambdas are used only while this function runs.
    const auto addMenu = [bar, &fill](const QString& title, const QList<MenuEntry>& entries) {
        QMenu* menu = bar->addMenu(title);
        fill(menu, entries, fill);
        return menu;
    };

    QMenu* file =
        addMenu(tr("&File"),
                items({MenuNewDatabase, MenuDuplicateDatabase, MenuDeleteDatabase, -1, MenuImport,
                       MenuExportDatabase, MenuExportAsCSV, MenuExportAsTemplate, -1})
                    << submenu(tr("Mail Database"), {MenuMailDatabase, MenuMailDatabaseAsCSV,
                                                     MenuMailDatabaseAsTemplate})
                    << items({-1, MenuPrint, -1, MenuAccessCode, MenuPreferences, -1}));
    // Quit is appended after the table's entries because it has no tag to list.
    file->addAction(quitAction_);
    addMenu(tr("&Edit"), items({MenuUndo, MenuRedo, -1, MenuCut, MenuCopy, MenuPaste, MenuDelete,
                                MenuSelectAll, -1, MenuFind}));
    addMenu(tr("&Records"),
            items({MenuAddRecord, MenuDuplicateRecord, MenuDeleteRecord, MenuDeleteAllRecords, -1,
                   MenuExportRecord})
                << submenu(tr("Mail Records"),
                           {MenuMailRecordsAsText, MenuMailRecordsAsPDF, MenuMailRecordsAsCSV})
                << kSeparator << MenuEntry{MenuGroupsOfSelection, {}, {}}
                << submenu(tr("Groups"), {MenuNewGroup, MenuNewSmartGroup}));
    addMenu(tr("&View"), items({MenuShowAsCard, MenuShowAsTable, MenuColumns, -1,
                                MenuShowCreatedModifiedDate, -1, MenuSwitchSection}));
    addMenu(tr("&Backup"),
            items({MenuSyncWithDevice, -1, MenuBackUpOnThisComputer, MenuRestoreFromThisComputer,
                   MenuDeleteThisComputerBackups, -1, MenuBackUpDevice, MenuRestoreDevice, -1,
                   MenuBackUpToCloudFolder, MenuSyncWithCloudFolder, MenuRestoreFromCloudFolder,
                   MenuDeleteCloudFolderBackups}));
    addMenu(tr("&Dropbox"),
            items({MenuImportFromDropbox, MenuExportDatabaseToDropbox, MenuExportCSVToDropbox,
                   MenuExportTemplateToDropbox, -1, MenuBackUpToDropbox, MenuRestoreFromDropbox, -1,
                   MenuDropboxSettings}));
    QMenu* windowMenu =
        addMenu(tr("&Window"), items({MenuCloseWindow, -1, MenuDatabases, MenuTemplates, -1,
                                      MenuNextDatabase, MenuPreviousDatabase}));
    // The Window menu also rebuilds its list of open windows each time it opens, after the
    // validation handler connected by fill.
    connect(windowMenu, &QMenu::aboutToShow, this, [windowMenu] { listOpenWindows(windowMenu); });
    addMenu(tr("&Help"), items({MenuHelp, MenuSupport, MenuMakersSite, -1, MenuAcknowledgments,
                                MenuLicenseAgreement, -1, MenuCheckForUpdates, MenuAbout}));
    // Gives the new menus their state-dependent titles and submenus at once, before any menu
    // opens.
    validateAllMenuItems();
}

// The results are discarded: the calls are made for what validation changes on the items, such as
// titles, the Columns submenu, the trimmed Groups menus and the access-code title.
void MainMenuCommands::validateAllMenuItems()
{
    for (QAction* action : std::as_const(actions_))
        validateMenuItem(action);
}

CommandTarget* MainMenuCommands::targetFor(int tag) const
{
    switch (commandScope(tag)) {
    case CommandScope::Window:
        // The key window's own target; nothing when the library or a panel is in front.
        if (auto* window = qobject_cast<DBWindow*>(QApplication::activeWindow()))
            return window->commandTarget();
        return nullptr;
    // Without a library every library-scope command has no target and is therefore disabled.
    case CommandScope::Library:
        return library() ? library()->commandTarget() : nullptr;
    case CommandScope::DeviceSync:
        return app_.deviceSyncCommands();
    case CommandScope::Application:
        // Application commands have no routed target; callers use this object's own validate and
        // perform for them.
        break;
    }
    return nullptr;
}

bool MainMenuCommands::validateMenuItem(QAction* item)
{
    const int tag = item->data().toInt();
    // Retitled or refilled by the key window, if any: what undo and redo would undo, its
    // columns, its selected group's commands.
    if (tag == MenuUndo)
        item->setText(tr("Undo"));
    else if (tag == MenuRedo)
        item->setText(tr("Redo"));
    else if (tag == MenuColumns)
        item->setMenu(nullptr);
    else if (tag == MenuNewGroup)
        keepFirstTwoItemsOfMenusHolding(*item);
    // Any other scope is enabled only when a target exists and accepts the tag. With the library
    // in front, a window-scope command finds no DBWindow, gets null, and is disabled with the
    // reset titles left in place.
    if (commandScope(tag) != CommandScope::Application) {
        CommandTarget* target = targetFor(tag);
        return target && target->validate(tag, *item);
    }
    return validate(tag, *item);
}

bool MainMenuCommands::validate(int tag, QAction& item)
{
    switch (tag) {
    // The application's own windows and pages are always there.
    case MenuAbout:
    case MenuCheckForUpdates:
    case MenuPreferences:
    case MenuHelp:
    case MenuSupport:
    case MenuMakersSite:
    case MenuAcknowledgments:
    case MenuLicenseAgreement:
    case MenuDropboxSettings:
    case MenuDatabases:
        return true;
    // Import needs a library that can take menu actions now.
    case MenuImport:
        return library() && library()->canPerformMenuActions();
    // The title follows the lock's state each time it is validated, and the item itself is always
    // enabled.
    case MenuAccessCode:
        item.setText(app_.accessCodeLock()->lockButtonOn() ? tr("Turn Access Code Off")
                                                           : tr("Turn Access Code On"));
        return true;
    case MenuCut:
    case MenuCopy:
    case MenuPaste:
    case MenuDelete:
    case MenuSelectAll:
        // Enabled by whatever widget has the focus in the active window, so these commands follow
        // the focused field and not the key database window.
        return FocusedTextCommands::canPerform(
            tag, FocusedTextCommands::focusedWidget(QApplication::activeWindow()));
    default:
        // Any other tag of application scope is disabled.
        return false;
    }
}

void MainMenuCommands::menuAction(QAction* item)
{
    // A pending edit in the main window is committed first; the text commands act on it.
    if (QWidget* focus = app_.mainWindow()->focusWidget();
        focus && !isTextCommand(item->data().toInt()))
        focus->clearFocus();
    // Shortcuts reach here without a menu being shown: check the item's state now.
    if (!validateMenuItem(item))
        return;
    const int tag = item->data().toInt();
    const bool needsCloudFolder =
        tag == MenuBackUpToCloudFolder || tag == MenuSyncWithCloudFolder ||
        tag == MenuRestoreFromCloudFolder || tag == MenuDeleteCloudFolderBackups;
    // The cloud-folder check comes after validation: a missing cloud drive shows an alert instead
    // of running the command, and nothing is closed for it.
    if (needsCloudFolder && !app_.cloudDriveAvailable()) {
        PreferencesWindow::alertNoCloudFolder(app_.mainWindow());
        validateAllMenuItems();
        return;
    }
    // Cleared so that only a confirmation made for this command can fill it; it stays empty when
    // no windows had to be closed.
    closedForCommand_.clear();
    if (confirmCloseAllFor(tag)) {
        // An empty list means either no confirmation was needed or no database was open, so the
        // command runs at once.
        if (closedForCommand_.isEmpty()) {
            performCommand(tag, {});
        } else {
            // The closed windows go once this handler has returned, and the menu that called
            // it may be one of theirs: a command that waits in an event loop would delete them
            // under it. It runs from the event loop instead.
            QPointer<MainMenuCommands> self = this;
            QMetaObject::invokeMethod(
                this,
                [self, tag, closed = closedForCommand_] {
                    // Skipped when this object is gone or a quit was requested while the call
                    // waited in the queue.
                    if (self && !self->app_.terminateRequested()) {
                        self->performCommand(tag, closed);
                        self->validateAllMenuItems();
                    }
                },
                Qt::QueuedConnection);
        }
    }
    closedForCommand_.clear();
    // Runs after a refusal as well as after a command, so titles follow whatever state the command
    // left.
    validateAllMenuItems();
}

void MainMenuCommands::performCommand(int tag, const QList<ClosedWindow>& closed)
{
    if (commandScope(tag) == CommandScope::Application) {
        perform(tag);
    } else if (CommandTarget* target = targetFor(tag)) {
        target->perform(tag);
        // The windows closed for a sync, backup or restore come back when its run ends.
        if (!closed.isEmpty() && target == app_.deviceSyncCommands()) {
            QPointer<MainMenuCommands> self = this;
            // The reopening waits until the registry reports idle; the guarded pointer drops it if
            // this object has been deleted by then.
            QuitRefusalRegistry::instance().whenIdle([self, closed] {
                if (self)
                    self->reopenAfterRun(closed);
            });
        }
    }
}

void MainMenuCommands::perform(int tag)
{
    switch (tag) {
    case MenuAbout:
        AboutWindow::showAbout();
        break;
    case MenuCheckForUpdates:
        app_.checkUpdatesNow();
        break;
    case MenuPreferences:
        app_.preferences();
        break;
    case MenuDropboxSettings:
        // The preferences command runs first because the preferences controller is only made at
        // the first preferences command and is null before.
        app_.preferences();
        app_.preferencesController()->showDropboxSelectTool();
        break;
    case MenuHelp:
        WebAddress::openSetting(SettingsKey::HelpPageURL);
        break;
    case MenuSupport:
        WebAddress::openSetting(SettingsKey::SupportPageURL);
        break;
    case MenuMakersSite:
        WebAddress::openSetting(SettingsKey::HomePageURL);
        break;
    case MenuAcknowledgments:
        TextWindow::showLicenseWindow(true);
        break;
    case MenuLicenseAgreement:
        TextWindow::showLicenseWindow(false);
        break;
    case MenuImport:
        app_.importFile();
        break;
    case MenuDatabases:
        // With no library, the command brings the main window to the front instead.
        if (library())
            library()->showDatabasesWindow();
        else
            app_.bringMainWindowToFront();
        break;
    case MenuAccessCode:
        app_.accessCodeLock()->performLockButtonClick();
        break;
    case MenuCut:
    case MenuCopy:
    case MenuPaste:
    case MenuDelete:
    case MenuSelectAll:
        FocusedTextCommands::perform(
            tag, FocusedTextCommands::focusedWidget(QApplication::activeWindow()));
        break;
    default:
        break;
    }
}

namespace {
enum class CloseAllKind { Sync, Backup, Restore };
struct CloseAllRule {
    int tag;
    CloseAllKind kind;
    const char* place; // not translated
};
// The commands that replace or read every bundle: the open windows close first.
constexpr CloseAllRule kCloseAllRules[] = {
    {MenuBackUpOnThisComputer, CloseAllKind::Backup, "User Disk"},
    {MenuRestoreFromThisComputer, CloseAllKind::Restore, "User Disk"},
    {MenuBackUpToDropbox, CloseAllKind::Backup, "Dropbox"},
    {MenuRestoreFromDropbox, CloseAllKind::Restore, "Dropbox"},
    {MenuBackUpToCloudFolder, CloseAllKind::Backup, "Cloud Folder"},
    {MenuSyncWithCloudFolder, CloseAllKind::Sync, "Cloud Folder"},
    {MenuRestoreFromCloudFolder, CloseAllKind::Restore, "Cloud Folder"},
};
} // namespace

// Only the first rule matching the tag applies; e.g. MenuSyncWithCloudFolder is a Sync rule and
// asks under the title "Syncing with Cloud Folder". Tags without a rule need no confirmation and
// return true.
bool MainMenuCommands::confirmCloseAllFor(int tag)
{
    for (const CloseAllRule& rule : kCloseAllRules) {
        if (rule.tag != tag)
            continue;
        const QString place = QString::fromLatin1(rule.place);
        switch (rule.kind) {
        case CloseAllKind::Sync:
            return closeAllDbsBeforeSync(place);
        case CloseAllKind::Backup:
            return closeAllDbsBeforeBackup(place);
        case CloseAllKind::Restore:
            return closeAllDbsBeforeRestore(place);
        }
    }
    return true;
}

bool MainMenuCommands::closeAllDbsBeforeOperation(const QString& title)
{
    OpenSectionInterface* lib = library();
    // With no library or no open database there is nothing to ask: true is returned at once and
    // closedForCommand_ stays empty.
    if (!lib || !lib->hasDBsOpened())
        return true;
    // Button 0 is Proceed; any other answer cancels the command.
    if (Alert::run(
            shellAlert(
                title,
                tr("Before to proceed with the operation, all open database will be closed."),
                {tr("Proceed"), tr("Cancel")}))
            .button != 0)
        return false;
    // Names and bundle identities are taken before closing, since shownWindowNames lists only the
    // windows shown now.
    QList<ClosedWindow> closing;
    for (const QString& name : MainController::shownWindowNames())
        closing.append({name, bundleIdentity(name)});
    // The list is kept only when every database closed; on failure an alert is shown and the
    // command does not run.
    if (lib->closeAllDBs()) {
        closedForCommand_ = closing;
        // The operation's sheet and alerts attach to the library window: it must be on screen.
        app_.reopenRequested(false);
        return true;
    }
    Alert::run(shellAlert(title, tr("Cannot close DBs")));
    return false;
}

// Joins the inode numbers of the bundle folder and of its database.db, e.g. "1234/5678". Either
// path missing gives an empty string, which reopenAfterRun never treats as a match.
QString MainMenuCommands::bundleIdentity(const QString& nameWithoutExtension)
{
    // A run that replaces a bundle moves a new folder in: its inodes say whether it is the same.
    const QString bundle = QDir(FolderPaths::databasesPath())
                               .filePath(nameWithoutExtension + QStringLiteral(".cardexo"));
    struct stat folder {};
    struct stat file {};
    if (::stat(QFile::encodeName(bundle).constData(), &folder) != 0 ||
        ::stat(QFile::encodeName(bundle + QStringLiteral("/database.db")).constData(), &file) != 0)
        return {};
    return QStringLiteral("%1/%2").arg(folder.st_ino).arg(file.st_ino);
}

void MainMenuCommands::reopenAfterRun(const QList<ClosedWindow>& closed)
{
    // The run's results are in the library; the windows it did not replace come back over it.
    if (app_.terminated() || app_.terminateRequested())
        return;
    app_.reopenRequested(false);
    for (const ClosedWindow& window : closed) {
        const QString now = bundleIdentity(window.name);
        // A window comes back only when its bundle still exists with the same inodes; a bundle
        // that a restore replaced or that was removed stays closed.
        if (!now.isEmpty() && now == window.identity && library())
            library()->openDBNameFromSavedState(window.name);
    }
}

// The place stays untranslated and is inserted into the translated title.
bool MainMenuCommands::closeAllDbsBeforeSync(const QString& place)
{
    return closeAllDbsBeforeOperation(tr("Syncing with %1").arg(place));
}

bool MainMenuCommands::closeAllDbsBeforeRestore(const QString& place)
{
    return closeAllDbsBeforeOperation(tr("Restore from %1").arg(place));
}

bool MainMenuCommands::closeAllDbsBeforeBackup(const QString& place)
{
    return closeAllDbsBeforeOperation(tr("Backup on %1").arg(place));
}

#include "moc_MainMenuCommands.cpp"
