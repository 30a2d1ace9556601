#pragma once

#include "BackupListEntry.h"
#include "FtpClient.h"
#include "FtpClientDelegate.h"
#include "MergeResolver.h"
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
class QThread;
class SyncView;

// One sync, backup, restore or backup-deletion run with this computer and the companion device. Its
// worker thread drives the FTP client step by step through the main thread: it starts each step
// there and waits on the gate, which the step's callback, a button or a stop gives back. Lives on
// the main thread; every public operation is called there.
//
// The run ends exactly once, after its worker (if any) has ended: then the view's sheet ends and
// ended() is emitted. Until then isActive() holds, also after Stop.
class SyncManager : public QObject, private FtpClientDelegate {
    Q_OBJECT
public:
    explicit SyncManager(SyncView* view, QObject* parent = nullptr);
    ~SyncManager() override;

    // The FTP user: the computer's name, "Anonymous" when it has none.
    static QString ftpUser();

    // Not owned; the cloud folder's backup list needs it.
    void setCloudBackups(CloudBackupSource* cloud) { cloud_ = cloud; }
    void setFtpTimeouts(const FtpTimeouts& timeouts) { ftp_.setTimeouts(timeouts); }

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

private:
    enum class Step { Done, Failed, Stopped };
    // What the worker waits for; an answer of another kind is not taken.
    enum class Waiting { Nothing, Ftp, RestoreChoice, SyncTable, Structure, Review };
    class RunResolver;

    // FtpClientDelegate, on the main thread.
    void ftpDidConnect() override;
    void ftpErrorConnect() override;
    void ftpConnectRefused() override;
    void ftpDidDisconnect() override;
    void ftpPwd(const std::optional<QString>& folder) override;
    void ftpDirList(const std::optional<QByteArray>& listing) override;
    void ftpDirMade(int result) override;
    void ftpDirRemoved(int result) override;
    void ftpFileRemoved(int result) override;
    void ftpDirRenamed(int result) override;
    void ftpFileGot(int result) override;
    void ftpFileSent(int result) override;

    // Main thread: ends the waiting step with `error` (0 success, 1 failure, 3 refused); a
    // second report for the same step changes nothing.
    void completeStep(int error, Waiting kind = Waiting::Ftp);
    void flagged(int result) { completeStep(result == 1 ? 0 : 1); }

    static QString remoteJoin(const QString& folder, const QString& name);
    static bool isDeviceDatabase(const RemoteDirEntry& entry);
    static bool isTemplateFile(const QString& name);

    // Worker thread.
    void startWorker(std::function<void()> work);
    Step step(std::function<void(FtpClient&)> start);
    Step waitFor(Waiting kind, std::function<void()> start);
    Step connectStep();
    bool stopped() const { return stopRequested_.load(); }
    void onMain(const std::function<void(SyncView&)>& job);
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
    FtpClient ftp_;
    SyncGate gate_;
    std::atomic<bool> stepPending_{false};
    std::atomic<bool> stopRequested_{false};
    bool showErrorWindow_ = true;
    bool active_ = false;
    bool ended_ = false;
    QThread* thread_ = nullptr;

    // Written by the callbacks on the main thread, read by the worker after it took the permit.
    int error_ = 0;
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
    StructureChoice structureAnswer_ = StructureChoice::KeepMac;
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
