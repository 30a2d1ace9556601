#pragma once

#include <QString>
#include <QStringList>
#include <QVariantMap>

#include <functional>

// The order of the program's start: restored windows and file requests that arrive before the
// access-code gate are only remembered; the gate decides; then the second half of start-up runs
// once, and the remembered windows and file follow it. Free of widgets: the host does the work.
class LaunchSequence {
public:
    class Host {
    public:
        virtual ~Host() = default;
        virtual void setCheckTimer(bool on) = 0;
        virtual void observeAutoCheckForUpdates() = 0;
        virtual void writeSettings() = 0;
        // The access-code gate; `completion` gets whether it was passed.
        virtual void handlePassword(const std::function<void(bool)>& completion) = 0;
        // Ends the application after a refused gate; the shut-down still runs.
        virtual void terminate() = 0;
        virtual void startServiceBrowser() = 0;
        virtual void showMainWindow() = 0;
        virtual void openDBNameFromSavedState(const QString& name) = 0;
        virtual void observeShowImagesInListCol() = 0;
        virtual void showTitleView() = 0;
        virtual void installKeyMonitor() = 0;
        virtual bool openFileFromFileManager(const QString& path) = 0;
    };

    // Creation stores "" under "SkipUpdateVersion"; "AutoCheckForUpdates" stays as the person
    // left it.
    explicit LaunchSequence(Host& host);

    // A restored database window's state: its name (without extension) under "n".
    void applicationRestoreWindowWithState(const QVariantMap& state);
    // A request to open a file; before the gate only the last one is kept.
    bool applicationOpenFile(const QString& path);
    void launchFinished();

    bool firstTime() const { return firstTime_; }
    bool gateRefused() const { return gateRefused_; }
    const QStringList& windowsToRestore() const { return windowsToRestore_; }
    const QString& fileToOpen() const { return fileToOpen_; }

private:
    void finalizeAppLaunch();
    void initGUIAndOther();

    Host& host_;
    QStringList windowsToRestore_;
    QString fileToOpen_;
    bool firstTime_ = true;
    bool gateRefused_ = false;
    bool started_ = false;
};
