#pragma once

#include "BackupListEntry.h"
#include "CopyJournal.h"
#include "CopySide.h"
#include "MergeResolver.h"
#include "SyncBase.h"
#include "SyncListEntry.h"
#include "SyncRun.h"

#include <QCoreApplication>
#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

class BackupRun;
class RemoteFolder;

// The record-by-record sync of this computer's databases with the device's or with the
// cloud-drive sync folder's: both sides listed, the user ticks some, one-sided databases copied
// across, two-sided ones merged and written back to both. Runs on the worker; the merge's
// questions become the run's dialogs.
class TwoSidedSync {
    Q_DECLARE_TR_FUNCTIONS(TwoSidedSync)
public:
    using Step = SyncRun::Step;
    // The other side of the sync run: 1 the device, 4 the cloud-drive sync folder; 0 before.
    enum class SyncLocation : qint64 { None = 0, Device = 1, CloudFolder = 4 };

    TwoSidedSync(SyncRun& run, RemoteFolder& remote, BackupRun& backup)
        : run_(run), remote_(remote), backup_(backup)
    {
    }

    // Main thread.
    void startSync(const QString& ip, int port, const QStringList& localDBList);
    void syncWithCloudFolder(const QStringList& localDBList);
    SyncLocation syncLocation() const { return syncLocation_; }
    void setEmptyTemplatePath(const QString& path) { templatePath_ = path; }
    void syncTableAnswered(const std::optional<QList<SyncListEntry>>& entries);
    void structureAnswered(StructureChoice choice);
    void reviewAnswered(bool keep);

private:
    class RunResolver;

    // Worker thread.
    void syncThread(const QStringList& localDBList);
    bool runSync(const QStringList& localDBList, QStringList& notSynced);
    bool connectWithRetries();
    std::optional<QList<SyncListEntry>> pickDBsToSync(const QStringList& localDBList);
    bool copyDBToRemote(const SyncListEntry& entry);
    bool copyDBFromRemote(const SyncListEntry& entry);
    bool refreshRemoteDatabaseFile(const QString& localBundle, const QString& remoteFolder,
                                   bool& keptAside);
    // One copy between two sides, recorded in the journal and proven before it is trusted.
    // `leftForLater`: it failed with its record kept, for the next run to settle.
    CopyStep transfer(CopySide& source, CopySide& target, CopyRecord& record,
                      bool* leftForLater = nullptr);
    // The record of a copy of `localBundle` into the sync folder under `remoteName`.
    CopyRecord syncFolderCopy(const QString& localBundle, const QString& remoteName) const;
    bool copyIntoSyncFolder(const QString& localBundle, const QString& remoteName);
    // The merged copy staged at `record.staging` (made durable by the merge) in place of this
    // computer's copy, `record.to`, and of the sync folder's under `remoteName`.
    bool placeMergedCopies(const QString& remoteName, CopyRecord& record);
    std::optional<QStringList> pickDBsToMerge(const QList<SyncListEntry>& ticked,
                                              QStringList& notSynced);
    bool mergeDBs(const QList<SyncListEntry>& ticked, const QStringList& downloaded,
                  QStringList& notSynced);
    // Both sides of database `name` are proven whole and hold `base`; `replacedHere`: this
    // computer's copy came from the other side.
    void keepBase(const QString& name, const std::optional<SyncBase>& base,
                  bool replacedHere = false) const;
    // This computer's copy of database `name` went to a side that had none, unchanged but for
    // its sync date (`before` to `after`, as stored): its bases with the other sides follow.
    void followCopyUp(const QString& name, double before, double after) const;
    bool replaceRemoteDirectory(const QString& remoteName, const QString& localBundle);
    bool listSyncFolder();
    // The sync folder's bundle of a listed name, when it is safe to read and copy.
    std::optional<QString> cloudBundle(const QString& remoteName) const;
    bool copyDBToCloud(const SyncListEntry& entry);
    bool copyDBFromCloud(const SyncListEntry& entry);
    // Before the run changes anything on either side: the backup taken beside the reads stands.
    // False when it failed (the run has failed, and said so) or was stopped.
    bool backupStands();
    bool backupStands(BackupResult result);
    void progress(const QString& title);
    void failSync(const QString& text);
    void endSwap(bool swapped) { run_.endSwap(swapped, !keptAside_.isEmpty()); }

    SyncRun& run_;
    RemoteFolder& remote_;
    BackupRun& backup_;
    SyncLocation syncLocation_ = SyncLocation::None;
    QString templatePath_;
    // Whose bases the run reads and writes: the device's address, or the cloud folder.
    QString baseSide_ = QStringLiteral("CloudFolder");
    QString lastProgress_;
    // The answers of the views, written on the main thread before the gate's permit is given
    // back and read by the worker after it took it.
    QList<SyncListEntry> chosen_;
    StructureChoice structureAnswer_ = StructureChoice::KeepThisComputer;
    bool reviewAnswer_ = false;
    QStringList keptAside_; // device databases left under their "_temp" name by this run
    CopyJournal journal_;
    LocalCopySide local_;
    // Copies placed whole whose replaced copies wait under their set-aside names, on this
    // computer's disk, until the run has told its outcome.
    QList<CopyRecord> setAside_;
};
