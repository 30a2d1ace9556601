#include "MainController.h"

#include "AboutWindow.h"
#include "AccessCodeLock.h"
#include "AccessCodeWindow.h"
#include "CommandTarget.h"
#include "DBVersionCheck.h"
#include "DBWindow.h"
#include "DBWindowInfo.h"
#include "FileImportKind.h"
#include "FocusedTextCommands.h"
#include "ImportPanel.h"
#include "MenuCommandTag.h"
#include "NetServiceBrowser.h"
#include "OpenSectionInterface.h"
#include "PreferencesWindow.h"
#include "QuitRefusalRegistry.h"
#include "ShellServices.h"
#include "TextWindow.h"
#include "VersionCheckTimer.h"
#include "WebAddress.h"
#include "WindowPlacement.h"

#include "Alert.h"
#include "FolderPaths.h"
#include "NotificationCenter.h"
#include "NotificationNames.h"
#include "Settings.h"
#include "SettingsKeys.h"
#include "ShellAlert.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QDir>
#include <QFile>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QScreen>
#include <QThread>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>
#include <QWindow>

#include <sys/stat.h>
#include <tuple>

namespace {
MainController* g_shared = nullptr;
// Marks the actions of the menu table, as against copies and library menus shown beside them.
constexpr char kCommandProperty[] = "menuCommand";
constexpr int kMainWindowBottomBorder = 58;

// The library window: its close button goes through the application controller.
class MainWindow : public QMainWindow {
public:
    explicit MainWindow(MainController* owner) : owner_(owner) {}

protected:
    void closeEvent(QCloseEvent* event) override
    {
        if (owner_->mainWindowShouldClose())
            event->accept();
        else
            event->ignore();
    }

private:
    MainController* owner_;
};
} // namespace

MainController::MainController(QObject* parent) : QObject(parent), launch_(*this)
{
    g_shared = this;
    ShellServices::shared().showPreferences = [] {
        PreferencesWindow& preferences = PreferencesWindow::shared();
        preferences.showPreferences();
        preferences.showDropboxSelectTool();
    };
    buildMainWindow();
    buildActions();
    populateMenuBar(mainWindow_->menuBar());
    qApp->installEventFilter(this);
    connect(qApp, &QGuiApplication::focusWindowChanged, this, [this] { validateAllMenuItems(); });
}

MainController::~MainController()
{
    if (g_shared == this) {
        g_shared = nullptr;
        ShellServices::shared().showPreferences = nullptr;
    }
    qApp->removeEventFilter(this);
    if (showImagesObserver_)
        NotificationCenter::defaultCenter().removeObserver(showImagesObserver_);
    // The library's windows and views go before the main window that holds them.
    library_.reset();
    serviceBrowser_.reset();
    delete passwdWindow_;
    delete mainWindow_;
}

void MainController::buildMainWindow()
{
    mainWindow_ = new MainWindow(this);
    mainWindow_->setObjectName(QStringLiteral("MainWindow"));
    mainWindow_->setWindowTitle(tr("Databases"));
    mainWindow_->resize(960, 640);

    auto* central = new QWidget(mainWindow_);
    auto* layout = new QVBoxLayout(central);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    titleView_ = new QWidget(central);
    titleView_->setObjectName(QStringLiteral("titleView"));
    auto* titleLayout = new QHBoxLayout(titleView_);
    auto* title = new QLabel(tr("Databases"), titleView_);
    QFont font = title->font();
    font.setPointSizeF(font.pointSizeF() * 1.4);
    font.setBold(true);
    title->setFont(font);
    titleLayout->addWidget(title);
    titleLayout->addStretch();
    titleView_->hide();

    container_ = new QWidget(central);
    container_->setObjectName(QStringLiteral("libraryContainer"));

    auto* bottom = bottomBar_ = new QWidget(central);
    bottom->setObjectName(QStringLiteral("bottomBorder"));
    bottom->setFixedHeight(kMainWindowBottomBorder);
    auto* bottomLayout = new QHBoxLayout(bottom);
    lockButton_ = new QToolButton(bottom);
    lockButton_->setObjectName(QStringLiteral("lockButton"));
    lockButton_->setCheckable(true);
    lockButton_->setText(tr("Access Code"));
    lockButton_->setToolTip(tr("Protect the application with an access code"));
    bottomLayout->addWidget(lockButton_);
    bottomLayout->addStretch();

    layout->addWidget(titleView_);
    layout->addWidget(container_, 1);
    layout->addWidget(bottom);
    mainWindow_->setCentralWidget(central);

    passwdWindow_ = new AccessCodeWindow(nullptr);
    lock_ = new AccessCodeLock(passwdWindow_, this);
    passwdWindow_->setLock(lock_);
    connect(lockButton_, &QToolButton::clicked, this,
            [this](bool checked) { lock_->lockButton(checked); });
    connect(lock_, &AccessCodeLock::lockButtonChanged, this, [this](bool on) {
        const QSignalBlocker block(lockButton_);
        lockButton_->setChecked(on);
        validateAllMenuItems();
    });
}

void MainController::buildInterface()
{
    ShellServices& services = ShellServices::shared();
    if (services.makeLibraryController && !library_)
        library_ = services.makeLibraryController(*this, container_);
    if (library_ && lockButton_->parentWidget() == bottomBar_ &&
        library_->placeInBottomBar(lockButton_))
        bottomBar_->hide();
    if (services.makeDeviceSyncCommands && !deviceSync_)
        deviceSync_ = services.makeDeviceSyncCommands(*this);
}

QAction* MainController::makeAction(int tag, const QString& title, const QKeySequence& shortcut)
{
    auto* action = new QAction(title, this);
    action->setData(tag);
    action->setProperty(kCommandProperty, true);
    if (!shortcut.isEmpty())
        action->setShortcut(shortcut);
    connect(action, &QAction::triggered, this, [this, action] { menuAction(action); });
    actions_.insert(tag, action);
    return action;
}

void MainController::buildActions()
{
    for (const MenuCommand& command : menuCommands()) {
        if (!command.title)
            continue;
        QAction* action =
            makeAction(command.tag, QCoreApplication::translate("MainController", command.title),
                       command.shortcut);
        if (command.fieldKeys)
            action->setShortcutContext(Qt::WidgetShortcut);
    }

    quitAction_ = new QAction(tr("Quit"), this);
    quitAction_->setShortcut(QKeySequence::Quit);
    quitAction_->setMenuRole(QAction::QuitRole);
    connect(quitAction_, &QAction::triggered, this, [this] { requestQuit(); });
}

namespace {
// One entry of a menu: a command's tag, a separator, or a submenu with its own entries.
struct MenuEntry {
    int tag = -1;
    QString submenu;
    QList<MenuEntry> entries;
};
const MenuEntry kSeparator{};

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

bool isTextCommand(int tag)
{
    return tag >= MenuCut && tag <= MenuSelectAll;
}

// The Groups menu holds New Group and New Smart Group; what follows them is the key window's copy
// of its selected group's menu, which the window appends again at each validation.
void keepFirstTwoItemsOfMenusHolding(const QAction& newGroup)
{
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
void MainController::listOpenWindows(QMenu* menu)
{
    for (QAction* action : menu->actions()) {
        if (action->property("openWindow").toBool())
            delete action;
    }
    const QList<DBWindow*> windows = DBWindow::allWindows();
    bool separated = false;
    for (DBWindow* window : windows) {
        if (!window->isVisible() && !window->isMinimized())
            continue;
        if (!separated) {
            menu->addSeparator()->setProperty("openWindow", true);
            separated = true;
        }
        QAction* action = menu->addAction(window->windowTitle());
        action->setProperty("openWindow", true);
        action->setCheckable(true);
        action->setChecked(window->isActiveWindow());
        QPointer<DBWindow> target(window);
        QObject::connect(action, &QAction::triggered, action, [target] {
            if (!target)
                return;
            if (target->isMinimized())
                target->setWindowState(target->windowState() & ~Qt::WindowMinimized);
            target->show();
            target->raise();
            target->activateWindow();
        });
    }
}

void MainController::populateMenuBar(QMenuBar* bar)
{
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
    addMenu(tr("D&ropbox"),
            items({MenuImportFromDropbox, MenuExportDatabaseToDropbox, MenuExportCSVToDropbox,
                   MenuExportTemplateToDropbox, -1, MenuBackUpToDropbox, MenuRestoreFromDropbox, -1,
                   MenuDropboxSettings}));
    QMenu* windowMenu =
        addMenu(tr("&Window"), items({MenuCloseWindow, -1, MenuDatabases, MenuTemplates, -1,
                                      MenuNextDatabase, MenuPreviousDatabase}));
    connect(windowMenu, &QMenu::aboutToShow, this, [windowMenu] { listOpenWindows(windowMenu); });
    addMenu(tr("&Help"), items({MenuHelp, MenuSupport, MenuMakersSite, -1, MenuAcknowledgments,
                                MenuLicenseAgreement, -1, MenuCheckForUpdates, MenuAbout}));
    validateAllMenuItems();
}

void MainController::validateAllMenuItems()
{
    for (QAction* action : std::as_const(actions_))
        validateMenuItem(action);
}

CommandTarget* MainController::targetFor(int tag) const
{
    switch (commandScope(tag)) {
    case CommandScope::Window:
        // The key window's own target; nothing when the library or a panel is in front.
        if (auto* window = qobject_cast<DBWindow*>(QApplication::activeWindow()))
            return window->commandTarget();
        return nullptr;
    case CommandScope::Library:
        return library_.get();
    case CommandScope::DeviceSync:
        return deviceSync_.get();
    case CommandScope::Application:
        break;
    }
    return nullptr;
}

bool MainController::validateMenuItem(QAction* item)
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
    if (commandScope(tag) != CommandScope::Application) {
        CommandTarget* target = targetFor(tag);
        return target && target->validate(tag, *item);
    }
    return validateApplicationCommand(tag, *item);
}

bool MainController::validateApplicationCommand(int tag, QAction& item)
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
    case MenuImport:
        return library_ && library_->canPerformMenuActions();
    case MenuAccessCode:
        item.setText(lock_->lockButtonOn() ? tr("Turn Access Code Off")
                                           : tr("Turn Access Code On"));
        return true;
    case MenuCut:
    case MenuCopy:
    case MenuPaste:
    case MenuDelete:
    case MenuSelectAll:
        return FocusedTextCommands::canPerform(
            tag, FocusedTextCommands::focusedWidget(QApplication::activeWindow()));
    default:
        return false;
    }
}

void MainController::menuAction(QAction* item)
{
    // A pending edit in the main window is committed first; the text commands act on it.
    if (QWidget* focus = mainWindow_->focusWidget(); focus && !isTextCommand(item->data().toInt()))
        focus->clearFocus();
    // Shortcuts reach here without a menu being shown: check the item's state now.
    if (!validateMenuItem(item))
        return;
    const int tag = item->data().toInt();
    const bool needsCloudFolder =
        tag == MenuBackUpToCloudFolder || tag == MenuSyncWithCloudFolder ||
        tag == MenuRestoreFromCloudFolder || tag == MenuDeleteCloudFolderBackups;
    if (needsCloudFolder && !cloudDriveAvailable()) {
        PreferencesWindow::alertNoCloudFolder(mainWindow_);
        validateAllMenuItems();
        return;
    }
    closedForCommand_.clear();
    if (confirmCloseAllFor(tag)) {
        if (closedForCommand_.isEmpty()) {
            performCommand(tag, {});
        } else {
            // The closed windows go once this handler has returned, and the menu that called
            // it may be one of theirs: a command that waits in an event loop would delete them
            // under it. It runs from the event loop instead.
            QPointer<MainController> self = this;
            QMetaObject::invokeMethod(
                this,
                [self, tag, closed = closedForCommand_] {
                    if (self && !self->terminateRequested_) {
                        self->performCommand(tag, closed);
                        self->validateAllMenuItems();
                    }
                },
                Qt::QueuedConnection);
        }
    }
    closedForCommand_.clear();
    validateAllMenuItems();
}

void MainController::performCommand(int tag, const QList<ClosedWindow>& closed)
{
    if (commandScope(tag) == CommandScope::Application) {
        performApplicationCommand(tag);
    } else if (CommandTarget* target = targetFor(tag)) {
        target->perform(tag);
        // The windows closed for a sync, backup or restore come back when its run ends.
        if (!closed.isEmpty() && target == deviceSync_.get()) {
            QPointer<MainController> self = this;
            QuitRefusalRegistry::instance().whenIdle([self, closed] {
                if (self)
                    self->reopenAfterRun(closed);
            });
        }
    }
}

void MainController::performApplicationCommand(int tag)
{
    switch (tag) {
    case MenuAbout:
        AboutWindow::showAbout();
        break;
    case MenuCheckForUpdates:
        checkUpdatesNow();
        break;
    case MenuPreferences:
        preferences();
        break;
    case MenuDropboxSettings:
        preferences();
        preferencesController_->showDropboxSelectTool();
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
        importFile();
        break;
    case MenuDatabases:
        if (library_)
            library_->showDatabasesWindow();
        else
            bringMainWindowToFront();
        break;
    case MenuAccessCode:
        lock_->performLockButtonClick();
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

bool MainController::cloudDriveAvailable()
{
    const auto& available = ShellServices::shared().cloudDriveAvailable;
    return available && available();
}

bool MainController::confirmCloseAllFor(int tag)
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

bool MainController::closeAllDbsBeforeOperation(const QString& title)
{
    OpenSectionInterface* lib = library_.get();
    if (!lib || !lib->hasDBsOpened())
        return true;
    if (Alert::run(
            shellAlert(
                title,
                tr("Before to proceed with the operation, all open database will be closed."),
                {tr("Proceed"), tr("Cancel")}))
            .button != 0)
        return false;
    QList<ClosedWindow> closing;
    for (const QString& name : shownWindowNames())
        closing.append({name, bundleIdentity(name)});
    if (lib->closeAllDBs()) {
        closedForCommand_ = closing;
        // The operation's sheet and alerts attach to the library window: it must be on screen.
        applicationShouldHandleReopen(false);
        return true;
    }
    Alert::run(shellAlert(title, tr("Cannot close DBs")));
    return false;
}

QString MainController::bundleIdentity(const QString& nameWithoutExtension)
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

void MainController::reopenAfterRun(const QList<ClosedWindow>& closed)
{
    // The run's results are in the library; the windows it did not replace come back over it.
    if (terminated_ || terminateRequested_)
        return;
    applicationShouldHandleReopen(false);
    for (const ClosedWindow& window : closed) {
        const QString now = bundleIdentity(window.name);
        if (!now.isEmpty() && now == window.identity && library_)
            library_->openDBNameFromSavedState(window.name);
    }
}

bool MainController::closeAllDbsBeforeSync(const QString& place)
{
    return closeAllDbsBeforeOperation(tr("Syncing with %1").arg(place));
}

bool MainController::closeAllDbsBeforeRestore(const QString& place)
{
    return closeAllDbsBeforeOperation(tr("Restore from %1").arg(place));
}

bool MainController::closeAllDbsBeforeBackup(const QString& place)
{
    return closeAllDbsBeforeOperation(tr("Backup on %1").arg(place));
}

void MainController::bringMainWindowToFront()
{
    WindowPlacement::bringToFront(mainWindow_);
}

void MainController::importFile()
{
    const QString path = ImportPanel::chooseFile(mainWindow_);
    if (!path.isEmpty())
        openFileFromFinder(path);
}

void MainController::preferences()
{
    if (!preferencesController_) {
        preferencesController_ = &PreferencesWindow::shared();
        preferencesController_->setCheckUpdatesNow([this] { checkUpdatesNow(); });
    }
    preferencesController_->showPreferences();
}

void MainController::checkUpdatesNow()
{
    DBVersionCheck::shared().checkVersion(&DBVersionCheck::reportManualCheck);
    if (preferencesController_)
        preferencesController_->updateUpdateStatusLabel();
}

// Start-up ------------------------------------------------------------------------------------

void MainController::applicationRestoreWindowWithState(const QVariantMap& state)
{
    launch_.applicationRestoreWindowWithState(state);
}

bool MainController::applicationOpenFile(const QString& path)
{
    return launch_.applicationOpenFile(path);
}

void MainController::applicationDidFinishLaunching()
{
    launch_.applicationDidFinishLaunching();
}

QList<QVariantMap> MainController::savedWindowStates()
{
    // Stored as a list of names; the INI file gives one name back as a single string, and an
    // older file may hold the states themselves.
    QList<QVariantMap> states;
    const QVariant stored = Settings::instance().value(SettingsKey::DBWindowsToRestore);
    const QVariantList list = stored.typeId() == QMetaType::QVariantList
                                  ? stored.toList()
                                  : QVariant(stored.toStringList()).toList();
    for (const QVariant& entry : list) {
        if (entry.typeId() == QMetaType::QVariantMap)
            states.append(entry.toMap());
        else if (!entry.toString().isEmpty())
            states.append(QVariantMap{{QStringLiteral("n"), entry.toString()}});
    }
    return states;
}

QStringList MainController::shownWindowNames()
{
    // A closed window may wait for its deletion: only the ones still shown count.
    QStringList names;
    for (DBWindow* window : DBWindow::allWindows()) {
        if (window->isVisible())
            names.append(window->restorableState().value(QStringLiteral("n")).toString());
    }
    return names;
}

void MainController::setCheckTimer(bool on)
{
    if (!versionCheckTimer_)
        versionCheckTimer_ =
            new VersionCheckTimer([] { DBVersionCheck::shared().checkVersion(); }, this);
    versionCheckTimer_->setCheckTimer(on);
}

void MainController::observeAutoCheckForUpdates()
{
    Settings::instance().observe(SettingsKey::AutoCheckForUpdates, this,
                                 [this](const QVariant& value) { setCheckTimer(value.toBool()); });
}

void MainController::writeSettings()
{
    Settings::instance().sync();
}

void MainController::handlePassword(const std::function<void(bool)>& completion)
{
    if (!AccessCodeLock::isProtected()) {
        completion(true);
        return;
    }
    lock_->setLockButtonOn(true);
    QString out;
    lock_->askPassword(out, AccessCodeAccessApplication, completion);
}

void MainController::terminate()
{
    terminateRequested_ = true;
    applicationWillTerminate();
    if (QThread::currentThread()->loopLevel() > 0)
        QCoreApplication::quit();
}

void MainController::startServiceBrowser()
{
    if (!ShellServices::shared().makeServiceBrowser)
        return;
    serviceBrowser_ = ShellServices::shared().makeServiceBrowser(*this);
    if (serviceBrowser_)
        serviceBrowser_->searchForServicesOfType(QStringLiteral("_cdx._tcp."), QString());
}

void MainController::showMainWindow()
{
    if (QScreen* screen = QGuiApplication::primaryScreen()) {
        QRect frame = mainWindow_->geometry();
        frame.moveCenter(screen->availableGeometry().center());
        mainWindow_->setGeometry(frame);
    }
    const QString saved = Settings::instance().stringValue(SettingsKey::MainWindowFrame);
    if (const auto rect = rectFromString(saved); rect && rect->width() > 0 && rect->height() > 0)
        mainWindow_->setGeometry(rect->toRect());
    mainWindow_->show();
    mainWindow_->raise();
    mainWindow_->activateWindow();
}

void MainController::openDBNameFromSavedState(const QString& name)
{
    if (library_)
        library_->openDBNameFromSavedState(name);
}

void MainController::observeShowImagesInListCol()
{
    if (showImagesObserver_)
        return;
    showImagesObserver_ = NotificationCenter::defaultCenter().addObserver(
        NotificationName::ShowImagesInListColChanged, nullptr, this,
        [this](const Notification& note) {
            if (library_)
                library_->setShowImagesInListCol(
                    note.userInfo.value(NotificationKey::ShowImagesInListCol).toBool());
        });
}

void MainController::showTitleView()
{
    titleView_->show();
}

void MainController::installKeyMonitor()
{
    keyMonitorInstalled_ = true;
}

bool MainController::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::KeyRelease)
        keyEvent_ = nullptr;
    if (keyMonitorInstalled_ && event->type() == QEvent::KeyPress && watched->isWidgetType() &&
        static_cast<QWidget*>(watched)->window() == mainWindow_ && library_) {
        auto* widget = static_cast<QWidget*>(watched);
        // A key the first widget left goes on to its parents: the library was already asked.
        if (event == keyEvent_ && keyReceiver_ && keyReceiver_->parentWidget() == widget) {
            keyReceiver_ = widget;
            return QObject::eventFilter(watched, event);
        }
        keyEvent_ = event;
        keyReceiver_ = widget;
        const int key = static_cast<QKeyEvent*>(event)->key();
        if (key == Qt::Key_Escape)
            return library_->manageEscape();
        if (key == Qt::Key_Return)
            return library_->manageReturn();
    }
    // Any window that goes (a database window, a run's sheet, its last alert) may leave none.
    if (event->type() == QEvent::Hide && watched->isWidgetType() &&
        static_cast<QWidget*>(watched)->isWindow())
        QTimer::singleShot(0, this, [this] { showLibraryWhenNoWindowIsShown(); });
    return QObject::eventFilter(watched, event);
}

bool MainController::anyWindowShown()
{
    for (QWidget* w : QApplication::topLevelWidgets()) {
        // Menus, tooltips and tool palettes come and go with a window; alone they are no way in.
        const Qt::WindowType type = w->windowType();
        if (type != Qt::Window && type != Qt::Dialog && type != Qt::Sheet)
            continue;
        if (w->isVisible() && !w->testAttribute(Qt::WA_DontShowOnScreen))
            return true;
    }
    return false;
}

void MainController::showLibraryWhenNoWindowIsShown()
{
    // With no dock to click, a program without a visible window could not be reached again.
    if (terminated_ || terminateRequested_ || launch_.firstTime())
        return;
    if (!anyWindowShown())
        applicationShouldHandleReopen(false);
}

// Files and reopening ------------------------------------------------------------------------

void MainController::handleForwardedFiles(const QStringList& paths)
{
    if (paths.isEmpty()) {
        bringToFront();
        return;
    }
    for (const QString& path : paths)
        applicationOpenFile(path);
}

void MainController::bringToFront()
{
    // The library when it is shown or nothing else is, else the newest database window; a
    // minimized or covered window comes back as well.
    QWidget* front = mainWindow_;
    if (!mainWindow_->isVisible() || mainWindow_->isMinimized()) {
        for (DBWindow* window : DBWindow::allWindows()) {
            if (window->isVisible()) // a closed window may wait for its deletion
                front = window;
        }
    }
    if (front->isMinimized())
        front->setWindowState((front->windowState() & ~Qt::WindowMinimized) | Qt::WindowActive);
    front->show();
    front->raise();
    front->activateWindow();
}

bool MainController::applicationShouldHandleReopen(bool hasVisibleWindows)
{
    if (hasVisibleWindows)
        return false;
    mainWindow_->show();
    mainWindow_->raise();
    mainWindow_->activateWindow();
    return true;
}

bool MainController::openFileFromFinder(const QString& path)
{
    const FileImportKind kind = fileImportKind(path);
    const bool csvWindow = bool(ShellServices::shared().showImportCSVWindow);
    if (!library_ || (kind == FileImportKind::CsvText && !csvWindow)) {
        Alert::error(tr("The file “%1” cannot be imported.").arg(QFileInfo(path).fileName()));
        return false;
    }
    const QString name = importedName(path);
    switch (kind) {
    case FileImportKind::CsvText:
        ShellServices::shared().showImportCSVWindow(path, library_.get());
        return true;
    case FileImportKind::Template:
        if (Alert::run(shellAlert(tr("Import"),
                                  tr("Do you want to import the template “%1”?").arg(name),
                                  {tr("Import"), tr("Cancel")}))
                .button == 0)
            library_->importTemplate(path);
        return true;
    case FileImportKind::Database:
        if (Alert::run(shellAlert(tr("Import"),
                                  tr("Do you want to import the database \"%1\"?").arg(name),
                                  {tr("Continue"), tr("Cancel")}))
                .button != 0)
            return false;
        return library_->importCardexoFile(path);
    }
    return false;
}

// Shut-down ----------------------------------------------------------------------------------

bool MainController::requestQuit()
{
    if (QuitRefusalRegistry::instance().isBusy()) {
        Alert::run(shellAlert(
            tr("Info"),
            tr("An operation is running. Please wait until it ends, or press Stop, before "
               "quitting.")));
        return false;
    }
    terminateRequested_ = true;
    // Quitting closes every window before the shut-down runs: the list is taken now.
    if (!windowsAtQuit_)
        windowsAtQuit_ = shownWindowNames();
    QCoreApplication::quit();
    return true;
}

bool MainController::mainWindowShouldClose()
{
    for (DBWindow* window : DBWindow::allWindows()) {
        if (window->isVisible())
            return true; // only hides, as the library window always does
    }
    return requestQuit();
}

void MainController::saveWindowsToRestore()
{
    QStringList names;
    if (launch_.firstTime()) {
        // The gate was never passed: the windows of the last run were not reopened, keep them.
        names = launch_.windowsToRestore();
    } else {
        names = windowsAtQuit_ ? *windowsAtQuit_ : shownWindowNames();
    }
    // A list of plain strings is what the INI file writes as text and reads back.
    Settings::instance().setValue(SettingsKey::DBWindowsToRestore, names);
}

void MainController::applicationWillTerminate()
{
    if (terminated_)
        return;
    terminated_ = true;
    if (library_)
        library_->applicationWillTerminate();
    if (!launch_.firstTime())
        Settings::instance().setValue(SettingsKey::MainWindowFrame,
                                      rectToString(mainWindow_->geometry()));
    saveWindowsToRestore();
    Settings::instance().sync();
}

// View stack ---------------------------------------------------------------------------------

void MainController::navigationControllerDidPush(NavigationController*, QWidget*)
{
    titleView_->hide();
}

void MainController::navigationControllerDidPopTo(NavigationController*, QWidget* top)
{
    if (library_ && top == library_->openView()) {
        titleView_->show();
        mainWindow_->setWindowTitle(tr("Databases"));
    }
}

// Access code --------------------------------------------------------------------------------

void MainController::askPassword(QString& out, int mode, const std::function<void(bool)>& reply)
{
    lock_->askPassword(out, mode, reply);
}

bool MainController::askPassword(QString& out, int mode)
{
    return lock_->askPassword(out, mode);
}

bool MainController::askPasswordFromUseSectionWithInfoText(const QString& text)
{
    return lock_->askPasswordFromUseSectionWithInfoText(text);
}

bool MainController::askAccessCodeWithInfoText(const QString& text)
{
    return askPasswordFromUseSectionWithInfoText(text);
}

bool MainController::setPassword(QString& out)
{
    return lock_->setPassword(out);
}

#include "moc_MainController.cpp"
