#pragma once

#include "BackupListEntry.h"
#include "BackupRun.h"
#include "FtpResult.h"
#include "MergeResolver.h"
#include "NetBuf.h"
#include "RemoteDirEntry.h"
#include "RemoteFolder.h"
#include "RestoreRun.h"
#include "SyncListEntry.h"
#include "SyncRun.h"
#include "TwoSidedSync.h"

#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

class CloudBackupSource;
class SyncView;

// One sync, backup, restore or backup-deletion run with this computer and the companion device,
// made of its parts: the run's driver (`SyncRun`: the worker and its blocking FTP session, the
// Stop, the answer gate, the end), the other side's folder (`RemoteFolder`), backups
// (`BackupRun`), backup lists and restores (`RestoreRun`) and the two-sided sync
// (`TwoSidedSync`). Lives on the main thread; every public operation is called there.
//
// The run ends exactly once, after its worker (if any) has ended: then the view's sheet ends and
// ended() is emitted. Until then isActive() holds, also after Stop.
class SyncManager : public QObject {
    Q_OBJECT
public:
    explicit SyncManager(SyncView* view, QObject* parent = nullptr);
    ~SyncManager() override;

    // The FTP user: the computer's name, "Anonymous" when it has none.
    static QString ftpUser() { return RemoteFolder::ftpUser(); }

    // Not owned; the cloud folder's backup list needs it.
    void setCloudBackups(CloudBackupSource* cloud) { restore_.setCloudBackups(cloud); }
    void setFtpTimeouts(const FtpTimeouts& timeouts) { run_.setFtpTimeouts(timeouts); }

    // A record-by-record sync with the device: the databases of both sides are listed, the user
    // ticks some, those on one side only are copied across and those on both are merged and
    // written back to both. `localDBList` names the bundles of the Databases folder.
    void startSync(const QString& ip, int port, const QStringList& localDBList)
    {
        sync_.startSync(ip, port, localDBList);
    }
    // The same sync with the cloud-drive sync folder ("Documents/Sync/" of the cloud folder):
    // no connection, the folder is listed, and copies and swaps are file copies into it.
    void syncWithCloudFolder(const QStringList& localDBList)
    {
        sync_.syncWithCloudFolder(localDBList);
    }
    // The other side of the sync run: 1 the device, 4 the cloud-drive sync folder; 0 before.
    using SyncLocation = TwoSidedSync::SyncLocation;
    SyncLocation syncLocation() const { return sync_.syncLocation(); }
    // The empty database file a merged copy starts from.
    void setEmptyTemplatePath(const QString& path) { sync_.setEmptyTemplatePath(path); }
    // The answers of the sync run's views: the table's entries as ticked on Sync (nothing on
    // Cancel), the structure to keep, the review's OK (true) or Cancel. An answer counts only
    // while its view is awaited; a second one changes nothing.
    void syncTableAnswered(const std::optional<QList<SyncListEntry>>& entries)
    {
        sync_.syncTableAnswered(entries);
    }
    void structureAnswered(StructureChoice choice) { sync_.structureAnswered(choice); }
    void reviewAnswered(bool keep) { sync_.reviewAnswered(keep); }

    // A backup on this computer (empty address) or a device backup; `localDBList` names the
    // bundles of the Databases folder.
    void startBackup(const QString& ip, int port, const QStringList& localDBList)
    {
        backup_.startBackup(ip, port, localDBList);
    }
    // The backups of one location for a restore or, with `remove`, a deletion. With an address,
    // the device backups for a restore onto that device.
    void manageBackups(BackupLocation location, const QString& ip, bool remove, int port)
    {
        restore_.manageBackups(location, ip, remove, port);
    }

    // The restore view's choice: restore one backup (the user has confirmed), delete some.
    void restore(int row, bool restoreTemplates) { restore_.restore(row, restoreTemplates); }
    void deleteBackups(const QList<int>& rows) { restore_.deleteBackups(rows); }
    // The restore view's Cancel, and the progress view's Stop.
    void cancelRestore() { run_.cancelRestore(); }
    void abort() { run_.abort(); }
    void abortForQuit() { run_.abortForQuit(); }
    // The device's service went away: nothing to do, the run's own steps fail or go on.
    void serverDisappeared() {}

    bool isActive() const { return run_.isActive(); }
    bool isStopping() const { return run_.isStopping(); }
    const QList<BackupListEntry>& backupList() const { return restore_.backupList(); }
    BackupLocation location() const { return run_.location(); }
    bool deletion() const { return restore_.deletion(); }
    // The gate's permit is free: no step waits. Between runs and after a run, always.
    bool gateAvailable() const { return run_.gateAvailable(); }
    // The items a backup of the list holds, for its details (backups on this computer and in
    // the cloud folder).
    void backupDetails(int row, std::function<void(const QStringList& items)> done)
    {
        restore_.backupDetails(row, std::move(done));
    }

signals:
    // Once per run, after its worker has ended; `reloadDatabases` when the Databases folder
    // changed.
    void ended(bool reloadDatabases);
    // From the worker, queued to the main thread: the progress view's title and its Stop button.
    void progressChanged(const QString& title);
    void stopEnabled(bool enabled);

private:
    // The driver first: it outlives the parts, whose work its worker runs.
    SyncRun run_;
    RemoteFolder remote_;
    BackupRun backup_;
    RestoreRun restore_;
    TwoSidedSync sync_;
};
