// Backup lists, restores onto this computer and onto the device, and deletions.
#include "RestoreRun.h"

#include "BackupFolders.h"
#include "BundleTransfer.h"
#include "CloudBackupSource.h"
#include "CopyJournal.h"
#include "DeviceCopySide.h"
#include "FaultPoint.h"
#include "FolderPaths.h"
#include "FtpSession.h"
#include "MainThread.h"
#include "OutsideDatabase.h"
#include "RemoteFolder.h"
#include "RestoreSwap.h"
#include "SyncRun.h"
#include "SyncView.h"

#include <QDir>
#include <QFileInfo>

#include <algorithm>

namespace {

// restoreBackup starts from this message and clears it only on full success. The cloud path also
// shows it when a download arrives incomplete.
const QString kRestoreFailed = QStringLiteral("Error during restore. Databases not restored.");

// The entries of a folder that a restore takes, hidden ones included.
QStringList entriesOf(const QString& folder)
{
    // Hidden and System take in files whose names start with a dot. NoDotAndDotDot keeps "." and
    // ".." out of the list given to the swap, which is sorted by name.
    return QDir(folder).entryList(
        QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
}

} // namespace

// Opens a run that lists the backups of one location for restoring or, with `remove`, for
// deleting. Without an ip the list shows at once. With one, the worker must first reach the
// device, and restoreOnlyRemote shows the list.
void RestoreRun::manageBackups(BackupLocation location, const QString& ip, bool remove, int port)
{
    if (!run_.begin())
        return;
    run_.setLocation(location);
    deletion_ = remove;
    std::optional<QString> folder;
    switch (location) {
    case BackupLocation::ThisComputer:
        folder = FolderPaths::thisComputerBackupsPath();
        break;
    case BackupLocation::Device:
        folder = FolderPaths::deviceBackupsPath();
        break;
    case BackupLocation::CloudFolder:
        // Without a cloud source, or without a folder set in it, the user is told and the run
        // ends. The two other cases always assign a folder, so `*folder` below has a value.
        folder = cloud_ ? cloud_->backupsFolder() : std::nullopt;
        if (!folder) {
            run_.view()->showInfo(tr("No Cloud Folder is set. Choose one in Preferences, Sync."));
            run_.endRun(false);
            return;
        }
        break;
    }
    // Kept for the later calls that take a row (backupDetails, restore, deleteBackups). Each of
    // them ignores a row outside this list.
    backups_ = BackupFolders::listBackups(*folder, location);
    if (ip.isEmpty()) {
        showBackupList(location, remove, false);
        return;
    }
    remote_.setAddress(ip, port);
    run_.view()->showProgress(tr("Connecting…"));
    run_.view()->enableAbortButton(true);
    // The worker connects, waits for the user's choice, then either restores onto the device or
    // only disconnects.
    run_.startWorker([this] { restoreOnlyRemote(); });
}

void RestoreRun::showBackupList(BackupLocation location, bool remove, bool deviceRestore)
{
    SyncView::RestoreView restoreView;
    restoreView.deletion = remove;
    restoreView.deviceRestore = deviceRestore;
    restoreView.backups = backups_;
    restoreView.actionTitle = remove ? tr("Delete") : tr("Restore");
    // The device wording takes precedence over the location: the Cloud Folder titles are used only
    // when this is not a device restore.
    if (deviceRestore) {
        restoreView.title =
            remove ? tr("Delete iOS device backup") : tr("Restore iOS device data from backup");
        restoreView.info = remove ? tr("Choose the backups that you want to remove:")
                                  : tr("Choose the backup to use for restore all Cardexo data on "
                                       "your iOS device:");
    } else {
        if (location == BackupLocation::CloudFolder)
            restoreView.title =
                remove ? tr("Delete Cloud Folder backup") : tr("Restore from Cloud Folder backup");
        else
            restoreView.title = remove ? tr("Delete backup") : tr("Restore from backup");
        restoreView.info = remove
                               ? tr("Choose the backups that you want to remove:")
                               : tr("Restore replace current data with one of previous backups.");
    }
    run_.view()->showRestoreView(restoreView);
}

// Backups on this computer are answered at once. Cloud backups answer later, on the main thread,
// and only while the run still exists. For any other location `done` is never called.
void RestoreRun::backupDetails(int row, std::function<void(const QStringList& items)> done)
{
    if (row < 0 || row >= backups_.size())
        return;
    const BackupListEntry& entry = backups_.at(row);
    if (entry.location == BackupLocation::ThisComputer) {
        done(BackupFolders::backupItems(entry.path));
    } else if (entry.location == BackupLocation::CloudFolder && cloud_) {
        // The weak pointer outlives the run, so an answer arriving after the run has gone expires
        // and is dropped.
        std::weak_ptr<int> alive = run_.alive();
        cloud_->listBackupItems(entry.path, [alive, done](const QStringList& items) {
            MainThread::post([alive, done, items] {
                if (!alive.expired())
                    done(items);
            });
        });
    }
}

void RestoreRun::restore(int row, bool restoreTemplates)
{
    if (!run_.isActive() || run_.hasEnded() || row < 0 || row >= backups_.size())
        return;
    // Stored before dispatching because the cloud download callback and the waiting device worker
    // read these members later.
    chosenRow_ = row;
    chosenTemplates_ = restoreTemplates;
    const QString backup = backups_.at(row).path;
    switch (run_.location()) {
    case BackupLocation::ThisComputer:
        startRestore(backup, restoreTemplates);
        break;
    case BackupLocation::CloudFolder:
        restoreFromCloud(backup);
        break;
    case BackupLocation::Device:
        // For the device the restore runs on the worker, which reads chosenRow_ once this answer
        // releases it.
        run_.answered(SyncRun::Waiting::RestoreChoice); // the waiting device-restore worker goes on
        break;
    }
}

void RestoreRun::deleteBackups(const QList<int>& rows)
{
    if (!run_.isActive() || run_.hasEnded())
        return;
    // Only local and cloud backups are removed here, and rows outside the list are skipped. For
    // the device, restoreOnlyRemote restores nothing because deletion_ is set.
    if (run_.location() == BackupLocation::ThisComputer ||
        run_.location() == BackupLocation::CloudFolder)
        for (int row : rows)
            if (row >= 0 && row < backups_.size())
                QDir(backups_.at(row).path).removeRecursively();
    if (run_.hasWorker())
        run_.cancelRestore();
    else
        run_.endRun(false);
}

void RestoreRun::restoreFromCloud(const QString& backup)
{
    run_.view()->showProgress(tr("Retrieving files list"));
    std::weak_ptr<int> alive = run_.alive();
    // `this` is used only after the alive token has been checked.
    cloud_->downloadBackup(backup, [this, alive, backup](const QStringList& items) {
        MainThread::post([this, alive, backup, items] {
            // After Stop the run has ended: a late download changes nothing.
            if (alive.expired() || run_.hasEnded() || run_.stopped())
                return;
            // Only a backup whose every bundle arrived is restored.
            for (const QString& item : items)
                if (!QFileInfo::exists(item + QStringLiteral("/database.db"))) {
                    finishRestore(false, kRestoreFailed);
                    return;
                }
            // An empty list passes the loop above unchanged, so it is refused here: a backup of
            // which nothing arrived is not restored.
            if (items.isEmpty()) {
                finishRestore(false, kRestoreFailed);
                return;
            }
            // chosenTemplates_ was set by restore() before the download started.
            startRestore(backup, chosenTemplates_);
        });
    });
}

void RestoreRun::startRestore(const QString& backup, bool withTemplates)
{
    // The copies run on the worker: the window keeps answering and Stop works until the swap.
    run_.view()->showProgress(tr("Restoring the Databases of this computer…"));
    run_.view()->enableAbortButton(true);
    // Set before the worker starts, so that a reload follows the run whatever the result.
    run_.setReloadAtEnd(true);
    // The worker maps the three swap results onto the user's messages. A stop shows nothing here.
    run_.startWorker([this, backup, withTemplates] {
        QString message;
        switch (restoreBackup(backup, withTemplates, message)) {
        case RestoreSwap::Result::Restored:
            run_.alert([this] { run_.view()->showSuccess(tr("Restore successful.")); });
            break;
        case RestoreSwap::Result::Stopped:
            break;
        case RestoreSwap::Result::Failed:
            run_.showErrorFromWorker(tr("An error has occurred."), message);
            break;
        }
    });
}

RestoreSwap::Result RestoreRun::restoreBackup(const QString& backup, bool withTemplates,
                                              QString& errorMessage)
{
    // Set first so that every early return carries a message. It changes to the templates message
    // once the databases are in place.
    errorMessage = kRestoreFailed;
    // A backup is a folder anyone can put a bundle into: one the program did not make is refused.
    if (!OutsideDatabase::foreignBundlesIn(backup).isEmpty()) {
        qWarning("Restore: %s holds a bundle the program did not make", qPrintable(backup));
        return RestoreSwap::Result::Failed;
    }
    QStringList bundles = entriesOf(backup);
    // The templates folder is restored separately, into the models folder, and only when asked.
    bundles.removeAll(QStringLiteral("templates"));
    RestoreSwap::Request databases;
    databases.kind = CopyKind::ComputerRestore;
    databases.source = backup;
    databases.entries = bundles;
    databases.live = FolderPaths::databasesPath();
    databases.rescueParent = FolderPaths::thisComputerBackupsPath();
    // `stopped` lets the swap check for Stop during the copies. `swapping` turns Stop off when the
    // renames begin.
    databases.stopped = [this] { return run_.stopped(); };
    // The swap is a few renames that must run to their end: Stop waits for it.
    databases.swapping = [this] { emit run_.stopEnabled(false); };
    const RestoreSwap::Result restored = RestoreSwap::run(databases);
    // After a stop or failure of the databases the templates are not touched, and Stopped is
    // passed on as it came.
    if (restored != RestoreSwap::Result::Restored) {
        qWarning("Restore: %s not restored", qPrintable(backup));
        return restored;
    }
    if (withTemplates) {
        errorMessage =
            tr("Error during restore. Databases restored successfully. Templates not restored.");
        const QString templates = backup + QStringLiteral("/templates");
        // Templates were asked for but the backup has none: Failed, with the message that the
        // databases were restored.
        if (!QFileInfo(templates).isDir())
            return RestoreSwap::Result::Failed;
        RestoreSwap::Request models;
        models.kind = CopyKind::ComputerRestore;
        models.source = templates;
        models.entries = entriesOf(templates);
        models.live = FolderPaths::modelsPath();
        models.rescueParent = FolderPaths::thisComputerBackupsPath();
        // Here any result other than Restored, a stop included, is reported as Failed.
        if (RestoreSwap::run(models) != RestoreSwap::Result::Restored) {
            qWarning("Restore: the templates of %s not restored", qPrintable(backup));
            return RestoreSwap::Result::Failed;
        }
    }
    errorMessage.clear();
    return RestoreSwap::Result::Restored;
}

void RestoreRun::finishRestore(bool ok, const QString& errorMessage)
{
    if (ok)
        run_.view()->showSuccess(tr("Restore successful."));
    else
        run_.showError(tr("An error has occurred."), errorMessage);
    // Used on the main thread by the cloud path, which calls it only for failures.
    run_.endRun(ok);
}

// --- onto the device

void RestoreRun::restoreOnlyRemote()
{
    // A stop returns quietly, since disconnectAtEnd does nothing after one anyway.
    const Step connected = remote_.connectStep();
    if (connected == Step::Stopped)
        return;
    if (!connected.ok()) {
        run_.showErrorFromWorker(tr("Connection error"),
                                 tr("A connection error has occurred. Please try again."));
        remote_.disconnectAtEnd();
        return;
    }
    // The restore view waits for the user's choice, which gives the permit back.
    const Step chosen = run_.waitFor(SyncRun::Waiting::RestoreChoice, [this] {
        // The list is shown from inside the wait, so the worker is already waiting when the user
        // can answer. restore() answers it.
        showBackupList(BackupLocation::Device, deletion_, true);
    });
    // A deletion run, a cancelled wait or no chosen row only disconnects.
    if (chosen == Step::Done && chosenRow_ >= 0 && !deletion_) {
        emit run_.stopEnabled(true);
        emit run_.progressChanged(tr("Restoring iOS device Databases…"));
        restoreOntoDevice(backups_.at(chosenRow_).path, chosenTemplates_);
    }
    remote_.disconnectAtEnd();
}

// Settles leftovers and lists the device, stages every database bundle under "_temp", and
// optionally uploads the template files as "_temp" files. Then, inside beginSwap and endSwap, it
// commits the records, removes the device databases the backup does not replace, replaces the
// others, and finally swaps the templates in.
void RestoreRun::restoreOntoDevice(const QString& backup, bool withTemplates)
{
    const QString errorTitle = tr("An error has occurred");
    // Returns void, so `return failed(s)` both reports the outcome and ends the method. The
    // message depends on whether the step stopped or failed.
    const auto failed = [&](Step s) {
        if (s == Step::Stopped)
            run_.showErrorFromWorker(tr("Backup cancelled"), tr("iOS device restore cancelled."));
        else
            run_.showErrorFromWorker(errorTitle,
                                     tr("Error during restore. iOS device backup not restored."));
    };
    // Also sets remote_.path() and remote_.listing(), which are read right below.
    Step s = remote_.recoverDeviceLeftovers();
    if (s != Step::Done)
        return failed(s);
    // Captured now, because the template step later replaces the listing with that of the
    // Templates folder.
    QStringList current;
    for (const RemoteDirEntry& entry : *remote_.listing())
        if (RemoteFolder::isDeviceDatabase(entry) && isSafeEntryName(entry.name))
            current << entry.name;

    // Every bundle of the backup is staged under "_temp" and proven there first; the device's
    // databases are replaced only once the whole set has arrived.
    DeviceCopySide device(run_.ftp());
    LocalCopySide local;
    const CopyJournal journal;
    QList<CopyRecord> staged;
    // Undoes the staging: each staged bundle is settled on the device and its journal record
    // finished. If settling fails, or a fault point has tripped, the record is released instead.
    const auto dropStaged = [&] {
        for (const CopyRecord& record : std::as_const(staged))
            if (!FaultPoint::tripped() && BundleTransfer::settle(record, device) == CopyStep::Done)
                journal.finish(record.id);
            else
                journal.release(record.id);
    };
    // Only folders named "*.cardexo" are taken, in name order. Anything else in the backup is not
    // copied to the device.
    const QFileInfoList bundles = QDir(backup).entryInfoList(
        QStringList{QStringLiteral("*.cardexo")}, QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name);
    for (const QFileInfo& bundle : bundles) {
        const QString remote = RemoteFolder::remoteJoin(remote_.path(), bundle.fileName());
        CopyRecord record;
        record.kind = CopyKind::DeviceRestore;
        record.place = CopyPlace::Device;
        record.name = bundle.completeBaseName();
        record.from = bundle.filePath();
        record.to = remote;
        // The same "_temp" suffix that recoverDeviceLeftovers looks for at the start of a later
        // run.
        record.staging = remote + QStringLiteral("_temp");
        BundleTransfer transfer(journal, local, device);
        transfer.setStopped([this] { return run_.stopped(); });
        const CopyStep c = transfer.stage(record);
        // On the first bundle that fails or stops, the bundles staged before it are dropped, and
        // the device's databases are still untouched.
        if (c != CopyStep::Done) {
            dropStaged();
            return failed(RemoteFolder::stepOf(c));
        }
        staged << record;
    }
    QStringList currentTemplates;
    // A member, so it is cleared before this run collects the names of the template files it
    // uploads.
    templatesArray_.clear();
    const QString templates = RemoteFolder::remoteJoin(remote_.path(), QStringLiteral("Templates"));
    // Templates are restored only if asked, if the device keeps them (known since connectStep),
    // and if the backup holds a templates folder. Otherwise only the databases are restored, with
    // no message.
    const bool withTemplateStep = withTemplates && remote_.supportsTemplates() &&
                                  QFileInfo(backup + QStringLiteral("/templates")).isDir();
    if (withTemplateStep) {
        emit run_.progressChanged(tr("Restoring iOS device Templates…"));
        if ((s = remote_.listRemote(templates)) != Step::Done)
            return failed(s);
        // The template files already on the device. They are removed only after the databases have
        // been swapped.
        for (const RemoteDirEntry& entry : *remote_.listing())
            if (entry.type == RemoteDirEntry::RegularFile &&
                RemoteFolder::isTemplateFile(entry.name) && isSafeEntryName(entry.name))
                currentTemplates << entry.name;
        const QFileInfoList files =
            QDir(backup + QStringLiteral("/templates")).entryInfoList(QDir::Files, QDir::Name);
        for (const QFileInfo& file : files) {
            if (!RemoteFolder::isTemplateFile(file.fileName()))
                continue;
            // Each file is uploaded under a "_temp" name and renamed to its own name only after
            // the old templates have been removed.
            s = run_.ftp().upload(file.filePath(), templates + QLatin1Char('/') + file.fileName() +
                                                       QStringLiteral("_temp"));
            if (s != Step::Done) {
                dropStaged();
                return failed(s);
            }
            templatesArray_ << file.fileName();
        }
    }

    // The swap: from here on a stop would leave the device half old, half new, so Stop waits
    // for its end and the person is told what the run is waiting for.
    const QString partly = withTemplateStep
                               ? tr("Error during restore. Databases restored partially. "
                                    "Templates not restored.")
                               : tr("Error during restore. Databases restored partially.");
    const SyncRun::SwapTexts texts{
        tr("Stopping once the backup is in place on the iOS device…"),
        tr("The restore was stopped after the backup was put in place on the iOS device."),
        tr("The restore was stopped. The iOS device's databases are put right at the start of "
           "the next sync, backup or restore with the device.")};
    // Being refused the swap is treated like a stop: the staged bundles are dropped.
    if (!run_.beginSwap(texts)) {
        dropStaged();
        return failed(Step::Stopped);
    }
    emit run_.progressChanged(tr("Putting the backup in place on the iOS device…"));
    // Recorded before the first removal: a cut-off swap is finished by the next run's start.
    for (CopyRecord& record : staged) {
        // Every record is marked committed in the journal before the first removal. If one journal
        // write fails, everything staged is dropped and the swap ends unswapped, before the device
        // has changed.
        record.stage = BundleTransfer::committed();
        if (!journal.update(record)) {
            dropStaged();
            run_.endSwap(false, false);
            return failed(Step::Failed);
        }
    }
    // For example, with "a.cardexo" and "b.cardexo" on the device and only "a.cardexo" in the
    // backup, "b.cardexo" is removed here and "a.cardexo" is replaced below. The first failed
    // removal skips the rest.
    bool swapped = true;
    for (const QString& name : current)
        if (swapped && !std::any_of(staged.cbegin(), staged.cend(), [&](const CopyRecord& r) {
                return r.to == RemoteFolder::remoteJoin(remote_.path(), name);
            }))
            swapped =
                device.remove(RemoteFolder::remoteJoin(remote_.path(), name)) == CopyStep::Done;
    for (CopyRecord& record : staged) {
        // After a failure, the remaining records are released rather than placed.
        if (!swapped) {
            journal.release(record.id);
            continue;
        }
        // Both sides are the device: the staged folder is moved into the name the live one had.
        BundleTransfer transfer(journal, device, device);
        swapped = device.remove(record.to) == CopyStep::Done &&
                  transfer.placeStaged(record) == CopyStep::Done;
    }
    // A failed swap is reported with the partial message.
    run_.endSwap(swapped, !swapped);
    if (!swapped)
        return run_.showErrorFromWorker(errorTitle, partly);
    if (!withTemplateStep)
        return;
    // The databases are already in place at this point, so a failure from here on reports only the
    // templates as partly restored.
    const QString templatesPartly =
        tr("Error during restore. Databases restored successfully. Templates restored partially.");
    // The old templates are removed first and the uploaded ones renamed after, each list stopping
    // at its first failure.
    for (const QString& name : currentTemplates)
        if (run_.ftp().removeFile(templates + QLatin1Char('/') + name) != Step::Done)
            return run_.showErrorFromWorker(errorTitle, templatesPartly);
    for (const QString& name : templatesArray_)
        if (run_.ftp().rename(templates + QLatin1Char('/') + name + QStringLiteral("_temp"),
                              templates + QLatin1Char('/') + name) != Step::Done)
            return run_.showErrorFromWorker(errorTitle, templatesPartly);
}
