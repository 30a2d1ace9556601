#pragma once

#include "LaunchSequence.h"
#include "NavigationController.h"

#include <QHash>
#include <QObject>
#include <QPointer>

#include <functional>
#include <memory>

class AccessCodeLock;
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
                       public LaunchSequence::Host,
                       public NavigationControllerDelegate {
    Q_OBJECT
public:

    explicit MainController(QObject* parent = nullptr);
    ~MainController() override;

    // The running application controller, or nullptr.
    static MainController* shared();

    void buildInterface();

    // Start-up.
    void applicationRestoreWindowWithState(const QVariantMap& state);
    bool applicationOpenFile(const QString& path);
    void applicationDidFinishLaunching();
    bool gateRefused() const { return launch_.gateRefused(); }
    bool firstTime() const { return launch_.firstTime(); }
    // The restorable states saved at the last quit.
    static QList<QVariantMap> savedWindowStates();

    // A later launch of the program: its files, or a bare start (a dock click).
    void handleForwardedFiles(const QStringList& paths);
    bool applicationShouldHandleReopen(bool hasVisibleWindows);

    // Shut-down; runs once.
    void applicationWillTerminate();
    // Quit, unless a long job that moves bundles runs: then an alert asks to wait.
    bool requestQuit();
    bool terminateRequested() const { return terminateRequested_; }

    bool openFileFromFinder(const QString& path) override;
    void preferences();

    // The access code, for the sections that guard protected actions.
    void askPassword(QString& out, int mode, const std::function<void(bool)>& reply);
    bool askPassword(QString& out, int mode);
    bool askPasswordFromUseSectionWithInfoText(const QString& text);
    bool setPassword(QString& out);

    // The single menu action and its validation.
    void menuAction(QAction* item);
    bool validateMenuItem(QAction* item);
    void validateAllMenuItems();
    // Fills a window's menu bar with the program's menus (every window has one on this
    // desktop); the actions are shared.
    void populateMenuBar(QMenuBar* bar);
    QAction* actionForTag(int tag) const { return actions_.value(tag); }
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

    void buildMainWindow();
    void buildActions();
    QAction* makeAction(int tag, const QString& title, const QKeySequence& shortcut = {});
    void importFile();
    void saveWindowsToRestore();
    void databaseWindowClosed();

    LaunchSequence launch_;
    QMainWindow* mainWindow_ = nullptr;
    QWidget* titleView_ = nullptr;
    QWidget* container_ = nullptr;
    QToolButton* lockButton_ = nullptr;
    AccessCodeWindow* passwdWindow_ = nullptr;
    AccessCodeLock* lock_ = nullptr;
    std::unique_ptr<OpenSectionInterface> library_;
    std::unique_ptr<NetServiceBrowser> serviceBrowser_;
    QHash<int, QAction*> actions_;
    QAction* quitAction_ = nullptr;
    bool keyMonitorInstalled_ = false;
    const QEvent* keyEvent_ = nullptr; // the key press on its way up from keyReceiver_
    QPointer<QWidget> keyReceiver_;
    bool terminated_ = false;
    bool terminateRequested_ = false;
    int showImagesObserver_ = 0;
};
