// Backup lists, restores onto this computer and onto the device, and deletions.
#include "SyncManager.h"

#include "BackupFolders.h"
#include "CloudBackupSource.h"
#include "FolderPaths.h"
#include "FtpSession.h"
#include "MainThread.h"
#include "SyncView.h"

#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>

namespace {

const QString kRestoreFailed = QStringLiteral("Error during restore. Databases not restored.");

// A folder of this run's own: another program's restore may be staging at the same time, and
// one removing the other's copies would leave an empty databases folder behind.
QString stagingFolder()
{
    QTemporaryDir folder(QDir::tempPath() + QStringLiteral("/CdxBackup-XXXXXX"));
    if (!folder.isValid())
        return {};
    // Only the name is taken: the copy makes the folder, and refuses one that is there.
    return folder.path();
}

} // namespace

void SyncManager::manageBackups(BackupLocation location, const QString& ip, bool remove, int port)
{
    if (active_)
        return;
    active_ = true;
    location_ = location;
    deletion_ = remove;
    std::optional<QString> folder;
    switch (location) {
    case BackupLocation::Mac:
        folder = FolderPaths::macBackupsPath();
        break;
    case BackupLocation::Device:
        folder = FolderPaths::iPhoneBackupsPath();
        break;
    case BackupLocation::ICloud:
        folder = cloud_ ? cloud_->backupsFolder() : std::nullopt;
        if (!folder) {
            view_->showInfo(tr("No Cloud Folder is set. Choose one in Preferences, Sync."));
            endRun(false);
            return;
        }
        break;
    }
    backups_ = BackupFolders::listBackups(*folder, location);
    if (ip.isEmpty()) {
        showBackupList(location, remove, false);
        return;
    }
    ip_ = ip;
    port_ = port;
    view_->showProgress(tr("Connecting…"));
    view_->enableAbortButton(true);
    startWorker([this] { restoreOnlyRemote(); });
}

void SyncManager::showBackupList(BackupLocation location, bool remove, bool deviceRestore)
{
    SyncView::RestoreView restoreView;
    restoreView.deletion = remove;
    restoreView.deviceRestore = deviceRestore;
    restoreView.backups = backups_;
    restoreView.actionTitle = remove ? tr("Delete") : tr("Restore");
    if (deviceRestore) {
        restoreView.title =
            remove ? tr("Delete iOS device backup") : tr("Restore iOS device data from backup");
        restoreView.info = remove ? tr("Choose the backups that you want to remove:")
                                  : tr("Choose the backup to use for restore all Cardexo data on "
                                       "your iOS device:");
    } else {
        if (location == BackupLocation::ICloud)
            restoreView.title =
                remove ? tr("Delete Cloud Folder backup") : tr("Restore from Cloud Folder backup");
        else
            restoreView.title = remove ? tr("Delete backup") : tr("Restore from backup");
        restoreView.info = remove
                               ? tr("Choose the backups that you want to remove:")
                               : tr("Restore replace current data with one of previous backups.");
    }
    view_->showRestoreView(restoreView);
}

void SyncManager::backupDetails(int row, std::function<void(const QStringList& items)> done)
{
    if (row < 0 || row >= backups_.size())
        return;
    const BackupListEntry& entry = backups_.at(row);
    if (entry.location == BackupLocation::Mac) {
        done(BackupFolders::backupItems(entry.path));
    } else if (entry.location == BackupLocation::ICloud && cloud_) {
        std::weak_ptr<int> alive = alive_;
        cloud_->listBackupItems(entry.path, [alive, done](const QStringList& items) {
            MainThread::post([alive, done, items] {
                if (!alive.expired())
                    done(items);
            });
        });
    }
}

void SyncManager::restore(int row, bool restoreTemplates)
{
    if (!active_ || ended_ || row < 0 || row >= backups_.size())
        return;
    chosenRow_ = row;
    chosenTemplates_ = restoreTemplates;
    const QString backup = backups_.at(row).path;
    switch (location_) {
    case BackupLocation::Mac: {
        QString message;
        const bool ok = restoreBackup(backup, restoreTemplates, message);
        finishRestore(ok, message);
        break;
    }
    case BackupLocation::ICloud:
        restoreFromCloud(backup);
        break;
    case BackupLocation::Device:
        answered(Waiting::RestoreChoice); // the waiting device-restore worker goes on
        break;
    }
}

void SyncManager::deleteBackups(const QList<int>& rows)
{
    if (!active_ || ended_)
        return;
    if (location_ == BackupLocation::Mac || location_ == BackupLocation::ICloud)
        for (int row : rows)
            if (row >= 0 && row < backups_.size())
                QDir(backups_.at(row).path).removeRecursively();
    if (thread_)
        cancelRestore();
    else
        endRun(false);
}

void SyncManager::restoreFromCloud(const QString& backup)
{
    view_->showProgress(tr("Retrieving files list"));
    std::weak_ptr<int> alive = alive_;
    cloud_->downloadBackup(backup, [this, alive, backup](const QStringList& items) {
        MainThread::post([this, alive, backup, items] {
            // After Stop the run has ended: a late download changes nothing.
            if (alive.expired() || ended_ || stopped())
                return;
            // Only a backup whose every bundle arrived is restored.
            for (const QString& item : items)
                if (!QFileInfo::exists(item + QStringLiteral("/database.db"))) {
                    finishRestore(false, kRestoreFailed);
                    return;
                }
            QString message;
            const bool ok = !items.isEmpty() && restoreBackup(backup, chosenTemplates_, message);
            finishRestore(ok, items.isEmpty() ? kRestoreFailed : message);
        });
    });
}

bool SyncManager::restoreBackup(const QString& backup, bool withTemplates, QString& errorMessage)
{
    view_->showProgress(tr("Restoring Mac Databases…"));
    errorMessage = kRestoreFailed;
    const QString staging = stagingFolder();
    if (staging.isEmpty())
        return false;
    QString error;
    if (!BackupFolders::copyTree(backup, staging)) {
        qWarning("Restore: cannot copy %s", qPrintable(backup));
        return false;
    }
    QDir(staging + QStringLiteral("/templates")).removeRecursively();
    if (!BackupFolders::replaceFolder(FolderPaths::databasesPath(), staging, &error)) {
        qWarning("Restore: %s", qPrintable(error));
        QDir(staging).removeRecursively();
        return false;
    }
    if (withTemplates) {
        errorMessage =
            tr("Error during restore. Databases restored successfully. Templates not restored.");
        QDir(staging).removeRecursively();
        if (!BackupFolders::copyTree(backup + QStringLiteral("/templates"), staging)) {
            qWarning("Restore: cannot copy the templates of %s", qPrintable(backup));
            return false;
        }
        if (!BackupFolders::replaceFolder(FolderPaths::modelsPath(), staging, &error)) {
            qWarning("Restore: %s", qPrintable(error));
            QDir(staging).removeRecursively();
            return false;
        }
    }
    errorMessage.clear();
    return true;
}

void SyncManager::finishRestore(bool ok, const QString& errorMessage)
{
    if (ok)
        view_->showSuccess(tr("Restore successful."));
    else
        showError(tr("An error has occurred."), errorMessage);
    endRun(ok);
}

// --- onto the device

void SyncManager::restoreOnlyRemote()
{
    const Step connected = connectStep();
    if (connected == Step::Stopped)
        return;
    if (!connected.ok()) {
        showErrorFromWorker(tr("Connection error"),
                            tr("A connection error has occurred. Please try again."));
        disconnectAtEnd();
        return;
    }
    // The restore view waits for the user's choice, which gives the permit back.
    const Step chosen = waitFor(Waiting::RestoreChoice, [this] {
        showBackupList(BackupLocation::Device, deletion_, true);
    });
    if (chosen == Step::Done && chosenRow_ >= 0 && !deletion_) {
        emit stopEnabled(true);
        emit progressChanged(tr("Restoring iOS device Databases…"));
        restoreOntoDevice(backups_.at(chosenRow_).path, chosenTemplates_);
    }
    disconnectAtEnd();
}

SyncManager::Step SyncManager::removeRemoteFolder(const QString& path)
{
    // Servers that remove only empty folders get the contents removed first.
    Step s = ftp_->removeDirectory(path);
    if (s != Step::Failed)
        return s;
    if ((s = listRemote(path)) != Step::Done)
        return s;
    const QList<RemoteDirEntry> entries = *remoteDirList_;
    for (const RemoteDirEntry& entry : entries) {
        if (!isSafeEntryName(entry.name))
            return Step::Failed;
        const QString inner = remoteJoin(path, entry.name);
        s = entry.type == RemoteDirEntry::Folder ? removeRemoteFolder(inner)
                                                 : ftp_->removeFile(inner);
        if (s != Step::Done)
            return s;
    }
    return ftp_->removeDirectory(path);
}

void SyncManager::restoreOntoDevice(const QString& backup, bool withTemplates)
{
    const QString errorTitle = tr("An error has occurred");
    const auto failed = [&](Step s) {
        if (s == Step::Stopped)
            showErrorFromWorker(tr("Backup cancelled"), tr("iOS device restore cancelled."));
        else
            showErrorFromWorker(errorTitle,
                                tr("Error during restore. iOS device backup not restored."));
    };
    Step s = recoverDeviceLeftovers();
    if (s != Step::Done)
        return failed(s);
    QStringList current;
    for (const RemoteDirEntry& entry : *remoteDirList_)
        if (isDeviceDatabase(entry) && isSafeEntryName(entry.name))
            current << entry.name;

    QStringList uploaded;
    const QFileInfoList bundles = QDir(backup).entryInfoList(
        QStringList{QStringLiteral("*.cardexo")}, QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name);
    for (const QFileInfo& bundle : bundles) {
        const QString name = bundle.fileName();
        s = makeRemoteTemp(name);
        if (s == Step::Done)
            s = uploadBundle(bundle.filePath(),
                             remoteJoin(remotePath_, name + QStringLiteral("_temp")));
        if (s != Step::Done)
            return failed(s);
        uploaded << name;
    }

    QStringList currentTemplates;
    templatesArray_.clear();
    const QString templates = remoteJoin(remotePath_, QStringLiteral("Templates"));
    const bool withTemplateStep = withTemplates && supportsTemplates_ &&
                                  QFileInfo(backup + QStringLiteral("/templates")).isDir();
    if (withTemplateStep) {
        emit progressChanged(tr("Restoring iOS device Templates…"));
        if ((s = listRemote(templates)) != Step::Done)
            return failed(s);
        for (const RemoteDirEntry& entry : *remoteDirList_)
            if (entry.type == RemoteDirEntry::RegularFile && isTemplateFile(entry.name) &&
                isSafeEntryName(entry.name))
                currentTemplates << entry.name;
        const QFileInfoList files =
            QDir(backup + QStringLiteral("/templates")).entryInfoList(QDir::Files, QDir::Name);
        for (const QFileInfo& file : files) {
            if (!isTemplateFile(file.fileName()))
                continue;
            s = ftp_->upload(file.filePath(), templates + QLatin1Char('/') + file.fileName() +
                                                  QStringLiteral("_temp"));
            if (s != Step::Done)
                return failed(s);
            templatesArray_ << file.fileName();
        }
    }

    // The swap: from here on a stop would leave the device half old, half new.
    emit stopEnabled(false);
    const QString partly = withTemplateStep
                               ? tr("Error during restore. Databases restored partially. "
                                    "Templates not restored.")
                               : tr("Error during restore. Databases restored partially.");
    for (const QString& name : current)
        if (removeRemoteFolder(remoteJoin(remotePath_, name)) != Step::Done)
            return showErrorFromWorker(errorTitle, partly);
    for (const QString& name : uploaded)
        if (ftp_->rename(remoteJoin(remotePath_, name + QStringLiteral("_temp")),
                         remoteJoin(remotePath_, name)) != Step::Done)
            return showErrorFromWorker(errorTitle, partly);
    if (!withTemplateStep)
        return;
    const QString templatesPartly =
        tr("Error during restore. Databases restored successfully. Templates restored partially.");
    for (const QString& name : currentTemplates)
        if (ftp_->removeFile(templates + QLatin1Char('/') + name) != Step::Done)
            return showErrorFromWorker(errorTitle, templatesPartly);
    for (const QString& name : templatesArray_)
        if (ftp_->rename(templates + QLatin1Char('/') + name + QStringLiteral("_temp"),
                         templates + QLatin1Char('/') + name) != Step::Done)
            return showErrorFromWorker(errorTitle, templatesPartly);
}
