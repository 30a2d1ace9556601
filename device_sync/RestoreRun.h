#pragma once

#include "BackupListEntry.h"
#include "RestoreSwap.h"
#include "SyncRun.h"

#include <QCoreApplication>
#include <QList>
#include <QString>
#include <QStringList>

#include <functional>

class CloudBackupSource;
class RemoteFolder;

// The backup lists, and the restores and deletions chosen from them: onto this computer (from
// its own backups or the cloud folder's) and onto the device on the worker, the device's
// waiting for the user's choice.
class RestoreRun {
    Q_DECLARE_TR_FUNCTIONS(RestoreRun)
public:
    using Step = SyncRun::Step;

    RestoreRun(SyncRun& run, RemoteFolder& remote) : run_(run), remote_(remote) {}

    // Not owned; the cloud folder's backup list needs it.
    void setCloudBackups(CloudBackupSource* cloud) { cloud_ = cloud; }

    // Main thread.
    void manageBackups(BackupLocation location, const QString& ip, bool remove, int port);
    void restore(int row, bool restoreTemplates);
    void deleteBackups(const QList<int>& rows);
    void backupDetails(int row, std::function<void(const QStringList& items)> done);
    const QList<BackupListEntry>& backupList() const { return backups_; }
    bool deletion() const { return deletion_; }

private:
    // Main thread.
    void showBackupList(BackupLocation location, bool remove, bool deviceRestore);
    void restoreFromCloud(const QString& backup);
    // Restores onto this computer on the worker, under the progress view.
    void startRestore(const QString& backup, bool withTemplates);
    // Worker thread.
    RestoreSwap::Result restoreBackup(const QString& backup, bool withTemplates,
                                      QString& errorMessage);
    void finishRestore(bool ok, const QString& errorMessage);
    // Worker thread.
    void restoreOnlyRemote();
    void restoreOntoDevice(const QString& backup, bool withTemplates);

    SyncRun& run_;
    RemoteFolder& remote_;
    CloudBackupSource* cloud_ = nullptr;
    bool deletion_ = false;
    QList<BackupListEntry> backups_;
    int chosenRow_ = -1;
    bool chosenTemplates_ = false;
    QStringList templatesArray_;
};
