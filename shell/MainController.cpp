/*
 * Drives the library's main window: construction builds the view, the access-code lock and the
 * menu commands, and the controller is LaunchSequence's Host for each start-up step. Menu and
 * access-code calls are mostly forwarded to MainMenuCommands or AccessCodeLock. An
 * application-wide event filter catches quit keys, sends Escape and Return in the main window to
 * the library, and focuses the library view when the main window shows. When a top-level window
 * hides, it checks whether any window can still be reached. Quitting goes through requestQuit(),
 * which holds off while QuitRefusalRegistry reports running jobs; programEnding() saves the frame,
 * the open windows and the settings once.
 */
#include "MainController.h"

#include "AccessCodeLock.h"
#include "AccessCodeWindow.h"
#include "CommandTarget.h"
#include "DBVersionCheck.h"
#include "DBWindow.h"
#include "DBWindowInfo.h"
#include "FileImportKind.h"
#include "ImportPanel.h"
#include "MainMenuCommands.h"
#include "MainWindowView.h"
#include "NetServiceBrowser.h"
#include "OpenSectionInterface.h"
#include "PreferencesWindow.h"
#include "QuitRefusalRegistry.h"
#include "ShellServices.h"
#include "VersionCheckTimer.h"
#include "WindowPlacement.h"

#include "AfterFirstPaint.h"
#include "Alert.h"
#include "FolderPaths.h"
#include "NotificationCenter.h"
#include "NotificationNames.h"
#include "Settings.h"
#include "SettingsKeys.h"
#include "ShellAlert.h"

#include <QAction>
#include <QApplication>
#include <QFileInfo>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QPointer>
#include <QScreen>
#include <QThread>
#include <QTimer>
#include <QToolButton>
#include <QWindow>

#include <tuple>

MainController::MainController(ShellServices& services, QObject* parent)
    : QObject(parent), services_(services), launch_(*this)
{
    // The hook opens the shared preferences window; the destructor clears it again.
    services_.showPreferences = [] {
        PreferencesWindow& preferences = PreferencesWindow::shared();
        preferences.showPreferences();
        preferences.showDropboxSelectTool();
    };
    // The view gets mainWindowShouldClose() as its close check.
    view_ = std::make_unique<MainWindowView>([this] { return mainWindowShouldClose(); });
    // buildAccessCode() connects to lockButton(), so the view must already exist.
    buildAccessCode();
    commands_ = new MainMenuCommands(*this);
    populateMenuBar(mainWindow()->menuBar());
    // Every event of the application passes eventFilter(): quit keys, Escape and Return, showing
    // and hiding windows.
    qApp->installEventFilter(this);
    // Menu items are revalidated each time the focused window changes.
    connect(qApp, &QGuiApplication::focusWindowChanged, this, [this] { validateAllMenuItems(); });
}

MainController::~MainController()
{
    services_.showPreferences = nullptr;
    qApp->removeEventFilter(this);
    disconnect(qApp, nullptr, this, nullptr);
    if (showImagesObserver_)
        NotificationCenter::defaultCenter().removeObserver(showImagesObserver_);
    // The library's windows and views go before the main window that holds them.
    library_.reset();
    serviceBrowser_.reset();
    // A run's sheet stands on the main window: the run ends before the window goes.
    deviceSync_.reset();
    // passwdWindow_ is made with no parent, so nothing else deletes it.
    delete passwdWindow_;
    view_.reset();
}

void MainController::buildAccessCode()
{
    // Most launches never ask for a code: the window is made for the first prompt.
    lock_ = new AccessCodeLock(
        [this]() -> AccessCodeWindowView* {
            // The factory runs on the first prompt, after the constructor has stored lock_, so
            // lock_ is set when it is read here.
            passwdWindow_ = new AccessCodeWindow(nullptr);
            passwdWindow_->setLock(lock_);
            return passwdWindow_;
        },
        this);
    // A click forwards the button's checked state to the lock.
    connect(lockButton(), &QToolButton::clicked, this,
            [this](bool checked) { lock_->lockButton(checked); });
    connect(lock_, &AccessCodeLock::lockButtonChanged, this, [this](bool on) {
        // The blocker keeps setChecked from notifying the button's other listeners while the
        // lock's state is mirrored onto it.
        const QSignalBlocker block(lockButton());
        lockButton()->setChecked(on);
        validateAllMenuItems();
    });
}

void MainController::buildInterface()
{
    ShellServices& services = services_;
    // Each part is made only once and only when ShellServices supplies its factory; a second call
    // keeps those already made.
    if (services.makeLibraryController && !library_)
        library_ = services.makeLibraryController(*this, libraryContainer());
    // The button moves only while it still sits in the view's own bottom bar; once the library
    // accepts it, that bar is hidden.
    if (library_ && lockButton()->parentWidget() == view_->bottomBar() &&
        library_->placeInBottomBar(lockButton()))
        view_->bottomBar()->hide();
    if (services.makeDeviceSyncCommands && !deviceSync_)
        deviceSync_ = services.makeDeviceSyncCommands(*this);
}

// Widgets --------------------------------------------------------------------------------------

QMainWindow* MainController::mainWindow() const
{
    return view_->window();
}

QWidget* MainController::titleView() const
{
    return view_->titleView();
}

QWidget* MainController::libraryContainer() const
{
    return view_->container();
}

QToolButton* MainController::lockButton() const
{
    return view_->lockButton();
}

// Menus ----------------------------------------------------------------------------------------

void MainController::menuAction(QAction* item)
{
    commands_->menuAction(item);
}

bool MainController::validateMenuItem(QAction* item)
{
    return commands_->validateMenuItem(item);
}

void MainController::validateAllMenuItems()
{
    commands_->validateAllMenuItems();
}

void MainController::populateMenuBar(QMenuBar* bar)
{
    commands_->populateMenuBar(bar);
}

void MainController::listOpenWindows(QMenu* menu)
{
    MainMenuCommands::listOpenWindows(menu);
}

QAction* MainController::actionForTag(int tag) const
{
    return commands_->actionForTag(tag);
}

QAction* MainController::quitAction() const
{
    return commands_->quitAction();
}

bool MainController::closeAllDbsBeforeOperation(const QString& title)
{
    return commands_->closeAllDbsBeforeOperation(title);
}

bool MainController::closeAllDbsBeforeSync(const QString& place)
{
    return commands_->closeAllDbsBeforeSync(place);
}

bool MainController::closeAllDbsBeforeRestore(const QString& place)
{
    return commands_->closeAllDbsBeforeRestore(place);
}

bool MainController::closeAllDbsBeforeBackup(const QString& place)
{
    return commands_->closeAllDbsBeforeBackup(place);
}

bool MainController::cloudDriveAvailable() const
{
    const auto& available = services_.cloudDriveAvailable;
    // An unset hook counts as no cloud drive.
    return available && available();
}

void MainController::bringMainWindowToFront()
{
    WindowPlacement::bringToFront(mainWindow());
}

void MainController::importFile()
{
    const QString path = ImportPanel::chooseFile(mainWindow());
    // Nothing happens for an empty path.
    if (!path.isEmpty())
        openFileFromFileManager(path);
}

void MainController::preferences()
{
    // The shared window is tied to checkUpdatesNow() once, on first use.
    if (!preferencesController_) {
        preferencesController_ = &PreferencesWindow::shared();
        preferencesController_->setCheckUpdatesNow([this] { checkUpdatesNow(); });
    }
    preferencesController_->showPreferences();
}

void MainController::checkUpdatesNow()
{
    DBVersionCheck::shared().checkVersion(&DBVersionCheck::reportManualCheck);
    // The label is refreshed only if preferences were ever opened.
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

void MainController::launchFinished()
{
    launch_.launchFinished();
}

QList<QVariantMap> MainController::savedWindowStates()
{
    // Stored as a list of names; the INI file gives one name back as a single string, and an
    // older file may hold the states themselves.
    QList<QVariantMap> states;
    const QVariant stored = Settings::instance().value(SettingsKey::DBWindowsToRestore);
    // A single stored name reads back as a string, which toStringList() makes a one-item list. Map
    // entries are kept as they are, and each other non-empty string becomes a state. Example:
    // "Clients" gives [{"n": "Clients"}], while an empty string is dropped.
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
    // Made on the first call; later calls only switch it on or off.
    if (!versionCheckTimer_)
        versionCheckTimer_ =
            new VersionCheckTimer([] { DBVersionCheck::shared().checkVersion(); }, this);
    versionCheckTimer_->setCheckTimer(on);
}

void MainController::observeAutoCheckForUpdates()
{
    // Each later change of the setting turns the timer on or off.
    Settings::instance().observe(SettingsKey::AutoCheckForUpdates, this,
                                 [this](const QVariant& value) { setCheckTimer(value.toBool()); });
}

void MainController::writeSettings()
{
    // Once the first window has painted: the disk's flush would hold up that paint.
    Settings::instance().deferWritesUntilSync();
    // Writes made until then are held and flushed together by this sync.
    AfterFirstPaint::run([] { Settings::instance().sync(); });
}

void MainController::handlePassword(const std::function<void(bool)>& completion)
{
    // Without a stored code the gate passes at once, inside the same launchFinished() call.
    if (!AccessCodeLock::isProtected()) {
        completion(true);
        return;
    }
    // The lock button shows locked while the code is asked.
    lock_->setLockButtonOn(true);
    QString out;
    lock_->askPassword(out, AccessCodeAccessApplication, completion);
}

void MainController::terminate()
{
    // Set first so that showLibraryWhenNoWindowIsShown() reopens nothing while windows hide during
    // shut-down.
    terminateRequested_ = true;
    programEnding();
    // quit() is only asked while an event loop runs; the settings were already saved by
    // programEnding().
    if (QThread::currentThread()->loopLevel() > 0)
        QCoreApplication::quit();
}

void MainController::startServiceBrowser()
{
    if (!services_.makeServiceBrowser)
        return;
    serviceBrowser_ = services_.makeServiceBrowser(*this);
    // The search starts only when the factory returned a browser.
    if (serviceBrowser_)
        serviceBrowser_->searchForServicesOfType(QStringLiteral("_cdx._tcp."), QString());
}

void MainController::showMainWindow()
{
    view_->showAtSavedFrame();
}

void MainController::openDBNameFromSavedState(const QString& name)
{
    // Without a library the name is dropped.
    if (library_)
        library_->openDBNameFromSavedState(name);
}

void MainController::observeShowImagesInListCol()
{
    // Registered once; the token is kept so the destructor can remove the observer.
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
    titleView()->show();
}

void MainController::installKeyMonitor()
{
    // Only a flag: from here on eventFilter() passes Escape and Return to the library.
    keyMonitorInstalled_ = true;
}

namespace {

// The platform's quit keys, or Ctrl+Q where the platform names none.
bool isQuitKey(const QKeyEvent* key)
{
    return key->matches(QKeySequence::Quit) ||
           (key->key() == Qt::Key_Q && key->modifiers() == Qt::ControlModifier);
}

} // namespace

bool MainController::eventFilter(QObject* watched, QEvent* event)
{
    // The quit keys reach no menu while a sheet or a window without menus has the keyboard:
    // they still ask to quit, and a run under way then says what it is.
    if (event->type() == QEvent::KeyPress && watched->isWidgetType() &&
        isQuitKey(static_cast<QKeyEvent*>(event)) && !quitAlertShown_) {
        // The key is swallowed, and requestQuit(), which may run a modal alert, starts from a zero
        // timer outside this key's delivery. While the quit alert is up, quitAlertShown_ lets quit
        // keys pass untouched.
        QTimer::singleShot(0, this, [this] { requestQuit(); });
        return true;
    }
    // A release ends the tracking of the key press.
    if (event->type() == QEvent::KeyRelease)
        keyEvent_ = nullptr;
    if (keyMonitorInstalled_ && event->type() == QEvent::KeyPress && watched->isWidgetType() &&
        static_cast<QWidget*>(watched)->window() == mainWindow() && library_) {
        auto* widget = static_cast<QWidget*>(watched);
        // A key the first widget left goes on to its parents: the library was already asked.
        if (event == keyEvent_ && keyReceiver_ && keyReceiver_->parentWidget() == widget) {
            // The press has reached the next parent; remembering it lets the following parent be
            // matched in turn.
            keyReceiver_ = widget;
            return QObject::eventFilter(watched, event);
        }
        keyEvent_ = event;
        keyReceiver_ = widget;
        const int key = static_cast<QKeyEvent*>(event)->key();
        // Escape and Return go to the library first; its answer decides whether the event stops
        // here.
        if (key == Qt::Key_Escape)
            return library_->manageEscape();
        if (key == Qt::Key_Return)
            return library_->manageReturn();
    }
    // Each time the main window shows, the library view takes focus unless it or a line edit
    // already has it.
    if (event->type() == QEvent::Show && watched == mainWindow())
        focusLibraryTiles();
    // Any window that goes (a database window, a run's sheet, its last alert) may leave none.
    if (event->type() == QEvent::Hide && watched->isWidgetType() &&
        static_cast<QWidget*>(watched)->isWindow())
        QTimer::singleShot(0, this, [this] { showLibraryWhenNoWindowIsShown(); });
    return QObject::eventFilter(watched, event);
}

namespace {
// A window moved mostly off every screen can be neither seen nor clicked: it is no way back in
// (and, never active, it takes no Ctrl+Q). A minimized one comes back from the window list.
bool mostlyOnScreen(const QWidget& window)
{
    if (window.isMinimized())
        return true;
    const QRect frame = window.frameGeometry();
    // Areas are 64-bit: width times height of a large frame can overflow int.
    const qint64 whole = qint64(frame.width()) * frame.height();
    qint64 shown = 0;
    for (const QScreen* screen : QGuiApplication::screens()) {
        const QRect part = frame & screen->geometry();
        shown += qint64(part.width()) * part.height();
    }
    // Overlaps with each screen are summed, and at least a quarter must show. Example: a 1000×800
    // frame with 150 px of its width on screen shows 120000 of 800000, under the 200000 needed, so
    // it counts as off screen. An empty frame counts as shown.
    return whole <= 0 || shown * 4 >= whole;
}
} // namespace

bool MainController::anyWindowShown()
{
    for (QWidget* w : QApplication::topLevelWidgets()) {
        // Menus, tooltips and tool palettes come and go with a window; alone they are no way in.
        const Qt::WindowType type = w->windowType();
        if (type != Qt::Window && type != Qt::Dialog && type != Qt::Sheet)
            continue;
        // A widget with WA_DontShowOnScreen is visible to Qt but never drawn, so it does not
        // count.
        if (w->isVisible() && !w->testAttribute(Qt::WA_DontShowOnScreen) && mostlyOnScreen(*w))
            return true;
    }
    return false;
}

void MainController::focusLibraryTiles()
{
    QWidget* view = library_ ? library_->openView() : nullptr;
    if (!view || !view->isVisible())
        return;
    const QWidget* focus = mainWindow()->focusWidget();
    // Focus inside the view or in any line edit is left where it is, so text being typed is not
    // interrupted.
    if (focus && (view->isAncestorOf(focus) || qobject_cast<const QLineEdit*>(focus)))
        return;
    view->setFocus(Qt::OtherFocusReason);
}

void MainController::showLibraryWhenNoWindowIsShown()
{
    // With no dock to click, a program without a visible window could not be reached again.
    if (terminated_ || terminateRequested_ || launch_.firstTime())
        return;
    if (!anyWindowShown())
        reopenRequested(false);
}

// Files and reopening ------------------------------------------------------------------------

void MainController::handleForwardedFiles(const QStringList& paths)
{
    // An empty list only brings a window to the front.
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
    QWidget* front = mainWindow();
    // With the library hidden or minimized, the last visible window in allWindows() order wins;
    // with none visible, the library stays the choice.
    if (!mainWindow()->isVisible() || mainWindow()->isMinimized()) {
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

bool MainController::reopenRequested(bool hasVisibleWindows)
{
    // With a window shown, nothing happens and false is answered.
    if (hasVisibleWindows)
        return false;
    mainWindow()->show();
    mainWindow()->raise();
    mainWindow()->activateWindow();
    return true;
}

bool MainController::openFileFromFileManager(const QString& path)
{
    const FileImportKind kind = fileImportKind(path);
    const bool csvWindow = bool(services_.showImportCSVWindow);
    // No library refuses every kind; a CSV or text file is refused too when ShellServices gives no
    // CSV window hook.
    if (!library_ || (kind == FileImportKind::CsvText && !csvWindow)) {
        Alert::error(tr("The file “%1” cannot be imported.").arg(QFileInfo(path).fileName()));
        return false;
    }
    const QString name = importedName(path);
    switch (kind) {
    case FileImportKind::CsvText:
        services_.showImportCSVWindow(path, library_.get());
        return true;
    case FileImportKind::Template:
        // Button 0 is Import; any other answer leaves the template alone, and true is answered
        // either way.
        if (Alert::run(shellAlert(tr("Import"),
                                  tr("Do you want to import the template “%1”?").arg(name),
                                  {tr("Import"), tr("Cancel")}))
                .button == 0)
            library_->importTemplate(path);
        return true;
    case FileImportKind::Database:
        // Cancel answers false; Continue answers whatever the library's import answers.
        if (Alert::run(shellAlert(tr("Import"),
                                  tr("Do you want to import the database \"%1\"?").arg(name),
                                  {tr("Continue"), tr("Cancel")}))
                .button != 0)
            return false;
        return library_->importCardexoFile(path);
    }
    // Reached only for a kind outside the three cases.
    return false;
}

// Shut-down ----------------------------------------------------------------------------------

bool MainController::requestQuit()
{
    QuitRefusalRegistry& registry = QuitRefusalRegistry::instance();
    // While a run is busy, the quit is refused and an alert offers choices; a request made while
    // that alert is shown is refused silently.
    if (registry.isBusy()) {
        if (quitAlertShown_)
            return false;
        // Quitting now would leave the run's copies half made: it is stopped or waited for.
        const bool stoppable = registry.anyStoppable();
        AlertRequest request = shellAlert(
            tr("Info"),
            stoppable
                ? tr("Still running: %1. Press Stop and Quit to stop it first, or Quit When "
                     "Done to quit once it has ended.")
                      .arg(registry.runningJobs().join(QStringLiteral(", ")))
                : tr("Still running: %1. Quitting now would leave it half done, and it has no "
                     "Stop at this point: press Quit When Done to quit once it has ended.")
                      .arg(registry.runningJobs().join(QStringLiteral(", "))));
        request.buttons = stoppable
                              ? QStringList{tr("Stop and Quit"), tr("Quit When Done"), tr("Cancel")}
                              : QStringList{tr("Quit When Done"), tr("Cancel")};
        // The last button, Cancel, is the default.
        request.defaultButton = int(request.buttons.size()) - 1;
        quitAlertShown_ = true;
        const int answer = Alert::run(request).button;
        quitAlertShown_ = false;
        // Buttons are [Stop and Quit, Quit When Done, Cancel] when stoppable, else [Quit When
        // Done, Cancel]. Stoppable: 0 stops everything and then waits, 1 waits. Not stoppable: 0
        // waits. Any other answer cancels.
        const int waitButton = stoppable ? 1 : 0;
        if (stoppable && answer == 0)
            registry.stopAll();
        if (answer == 0 || answer == waitButton) {
            QPointer<MainController> self(this);
            // If the controller is gone when the registry goes idle, nothing runs; otherwise
            // requestQuit() checks isBusy() again and may alert once more.
            registry.whenIdle([self] {
                if (self)
                    self->requestQuit();
            });
        }
        return false;
    }
    // Flagged before quit() so hiding windows does not bring the library back.
    terminateRequested_ = true;
    // Quitting closes every window before the shut-down runs: the list is taken now.
    if (!windowsAtQuit_)
        windowsAtQuit_ = shownWindowNames();
    QCoreApplication::quit();
    return true;
}

bool MainController::mainWindowShouldClose()
{
    // With a database window shown, true is answered without quitting; with none, closing becomes
    // a quit request and takes its answer.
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
        // Without a list from requestQuit(), the windows shown now are saved.
        names = windowsAtQuit_ ? *windowsAtQuit_ : shownWindowNames();
    }
    // A list of plain strings is what the INI file writes as text and reads back.
    Settings::instance().setValue(SettingsKey::DBWindowsToRestore, names);
}

void MainController::programEnding()
{
    // terminated_ makes every later call return at once.
    if (terminated_)
        return;
    terminated_ = true;
    if (library_)
        library_->programEnding();
    // The frame is saved only after the gate was passed, since only then was the main window
    // shown.
    if (!launch_.firstTime())
        Settings::instance().setValue(SettingsKey::MainWindowFrame,
                                      rectToString(mainWindow()->geometry()));
    saveWindowsToRestore();
    // Flushed to disk now rather than waiting for a later write.
    Settings::instance().sync();
}

// View stack ---------------------------------------------------------------------------------

void MainController::navigationControllerDidPush(NavigationController*, QWidget*)
{
    // The title view hides while a view is pushed over the library and comes back when the stack
    // pops to the library's own view.
    titleView()->hide();
}

void MainController::navigationControllerDidPopTo(NavigationController*, QWidget* top)
{
    if (library_ && top == library_->openView()) {
        titleView()->show();
        // Popping back to the library also resets the window title.
        mainWindow()->setWindowTitle(tr("Databases"));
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
    // Asks through the same prompt as askPasswordFromUseSectionWithInfoText().
    return askPasswordFromUseSectionWithInfoText(text);
}

bool MainController::setPassword(QString& out)
{
    return lock_->setPassword(out);
}

#include "moc_MainController.cpp"
