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
class MainMenuCommands;
class MainWindowView;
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
struct ShellServices;

// The application controller: start-up and shut-down, the access-code lock, files handed to the
// program, the key monitor of the main window. Its widgets are a MainWindowView, its menus and
// their commands a MainMenuCommands. One per run.
class MainController : public QObject,
                       public ApplicationServices,
                       public LaunchSequence::Host,
                       public NavigationControllerDelegate {
    Q_OBJECT
public:
    // `services`: the subsystems built on top of the shell, kept by the program's entry for the
    // whole run.
    explicit MainController(ShellServices& services, QObject* parent = nullptr);
    ~MainController() override;

    void buildInterface();

    // Start-up.
    void applicationRestoreWindowWithState(const QVariantMap& state);
    bool applicationOpenFile(const QString& path);
    void launchFinished();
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
    bool reopenRequested(bool hasVisibleWindows);

    // Shut-down; runs once.
    void programEnding();
    // Quit, unless a long job that moves bundles runs: then an alert asks to wait.
    bool requestQuit();
    bool terminateRequested() const { return terminateRequested_; }

    bool openFileFromFileManager(const QString& path) override;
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

    // The program's menus and their one action (MainMenuCommands): each command goes by its
    // tag's scope to one target, the key database window, the library, the device sync, or the
    // application's own commands.
    void menuAction(QAction* item);
    bool validateMenuItem(QAction* item);
    void validateAllMenuItems();
    MainMenuCommands& commands() const { return *commands_; }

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
    QAction* actionForTag(int tag) const override;
    QAction* quitAction() const;

    // What the menu commands ask of the application.
    void importFile();
    void bringMainWindowToFront();
    bool cloudDriveAvailable() const;
    bool terminated() const { return terminated_; }
    CommandTarget* deviceSyncCommands() const { return deviceSync_.get(); }

    QMainWindow* mainWindow() const;
    QWidget* titleView() const;
    QWidget* libraryContainer() const;
    QToolButton* lockButton() const;
    AccessCodeLock* accessCodeLock() const { return lock_; }
    // Made for the first prompt; null before.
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

    void buildAccessCode();
    void saveWindowsToRestore();
    static bool anyWindowShown();
    void showLibraryWhenNoWindowIsShown();
    // The library's tiles take the typing when its window comes back, unless a text field in
    // it has the focus.
    void focusLibraryTiles();

    ShellServices& services_;
    LaunchSequence launch_;
    std::unique_ptr<MainWindowView> view_;
    MainMenuCommands* commands_ = nullptr;
    AccessCodeWindow* passwdWindow_ = nullptr;
    AccessCodeLock* lock_ = nullptr;
    std::unique_ptr<OpenSectionInterface> library_;
    std::unique_ptr<NetServiceBrowser> serviceBrowser_;
    std::unique_ptr<CommandTarget> deviceSync_;
    bool keyMonitorInstalled_ = false;
    const QEvent* keyEvent_ = nullptr; // the key press on its way up from keyReceiver_
    QPointer<QWidget> keyReceiver_;
    bool terminated_ = false;
    bool terminateRequested_ = false;
    bool quitAlertShown_ = false; // the quit alert of a run is up
    // The windows shown when Quit was chosen: quitting closes them before the shut-down runs.
    std::optional<QStringList> windowsAtQuit_;
    int showImagesObserver_ = 0;
    VersionCheckTimer* versionCheckTimer_ = nullptr;
    PreferencesWindow* preferencesController_ = nullptr;
};
