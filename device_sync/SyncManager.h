#pragma once

#include "BackupListEntry.h"
#include "FtpResult.h"
#include "MergeResolver.h"
#include "NetBuf.h"
#include "RemoteDirEntry.h"
#include "SyncGate.h"
#include "SyncListEntry.h"

#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>

class CloudBackupSource;
class FtpSession;
class QThread;
class StopSignal;
class SyncView;

// One sync, backup, restore or backup-deletion run with this computer and the companion device. Its
// worker thread talks to the device through a blocking FTP session of its own; a Stop wakes
// every wait of that session at once. Progress goes to the main thread as queued signals; a
// question (a view to answer, an alert to dismiss) waits on the one answer gate, which the
// answer or a stop gives back. Lives on the main thread; every public operation is called there.
//
// The run ends exactly once, after its worker (if any) has ended: then the view's sheet ends and
// ended() is emitted. Until then isActive() holds, also after Stop.
class SyncManager : public QObject {
    Q_OBJECT
public:
    explicit SyncManager(SyncView* view, QObject* parent = nullptr);
    ~SyncManager() override;

    // The FTP user: the computer's name, "Anonymous" when it has none.
    static QString ftpUser();

    // Not owned; the cloud folder's backup list needs it.
    void setCloudBackups(CloudBackupSource* cloud) { cloud_ = cloud; }
    void setFtpTimeouts(const FtpTimeouts& timeouts) { ftpTimeouts_ = timeouts; }

    // A record-by-record sync with the device: the databases of both sides are listed, the user
    // ticks some, those on one side only are copied across and those on both are merged and
    // written back to both. `localDBList` names the bundles of the Databases folder.
    void startSync(const QString& ip, int port, const QStringList& localDBList);
    // The same sync with the cloud-drive sync folder ("Documents/Sync/" of the cloud folder):
    // no connection, the folder is listed, and copies and swaps are file copies into it.
    void iCloudSync(const QStringList& localDBList);
    // The other side of the sync run: 1 the device, 4 the cloud-drive sync folder; 0 before.
    enum class SyncLocation : qint64 { None = 0, Device = 1, ICloud = 4 };
    SyncLocation syncLocation() const { return syncLocation_; }
    // The empty database file a merged copy starts from.
    void setEmptyTemplatePath(const QString& path) { templatePath_ = path; }
    // The answers of the sync run's views: the table's entries as ticked on Sync (nothing on
    // Cancel), the structure to keep, the review's OK (true) or Cancel. An answer counts only
    // while its view is awaited; a second one changes nothing.
    void syncTableAnswered(const std::optional<QList<SyncListEntry>>& entries);
    void structureAnswered(StructureChoice choice);
    void reviewAnswered(bool keep);

    // A backup on this computer (empty address) or a device backup; `localDBList` names the
    // bundles of the Databases folder.
    void startBackup(const QString& ip, int port, const QStringList& localDBList);
    // The backups of one location for a restore or, with `remove`, a deletion. With an address,
    // the device backups for a restore onto that device.
    void manageBackups(BackupLocation location, const QString& ip, bool remove, int port);

    // The restore view's choice: restore one backup (the user has confirmed), delete some.
    void restore(int row, bool restoreTemplates);
    void deleteBackups(const QList<int>& rows);
    // The restore view's Cancel, and the progress view's Stop.
    void cancelRestore();
    void abort();
    // The device's service went away: nothing to do, the run's own steps fail or go on.
    void serverDisappeared() {}

    bool isActive() const { return active_; }
    bool isStopping() const { return stopRequested_.load(); }
    const QList<BackupListEntry>& backupList() const { return backups_; }
    BackupLocation location() const { return location_; }
    bool deletion() const { return deletion_; }
    // The gate's permit is free: no step waits. Between runs and after a run, always.
    bool gateAvailable() const { return gate_.available(); }
    // The items a backup of the list holds, for its details (backups on this computer and in
    // the cloud folder).
    void backupDetails(int row, std::function<void(const QStringList& items)> done);

signals:
    // Once per run, after its worker has ended; `reloadDatabases` when the Databases folder
    // changed.
    void ended(bool reloadDatabases);
    // From the worker, queued to the main thread: the progress view's title and its Stop button.
    void progressChanged(const QString& title);
    void stopEnabled(bool enabled);

private:
    // A step of the run: the FTP session's result, or the end of a wait for an answer.
    using Step = FtpResult;
    // What the worker waits for; an answer of another kind is not taken.
    enum class Waiting { Nothing, RestoreChoice, SyncTable, Structure, Review, Alert };
    class RunResolver;

    // Main thread: ends the wait for `kind` once; a late, second or foreign answer changes
    // nothing.
    void answered(Waiting kind);

    static QString remoteJoin(const QString& folder, const QString& name);
    static bool isDeviceDatabase(const RemoteDirEntry& entry);
    static bool isTemplateFile(const QString& name);

    // Worker thread.
    void startWorker(std::function<void()> work);
    // Runs `show` on the main thread and waits until the answer of `kind` or a stop. With
    // `evenWhenStopped` (alerts) only the manager's end releases the wait.
    Step waitFor(Waiting kind, std::function<void()> show, bool evenWhenStopped = false);
    // Runs `show` (an alert) on the main thread and waits until it returns.
    void alert(std::function<void()> show);
    Step connectStep();
    // Lists a folder of the device into remoteDirList_ (nothing on failure).
    Step listRemote(const QString& path);
    bool stopped() const { return stopRequested_.load(); }
    void stopWorker();
    void disconnectAtEnd();
    void backupOnlyLocal(const QStringList& names);
    void backupOnlyRemote(const QStringList& names);
    BackupResult backup(const QStringList& names, QString& message, bool onlyRemote);
    BackupResult backupInto(const QString& macFolder, const QString& deviceFolder,
                            const QStringList& names, QString& message, bool onlyRemote);
    BackupResult backupMac(const QString& macTemp, const QStringList& names);
    BackupResult backupDevice(const QString& deviceTemp, QString& message);
    void restoreOnlyRemote();
    void restoreOntoDevice(const QString& backup, bool withTemplates);
    Step removeRemoteFolder(const QString& path);
    // At the start of a run with the device: puts right what an interrupted one left, then
    // lists the device's folder (remotePath_ and remoteDirList_ are set).
    Step recoverDeviceLeftovers();
    Step makeRemoteTemp(const QString& name);
    Step holdsDatabase(const QString& folder, bool& holds);
    // One database's copies being replaced: a Stop meanwhile waits for the end, then the user
    // is told whether the new copy stands or the old one stayed.
    bool beginSwap(const QString& name);
    void endSwap(bool swapped);
    Step uploadBundle(const QString& localBundle, const QString& remoteFolder);
    Step downloadBundle(const QString& remoteFolder, const QString& localFolder);

    // The sync run, on the worker.
    void syncThread(const QStringList& localDBList);
    bool runSync(const QStringList& localDBList, QStringList& notSynced);
    bool connectWithRetries();
    std::optional<QList<SyncListEntry>> pickDBsToSync(const QStringList& localDBList);
    bool copyDBToRemote(const SyncListEntry& entry);
    bool copyDBFromRemote(const SyncListEntry& entry);
    bool refreshRemoteDatabaseFile(const QString& localBundle, const QString& remoteFolder);
    std::optional<QStringList> pickDBsToMerge(const QList<SyncListEntry>& ticked,
                                              QStringList& notSynced);
    bool mergeDBs(const QList<SyncListEntry>& ticked, const QStringList& downloaded,
                  QStringList& notSynced);
    bool replaceRemoteDirectory(const QString& remoteName, const QString& localBundle);
    bool listSyncFolder();
    // The sync folder's bundle of a listed name, when it is safe to read and copy.
    std::optional<QString> cloudBundle(const QString& remoteName) const;
    bool copyDBToCloud(const SyncListEntry& entry);
    bool copyDBFromCloud(const SyncListEntry& entry);
    bool replaceCloudDirectory(const QString& remoteName, const QString& localBundle);
    void progress(const QString& title);
    void failSync(const QString& text);

    // Main thread.
    void showBackupList(BackupLocation location, bool remove, bool deviceRestore);
    void restoreFromCloud(const QString& backup);
    bool restoreBackup(const QString& backup, bool withTemplates, QString& errorMessage);
    void finishRestore(bool ok, const QString& errorMessage);
    void showError(const QString& title, const QString& message);
    void showErrorFromWorker(const QString& title, const QString& message);
    void endRun(bool reloadDatabases);

    SyncView* view_;
    CloudBackupSource* cloud_ = nullptr;
    FtpTimeouts ftpTimeouts_;
    // Made before the worker starts and dropped after it has ended; the session is the worker's.
    std::unique_ptr<StopSignal> stop_;
    std::unique_ptr<FtpSession> ftp_;
    SyncGate gate_;
    std::atomic<bool> stepPending_{false};
    std::atomic<bool> stopRequested_{false};
    std::atomic<bool> closing_{false}; // the manager goes: no wait may last
    bool showErrorWindow_ = true;
    bool active_ = false;
    bool ended_ = false;
    QThread* thread_ = nullptr;

    // The worker's.
    QString remotePath_;
    std::optional<QList<RemoteDirEntry>> remoteDirList_;

    SyncLocation syncLocation_ = SyncLocation::None;
    QString ip_;
    int port_ = 0;
    bool templatesBackup_ = false;
    bool supportsTemplates_ = false;
    BackupLocation location_ = BackupLocation::Mac;
    bool deletion_ = false;
    QList<BackupListEntry> backups_;
    int chosenRow_ = -1;
    bool chosenTemplates_ = false;
    QStringList templatesArray_;
    QStringList notBackedUp_; // device items whose names cannot be used here

    // The sync run. waiting_ lives on the main thread; the answers are written there before the
    // permit is given back and read by the worker after it took it.
    Waiting waiting_ = Waiting::Nothing;
    QList<SyncListEntry> chosen_;
    StructureChoice structureAnswer_ = StructureChoice::KeepThisComputer;
    bool reviewAnswer_ = false;
    QString templatePath_;
    QString lastProgress_;
    bool reloadAtEnd_ = false;
    std::shared_ptr<int> alive_ = std::make_shared<int>(0);

    std::mutex swapMutex_;
    bool swapping_ = false;
    bool stopAfterSwap_ = false;
    QString swapName_;
    QStringList keptAside_; // device databases left under their "_temp" name by this run
};
