#pragma once

#include "ApplicationServices.h"
#include "LaunchSequence.h"
#include "NavigationController.h"

#include <QHash>
#include <QObject>
#include <QPointer>

#include <functional>
#include <memory>
#include <optional>

class AccessCodeLock;
class CommandTarget;
class PreferencesWindow;
class VersionCheckTimer;
class AccessCodeWindow;
class NetServiceBrowser;
class OpenSectionInterface;
class QAction;
class QMainWindow;
class QMenu;
class QMenuBar;
class QToolButton;
class QWidget;

// The application controller: start-up and shut-down, the access-code lock, the menu action,
// the main window with its title view, lock button and key monitor. One per run.
class MainController : public QObject,
                       public ApplicationServices,
                       public LaunchSequence::Host,
                       public NavigationControllerDelegate {
    Q_OBJECT
public:
    explicit MainController(QObject* parent = nullptr);
    ~MainController() override;

    void buildInterface();

    // Start-up.
    void applicationRestoreWindowWithState(const QVariantMap& state);
    bool applicationOpenFile(const QString& path);
    void applicationDidFinishLaunching();
    bool gateRefused() const { return launch_.gateRefused(); }
    bool firstTime() const { return launch_.firstTime(); }
    // The restorable states saved at the last quit.
    static QList<QVariantMap> savedWindowStates();
    // The names of the database windows shown now (without extension), in opening order.
    static QStringList shownWindowNames();

    // A later launch of the program: its files, or a bare start, which brings the program's
    // front window forward.
    void handleForwardedFiles(const QStringList& paths);
    void bringToFront();
    bool applicationShouldHandleReopen(bool hasVisibleWindows);

    // Shut-down; runs once.
    void applicationWillTerminate();
    // Quit, unless a long job that moves bundles runs: then an alert asks to wait.
    bool requestQuit();
    bool terminateRequested() const { return terminateRequested_; }

    bool openFileFromFinder(const QString& path) override;
    void preferences();
    // Taken at the first preferences command.
    PreferencesWindow* preferencesController() const { return preferencesController_; }

    // The version check the user asked for: its result ends in an alert or the update window.
    void checkUpdatesNow();
    VersionCheckTimer* versionCheckTimer() const { return versionCheckTimer_; }

    // The access code, for the sections that guard protected actions.
    void askPassword(QString& out, int mode, const std::function<void(bool)>& reply);
    bool askPassword(QString& out, int mode);
    bool askPasswordFromUseSectionWithInfoText(const QString& text);
    bool askAccessCodeWithInfoText(const QString& text) override;
    bool setPassword(QString& out);

    // The single menu action and its validation. Each command goes by its tag's scope to one
    // target: the key database window, the library, the device sync, or this controller.
    // Closed menus keep their items enabled (a disabled action would swallow its shortcut);
    // a menu enables its items by validation when it opens, and menuAction validates again.
    void menuAction(QAction* item);
    bool validateMenuItem(QAction* item);
    // Titles, tags and submenus follow the state; enabling is left to the opening menus.
    void validateAllMenuItems();

    // Before a sync, backup or restore: asks to close every open database window; true when
    // the operation may go on.
    bool closeAllDbsBeforeOperation(const QString& title);
    bool closeAllDbsBeforeSync(const QString& place);
    bool closeAllDbsBeforeRestore(const QString& place);
    bool closeAllDbsBeforeBackup(const QString& place);
    // Fills a window's menu bar with the program's menus (every window has one on this
    // desktop); the actions are shared.
    void populateMenuBar(QMenuBar* bar) override;
    // Lists the open database windows at the end of the Window menu `menu`.
    static void listOpenWindows(QMenu* menu);
    QAction* actionForTag(int tag) const override { return actions_.value(tag); }
    QAction* quitAction() const { return quitAction_; }

    QMainWindow* mainWindow() const { return mainWindow_; }
    QWidget* titleView() const { return titleView_; }
    QWidget* libraryContainer() const { return container_; }
    QToolButton* lockButton() const { return lockButton_; }
    AccessCodeLock* accessCodeLock() const { return lock_; }
    AccessCodeWindow* accessCodeWindow() const { return passwdWindow_; }
    OpenSectionInterface* openSectionController() const { return library_.get(); }

    // View stack of the main window.
    void navigationControllerDidPush(NavigationController* controller, QWidget* top) override;
    void navigationControllerDidPopTo(NavigationController* controller, QWidget* top) override;

    // The main window's close button: hide while database windows are shown, else quit.
    bool mainWindowShouldClose();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // LaunchSequence::Host
    void setCheckTimer(bool on) override;
    void observeAutoCheckForUpdates() override;
    void writeSettings() override;
    void handlePassword(const std::function<void(bool)>& completion) override;
    void terminate() override;
    void startServiceBrowser() override;
    void showMainWindow() override;
    void openDBNameFromSavedState(const QString& name) override;
    void observeShowImagesInListCol() override;
    void showTitleView() override;
    void installKeyMonitor() override;

    CommandTarget* targetFor(int tag) const;
    void buildMainWindow();
    void buildActions();
    QAction* makeAction(int tag, const QString& title, const QKeySequence& shortcut = {});
    void importFile();
    bool validateApplicationCommand(int tag, QAction& item);
    void performApplicationCommand(int tag);
    // The close-all confirmation of the commands that need one; true when the command may run.
    bool confirmCloseAllFor(int tag);
    static bool cloudDriveAvailable();
    void bringMainWindowToFront();
    void saveWindowsToRestore();
    static bool anyWindowShown();
    void showLibraryWhenNoWindowIsShown();
    struct ClosedWindow {
        QString name;     // without extension
        QString identity; // of its bundle when it closed
    };
    static QString bundleIdentity(const QString& nameWithoutExtension);
    void reopenAfterRun(const QList<ClosedWindow>& closed);
    // `closed`: the windows closed for it, to come back when a run ends.
    void performCommand(int tag, const QList<ClosedWindow>& closed);

    LaunchSequence launch_;
    QMainWindow* mainWindow_ = nullptr;
    QWidget* titleView_ = nullptr;
    QWidget* container_ = nullptr;
    QToolButton* lockButton_ = nullptr;
    QWidget* bottomBar_ = nullptr; // holds the lock button until the library takes it
    AccessCodeWindow* passwdWindow_ = nullptr;
    AccessCodeLock* lock_ = nullptr;
    std::unique_ptr<OpenSectionInterface> library_;
    std::unique_ptr<NetServiceBrowser> serviceBrowser_;
    std::unique_ptr<CommandTarget> deviceSync_;
    QHash<int, QAction*> actions_;
    QAction* quitAction_ = nullptr;
    bool keyMonitorInstalled_ = false;
    const QEvent* keyEvent_ = nullptr; // the key press on its way up from keyReceiver_
    QPointer<QWidget> keyReceiver_;
    bool terminated_ = false;
    bool terminateRequested_ = false;
    // The windows shown when Quit was chosen: quitting closes them before the shut-down runs.
    std::optional<QStringList> windowsAtQuit_;
    int showImagesObserver_ = 0;
    VersionCheckTimer* versionCheckTimer_ = nullptr;
    PreferencesWindow* preferencesController_ = nullptr;
    // The windows the close-all confirmation of the running command closed.
    QList<ClosedWindow> closedForCommand_;
};
