#pragma once

#include "BackupListEntry.h"
#include "DeviceDiscovery.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>

class CloudBackupSource;
class QWidget;
class SyncManager;
class SyncSheet;

// The application controller's side of device sync: the companion's service, the backup,
// restore and deletion commands with their alerts, the address window, and one sync manager at
// a time. A command given while a run is active does nothing but beep; a run keeps the program
// from quitting until its worker has ended.
class DeviceSyncFrontEnd : public QObject, public DeviceDiscoveryDelegate {
    Q_OBJECT
public:
    // What the front end needs of the shell and the library.
    struct Hooks {
        std::function<QStringList()> databasesList;
        std::function<void()> reloadDbArray;
        // Closes the open databases before an operation on "User Disk" or "Cloud Folder"; false
        // stops the command.
        std::function<bool(const QString& place)> closeAllDbsBeforeBackup;
        std::function<bool(const QString& place)> closeAllDbsBeforeRestore;
        // Before a sync ("iOS Device"); when unset, the backup's close-all serves.
        std::function<bool(const QString& place)> closeAllDbsBeforeSync;
        // The empty database file merged copies start from; when unset, "None.db" of the
        // program's "db models" folder.
        std::function<QString()> emptyTemplatePath;
        // Asks for the device's address (the address window); nothing when cancelled.
        std::function<std::optional<QString>(int userInfo)> askAddress;
    };

    static constexpr int kDevicePort = 4321;
    static constexpr int kResolveTimeoutMs = 1000;

    DeviceSyncFrontEnd(QWidget* mainWindow, Hooks hooks, QObject* parent = nullptr);
    ~DeviceSyncFrontEnd() override;

    // Not owned. Starts browsing for the companion's service.
    void startDiscovery(DeviceDiscovery* discovery);
    // The cloud-drive folder's backups unless set otherwise.
    void setCloudBackups(CloudBackupSource* cloud) { cloud_ = cloud; }

    // The menu commands.
    void syncNow();
    void backupNow();
    void restoreNow();
    void deleteNow();
    void backupDeviceNow();
    void restoreDeviceNow();
    // The sync with the cloud-drive sync folder; the shell has checked that the folder is there.
    void syncWithCloudFolder();
    void restoreFromCloudFolder();
    void deleteCloudFolderBackups();

    bool runActive() const;
    SyncManager* syncManager() const { return manager_; }
    SyncSheet* sheet() const;
    // The held service, and its address once resolved.
    std::optional<DiscoveredService> service() const { return service_; }
    QString serviceAddress() const { return address_; }

    // DeviceDiscoveryDelegate
    void serviceFound(const DiscoveredService& service) override;
    void serviceRemoved(const DiscoveredService& service) override;
    void serviceResolved(const DiscoveredService& service, const QString& address,
                         int port) override;
    void serviceNotResolved(const DiscoveredService& service) override;

private:
    enum class DeviceCommand { Sync = 0, Backup = 1, Restore = 2 };

    // No run is active (else a beep) and the open databases were closed when that is asked.
    bool mayStart(const std::function<bool(const QString&)>& closeAll, const QString& place);
    // A new run, or nothing while one is active (then it beeps).
    // `what` names the run in the quit alert.
    SyncManager* newRun(const QString& what);
    void runEnded(SyncManager* manager, bool reload);
    void deviceCommand(DeviceCommand command);
    void startBackupOnlyLocal();
    void startDeviceRun(DeviceCommand command, const QString& ip, int port);
    void manageLocal(BackupLocation location, bool remove);
    // Else the alert that offers to choose one.
    bool hasCloudFolder();

    QPointer<QWidget> mainWindow_;
    Hooks hooks_;
    DeviceDiscovery* discovery_ = nullptr;
    CloudBackupSource* cloud_ = nullptr;
    SyncManager* manager_ = nullptr;
    // Shown on the main window, which owns it: at quit the window may go first.
    QPointer<SyncSheet> sheet_;
    int quitToken_ = 0;
    std::optional<DiscoveredService> service_;
    QString address_;
    int port_ = 0;
};
