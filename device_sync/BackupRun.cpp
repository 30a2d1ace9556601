// Mac and device backups: dated folders under Backups/Mac and Backups/iPhone.
#include "SyncManager.h"

#include "BackupFolders.h"
#include "Clock.h"
#include "FileCopy.h"
#include "FolderPaths.h"
#include "FtpSession.h"
#include "Settings.h"
#include "SettingsKeys.h"
#include "SyncView.h"

#include <QDir>
#include <QFileInfo>

namespace {

const QString kErrorTitle = QStringLiteral("An error has occurred");

bool hasExtension(const QString& name, const QString& extension, Qt::CaseSensitivity cs)
{
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    return dot >= 0 && name.mid(dot + 1).compare(extension, cs) == 0;
}

} // namespace

QString SyncManager::remoteJoin(const QString& folder, const QString& name)
{
    return folder.endsWith(QLatin1Char('/')) ? folder + name : folder + QLatin1Char('/') + name;
}

bool SyncManager::isDeviceDatabase(const RemoteDirEntry& entry)
{
    return entry.type == RemoteDirEntry::Folder &&
           hasExtension(entry.name, QStringLiteral("cardexo"), Qt::CaseSensitive);
}

bool SyncManager::isTemplateFile(const QString& name)
{
    return hasExtension(name, QStringLiteral("cardexotemplate"), Qt::CaseInsensitive);
}

void SyncManager::startBackup(const QString& ip, int port, const QStringList& localDBList)
{
    if (active_)
        return;
    active_ = true;
    templatesBackup_ = Settings::instance().intValue(SettingsKey::TemplateBackup) != 0;
    if (ip.isEmpty()) {
        location_ = BackupLocation::Mac;
        view_->showProgress(tr("Backing up…"));
        startWorker([this, localDBList] { backupOnlyLocal(localDBList); });
        return;
    }
    location_ = BackupLocation::Device;
    ip_ = ip;
    port_ = port;
    view_->showProgress(tr("Connecting…"));
    view_->enableAbortButton(true);
    startWorker([this, localDBList] { backupOnlyRemote(localDBList); });
}

void SyncManager::backupOnlyLocal(const QStringList& names)
{
    const QString seconds = QString::number(Clock::currentDateTime().toSecsSinceEpoch());
    const QString folder = FolderPaths::macBackupsPath() + QLatin1Char('/') + seconds;
    const BackupResult result = backupMac(folder + QStringLiteral("_temp"), names);
    if (result == BackupResult::Stopped) {
        QDir(folder + QStringLiteral("_temp")).removeRecursively();
        return;
    }
    if (result != BackupResult::Succeeded || QFileInfo::exists(folder) ||
        !FileCopy::makeDurable(folder + QStringLiteral("_temp")) ||
        !QDir().rename(folder + QStringLiteral("_temp"), folder)) {
        QDir(folder + QStringLiteral("_temp")).removeRecursively();
        showErrorFromWorker(kErrorTitle, tr("Error during backup. Databases not saved."));
        return;
    }
    alert([this] { view_->showSuccess(tr("Backup successful.")); });
}

BackupResult SyncManager::backupMac(const QString& macTemp, const QStringList& names)
{
    emit progressChanged(tr("Backing up Mac Databases…"));
    if (!QDir().mkdir(macTemp) ||
        (templatesBackup_ && !QDir().mkdir(macTemp + QStringLiteral("/templates"))))
        return BackupResult::Failed;
    const auto stop = [this] { return stopped(); };
    for (const QString& name : names) {
        const auto source = localPathForEntry(FolderPaths::databasesPath(), name);
        const auto target = localPathForEntry(macTemp, name);
        if (!source || !target || !BackupFolders::copyTree(*source, *target, stop))
            return stopped() ? BackupResult::Stopped : BackupResult::Failed;
        if (stopped())
            return BackupResult::Stopped;
    }
    if (!templatesBackup_)
        return BackupResult::Succeeded;
    emit progressChanged(tr("Backing up Mac Templates…"));
    const QFileInfoList models =
        QDir(FolderPaths::modelsPath())
            .entryInfoList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden);
    for (const QFileInfo& model : models) {
        if (!BackupFolders::copyTree(
                model.filePath(), macTemp + QStringLiteral("/templates/") + model.fileName(), stop))
            return stopped() ? BackupResult::Stopped : BackupResult::Failed;
        if (stopped())
            return BackupResult::Stopped;
    }
    return BackupResult::Succeeded;
}

void SyncManager::backupOnlyRemote(const QStringList& names)
{
    const Step connected = connectStep();
    if (connected == Step::Stopped)
        return;
    if (!connected.ok()) {
        showErrorFromWorker(kErrorTitle, tr("A connection error has occurred. Please try again."));
        disconnectAtEnd();
        return;
    }
    QString message;
    switch (backup(names, message, true)) {
    case BackupResult::Succeeded:
        if (notBackedUp_.isEmpty())
            alert([this] { view_->showSuccess(tr("Backup successful.")); });
        else
            showErrorFromWorker(
                kErrorTitle,
                tr("Backup saved without these iOS device items, whose names cannot be used on "
                   "this computer: %1.")
                    .arg(notBackedUp_.join(QStringLiteral(", "))));
        break;
    case BackupResult::FailedWithMessage:
        showErrorFromWorker(kErrorTitle, message);
        break;
    case BackupResult::Stopped:
        break;
    case BackupResult::Failed:
        showErrorFromWorker(kErrorTitle,
                            tr("Error during backup. Databases and Templates not saved."));
        break;
    }
    disconnectAtEnd();
}

BackupResult SyncManager::backup(const QStringList& names, QString& message, bool onlyRemote)
{
    message.clear();
    const QString seconds = QString::number(Clock::currentDateTime().toSecsSinceEpoch());
    const QString macFolder = FolderPaths::macBackupsPath() + QLatin1Char('/') + seconds;
    const QString deviceFolder = FolderPaths::iPhoneBackupsPath() + QLatin1Char('/') + seconds;
    const QString temp = QStringLiteral("_temp");
    const BackupResult result = backupInto(macFolder, deviceFolder, names, message, onlyRemote);
    if (result != BackupResult::Succeeded) {
        // A failed or stopped backup leaves nothing half made behind.
        QDir(macFolder + temp).removeRecursively();
        QDir(deviceFolder + temp).removeRecursively();
    }
    return result;
}

BackupResult SyncManager::backupInto(const QString& macFolder, const QString& deviceFolder,
                                     const QStringList& names, QString& message, bool onlyRemote)
{
    const QString temp = QStringLiteral("_temp");
    if (!onlyRemote) {
        const BackupResult mac = backupMac(macFolder + temp, names);
        if (mac != BackupResult::Succeeded)
            return mac;
    }
    if (location_ == BackupLocation::Device) {
        const BackupResult device = backupDevice(deviceFolder + temp, message);
        if (device != BackupResult::Succeeded)
            return device;
    }
    if (!onlyRemote &&
        (QFileInfo::exists(macFolder) || !QDir().rename(macFolder + temp, macFolder)))
        return BackupResult::Failed;
    if (location_ != BackupLocation::Device)
        return BackupResult::Succeeded;
    if (!QFileInfo::exists(deviceFolder) && QDir().rename(deviceFolder + temp, deviceFolder))
        return BackupResult::Succeeded;
    if (!onlyRemote)
        QDir(macFolder).removeRecursively(); // no half pair stays
    return BackupResult::Failed;
}

BackupResult SyncManager::backupDevice(const QString& deviceTemp, QString& message)
{
    notBackedUp_.clear();
    const auto asResult = [](Step step) {
        return step == Step::Stopped ? BackupResult::Stopped : BackupResult::Failed;
    };
    emit progressChanged(tr("Gathering iOS device Databases list…"));
    Step s = recoverDeviceLeftovers();
    if (s != Step::Done) {
        message = tr("Error gathering Databases list.");
        return s == Step::Stopped ? BackupResult::Stopped : BackupResult::FailedWithMessage;
    }
    QStringList databases;
    for (const RemoteDirEntry& entry : *remoteDirList_)
        if (isDeviceDatabase(entry))
            databases << entry.name;

    emit progressChanged(tr("Backing up into the Mac the databases of iOS device…"));
    if (!QDir().mkdir(deviceTemp) ||
        (templatesBackup_ && !QDir().mkdir(deviceTemp + QStringLiteral("/templates"))))
        return BackupResult::Failed;
    for (const QString& name : databases) {
        // The name comes from the network: it never leads out of the backup folder.
        const auto local = localPathForEntry(deviceTemp, name);
        if (!local) {
            notBackedUp_ << name;
            continue;
        }
        if (!QDir().mkdir(*local) || !QDir().mkdir(*local + QStringLiteral("/images")))
            return BackupResult::Failed;
        if (stopped())
            return BackupResult::Stopped;
        const QString remote = remoteJoin(remotePath_, name);
        s = ftp_->download(remote + QStringLiteral("/database.db"),
                           *local + QStringLiteral("/database.db"));
        if (s == Step::Done)
            s = listRemote(remote);
        if (s != Step::Done)
            return asResult(s);
        const bool hasImages =
            std::any_of(remoteDirList_->cbegin(), remoteDirList_->cend(),
                        [](const RemoteDirEntry& e) { return e.name == QLatin1String("images"); });
        if (!hasImages)
            continue;
        const QString images = remote + QStringLiteral("/images");
        if ((s = listRemote(images)) != Step::Done)
            return asResult(s);
        const QList<RemoteDirEntry> pictures = *remoteDirList_;
        for (const RemoteDirEntry& picture : pictures) {
            if (picture.type != RemoteDirEntry::RegularFile)
                continue;
            const auto target = localPathForEntry(*local + QStringLiteral("/images"), picture.name);
            if (!target) {
                // A database with a picture that cannot be saved is not backed up at all.
                notBackedUp_ << name;
                QDir(*local).removeRecursively();
                break;
            }
            s = ftp_->download(images + QLatin1Char('/') + picture.name, *target);
            if (s != Step::Done)
                return asResult(s);
        }
    }

    if (!templatesBackup_ || !supportsTemplates_)
        return BackupResult::Succeeded;
    emit progressChanged(tr("Backing up iOS device Templates…"));
    const QString templates = remoteJoin(remotePath_, QStringLiteral("Templates"));
    if ((s = listRemote(templates)) != Step::Done) {
        message = tr("Error gathering Templates list.");
        return s == Step::Stopped ? BackupResult::Stopped : BackupResult::FailedWithMessage;
    }
    const QList<RemoteDirEntry> files = *remoteDirList_;
    for (const RemoteDirEntry& file : files) {
        if (file.type != RemoteDirEntry::RegularFile || !isTemplateFile(file.name))
            continue;
        const auto target = localPathForEntry(deviceTemp + QStringLiteral("/templates"), file.name);
        if (!target) {
            notBackedUp_ << file.name;
            continue;
        }
        s = ftp_->download(templates + QLatin1Char('/') + file.name, *target);
        if (s != Step::Done)
            return asResult(s);
    }
    return BackupResult::Succeeded;
}
