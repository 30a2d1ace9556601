// Backup lists, restores onto this computer and onto the device, and deletions.
#include "RestoreRun.h"

#include "BackupFolders.h"
#include "CloudBackupSource.h"
#include "FolderPaths.h"
#include "FtpSession.h"
#include "MainThread.h"
#include "OutsideDatabase.h"
#include "RemoteFolder.h"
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
        folder = cloud_ ? cloud_->backupsFolder() : std::nullopt;
        if (!folder) {
            run_.view()->showInfo(tr("No Cloud Folder is set. Choose one in Preferences, Sync."));
            run_.endRun(false);
            return;
        }
        break;
    }
    backups_ = BackupFolders::listBackups(*folder, location);
    if (ip.isEmpty()) {
        showBackupList(location, remove, false);
        return;
    }
    remote_.setAddress(ip, port);
    run_.view()->showProgress(tr("Connecting…"));
    run_.view()->enableAbortButton(true);
    run_.startWorker([this] { restoreOnlyRemote(); });
}

void RestoreRun::showBackupList(BackupLocation location, bool remove, bool deviceRestore)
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

void RestoreRun::backupDetails(int row, std::function<void(const QStringList& items)> done)
{
    if (row < 0 || row >= backups_.size())
        return;
    const BackupListEntry& entry = backups_.at(row);
    if (entry.location == BackupLocation::ThisComputer) {
        done(BackupFolders::backupItems(entry.path));
    } else if (entry.location == BackupLocation::CloudFolder && cloud_) {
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
    chosenRow_ = row;
    chosenTemplates_ = restoreTemplates;
    const QString backup = backups_.at(row).path;
    switch (run_.location()) {
    case BackupLocation::ThisComputer: {
        QString message;
        const bool ok = restoreBackup(backup, restoreTemplates, message);
        finishRestore(ok, message);
        break;
    }
    case BackupLocation::CloudFolder:
        restoreFromCloud(backup);
        break;
    case BackupLocation::Device:
        run_.answered(SyncRun::Waiting::RestoreChoice); // the waiting device-restore worker goes on
        break;
    }
}

void RestoreRun::deleteBackups(const QList<int>& rows)
{
    if (!run_.isActive() || run_.hasEnded())
        return;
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
            QString message;
            const bool ok = !items.isEmpty() && restoreBackup(backup, chosenTemplates_, message);
            finishRestore(ok, items.isEmpty() ? kRestoreFailed : message);
        });
    });
}

bool RestoreRun::restoreBackup(const QString& backup, bool withTemplates, QString& errorMessage)
{
    run_.view()->showProgress(tr("Restoring Mac Databases…"));
    errorMessage = kRestoreFailed;
    const QString staging = stagingFolder();
    if (staging.isEmpty())
        return false;
    QString error;
    if (!BackupFolders::copyTree(backup, staging) ||
        !OutsideDatabase::foreignBundlesIn(staging).isEmpty()) {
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

void RestoreRun::finishRestore(bool ok, const QString& errorMessage)
{
    if (ok)
        run_.view()->showSuccess(tr("Restore successful."));
    else
        run_.showError(tr("An error has occurred."), errorMessage);
    run_.endRun(ok);
}

// --- onto the device

void RestoreRun::restoreOnlyRemote()
{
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
        showBackupList(BackupLocation::Device, deletion_, true);
    });
    if (chosen == Step::Done && chosenRow_ >= 0 && !deletion_) {
        emit run_.stopEnabled(true);
        emit run_.progressChanged(tr("Restoring iOS device Databases…"));
        restoreOntoDevice(backups_.at(chosenRow_).path, chosenTemplates_);
    }
    remote_.disconnectAtEnd();
}

void RestoreRun::restoreOntoDevice(const QString& backup, bool withTemplates)
{
    const QString errorTitle = tr("An error has occurred");
    const auto failed = [&](Step s) {
        if (s == Step::Stopped)
            run_.showErrorFromWorker(tr("Backup cancelled"), tr("iOS device restore cancelled."));
        else
            run_.showErrorFromWorker(errorTitle,
                                     tr("Error during restore. iOS device backup not restored."));
    };
    Step s = remote_.recoverDeviceLeftovers();
    if (s != Step::Done)
        return failed(s);
    QStringList current;
    for (const RemoteDirEntry& entry : *remote_.listing())
        if (RemoteFolder::isDeviceDatabase(entry) && isSafeEntryName(entry.name))
            current << entry.name;

    QStringList uploaded;
    const QFileInfoList bundles = QDir(backup).entryInfoList(
        QStringList{QStringLiteral("*.cardexo")}, QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name);
    for (const QFileInfo& bundle : bundles) {
        const QString name = bundle.fileName();
        s = remote_.makeRemoteTemp(name);
        if (s == Step::Done)
            s = remote_.uploadBundle(
                bundle.filePath(),
                RemoteFolder::remoteJoin(remote_.path(), name + QStringLiteral("_temp")));
        if (s != Step::Done)
            return failed(s);
        uploaded << name;
    }

    QStringList currentTemplates;
    templatesArray_.clear();
    const QString templates = RemoteFolder::remoteJoin(remote_.path(), QStringLiteral("Templates"));
    const bool withTemplateStep = withTemplates && remote_.supportsTemplates() &&
                                  QFileInfo(backup + QStringLiteral("/templates")).isDir();
    if (withTemplateStep) {
        emit run_.progressChanged(tr("Restoring iOS device Templates…"));
        if ((s = remote_.listRemote(templates)) != Step::Done)
            return failed(s);
        for (const RemoteDirEntry& entry : *remote_.listing())
            if (entry.type == RemoteDirEntry::RegularFile &&
                RemoteFolder::isTemplateFile(entry.name) && isSafeEntryName(entry.name))
                currentTemplates << entry.name;
        const QFileInfoList files =
            QDir(backup + QStringLiteral("/templates")).entryInfoList(QDir::Files, QDir::Name);
        for (const QFileInfo& file : files) {
            if (!RemoteFolder::isTemplateFile(file.fileName()))
                continue;
            s = run_.ftp().upload(file.filePath(), templates + QLatin1Char('/') + file.fileName() +
                                                       QStringLiteral("_temp"));
            if (s != Step::Done)
                return failed(s);
            templatesArray_ << file.fileName();
        }
    }

    // The swap: from here on a stop would leave the device half old, half new.
    emit run_.stopEnabled(false);
    const QString partly = withTemplateStep
                               ? tr("Error during restore. Databases restored partially. "
                                    "Templates not restored.")
                               : tr("Error during restore. Databases restored partially.");
    for (const QString& name : current)
        if (remote_.removeRemoteFolder(RemoteFolder::remoteJoin(remote_.path(), name)) !=
            Step::Done)
            return run_.showErrorFromWorker(errorTitle, partly);
    for (const QString& name : uploaded)
        if (run_.ftp().rename(
                RemoteFolder::remoteJoin(remote_.path(), name + QStringLiteral("_temp")),
                RemoteFolder::remoteJoin(remote_.path(), name)) != Step::Done)
            return run_.showErrorFromWorker(errorTitle, partly);
    if (!withTemplateStep)
        return;
    const QString templatesPartly =
        tr("Error during restore. Databases restored successfully. Templates restored partially.");
    for (const QString& name : currentTemplates)
        if (run_.ftp().removeFile(templates + QLatin1Char('/') + name) != Step::Done)
            return run_.showErrorFromWorker(errorTitle, templatesPartly);
    for (const QString& name : templatesArray_)
        if (run_.ftp().rename(templates + QLatin1Char('/') + name + QStringLiteral("_temp"),
                              templates + QLatin1Char('/') + name) != Step::Done)
            return run_.showErrorFromWorker(errorTitle, templatesPartly);
}
