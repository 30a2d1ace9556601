#pragma once

#include "BackupListEntry.h"
#include "CopyJournal.h"
#include "FileFailure.h"
#include "SyncRun.h"

#include <QCoreApplication>
#include <QFuture>
#include <QString>
#include <QStringList>

#include <memory>
#include <optional>

class QThreadPool;
class RemoteFolder;

// Backups: a dated folder of this computer's databases (and templates) under Backups/Mac, and of
// the device's under Backups/iPhone. Runs on the worker; the sync run takes one first when the
// user asked for it.
class BackupRun {
    Q_DECLARE_TR_FUNCTIONS(BackupRun)
public:
    using Step = SyncRun::Step;

    BackupRun(SyncRun& run, RemoteFolder& remote);
    ~BackupRun();

    // A backup on this computer (empty address) or a device backup; `localDBList` names the
    // bundles of the Databases folder. Main thread.
    void startBackup(const QString& ip, int port, const QStringList& localDBList);
    // Templates are backed up too (the setting `TemplateBackup`, read when a run starts).
    void setTemplatesBackup(bool templates) { templatesBackup_ = templates; }

    // Worker thread: this computer's side unless `onlyRemote`, and the device's when the run's
    // location is the device. Nothing half made stays behind.
    BackupResult backup(const QStringList& names, QString& message, bool onlyRemote);
    // Worker thread: this computer's backup (backup() of a run without the device) on a thread
    // of its own, while the run only reads this computer's copies; its progress is the run's to
    // show. awaitBeside() waits for it and answers its result, with the reason of its failure
    // carried to the waiting thread (FileFailure); without one under way it answers Succeeded.
    // A run awaits it before it changes any copy, and before it ends.
    void startBeside(const QStringList& names);
    BackupResult awaitBeside();
    bool besideUnderWay() const { return beside_.has_value(); }
    bool besideDone() const { return !beside_ || beside_->isFinished(); }
    // What the person reads while this computer's databases are backed up.
    static QString backingUpHere();

private:
    struct BesideResult {
        BackupResult result = BackupResult::Failed;
        std::optional<FileFailure> failure;
    };

    void backupOnlyLocal(const QStringList& names);
    void backupOnlyRemote(const QStringList& names);
    BackupResult backupInto(const QString& hereFolder, const QString& deviceFolder,
                            const QStringList& names, QString& message, bool onlyRemote);
    BackupResult backupHere(const QString& hereTemp, const QStringList& names);
    // This computer's part is recorded before it is copied, proven whole against that record
    // before it takes its dated name, and its record cleared with it.
    bool recordHere(const QString& hereTemp, const QString& folder, const QStringList& names);
    bool placeHere(const QString& folder);
    void dropHere(const QString& hereTemp);
    // Where a file of this computer's backup comes from: Databases, or Models for "templates/".
    static QString sourceOf(const QString& pathInBackup);
    static bool mirrorsItsSources(const QString& temp, const QList<CopyFile>& files);
    BackupResult backupDevice(const QString& deviceTemp, QString& message);
    // Gives the device's backup its name once it is proven whole against its record.
    bool placeDeviceBackup(const QString& staged, const QString& folder);

    SyncRun& run_;
    RemoteFolder& remote_;
    bool templatesBackup_ = false;
    bool quiet_ = false; // the backup runs beside a sync, which shows its own progress
    std::unique_ptr<QThreadPool> besidePool_;
    std::optional<QFuture<BesideResult>> beside_;
    QStringList notBackedUp_; // device items whose names cannot be used here
    CopyJournal journal_;
    std::optional<CopyRecord> hereRecord_; // this computer's part under way
    CopyRecord deviceRecord_;              // the device's backup under way, until it is placed
};
