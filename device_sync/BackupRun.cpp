// Backups of this computer and of the device: dated folders under Backups/Mac and
// Backups/iPhone.
#include "BackupRun.h"

#include "BackupFolders.h"
#include "Clock.h"
#include "FileCopy.h"
#include "FolderPaths.h"
#include "FtpSession.h"
#include "RemoteFolder.h"
#include "Settings.h"
#include "SettingsKeys.h"
#include "SyncView.h"

#include <QDir>
#include <QFileInfo>

namespace {

const QString kErrorTitle = QStringLiteral("An error has occurred");

} // namespace

void BackupRun::startBackup(const QString& ip, int port, const QStringList& localDBList)
{
    if (!run_.begin())
        return;
    templatesBackup_ = Settings::instance().intValue(SettingsKey::TemplateBackup) != 0;
    if (ip.isEmpty()) {
        run_.setLocation(BackupLocation::ThisComputer);
        run_.view()->showProgress(tr("Backing up…"));
        run_.startWorker([this, localDBList] { backupOnlyLocal(localDBList); });
        return;
    }
    run_.setLocation(BackupLocation::Device);
    remote_.setAddress(ip, port);
    run_.view()->showProgress(tr("Connecting…"));
    run_.view()->enableAbortButton(true);
    run_.startWorker([this, localDBList] { backupOnlyRemote(localDBList); });
}

void BackupRun::backupOnlyLocal(const QStringList& names)
{
    const QString seconds = QString::number(Clock::currentDateTime().toSecsSinceEpoch());
    const QString folder = FolderPaths::thisComputerBackupsPath() + QLatin1Char('/') + seconds;
    const BackupResult result = backupHere(folder + QStringLiteral("_temp"), names);
    if (result == BackupResult::Stopped) {
        QDir(folder + QStringLiteral("_temp")).removeRecursively();
        return;
    }
    if (result != BackupResult::Succeeded || QFileInfo::exists(folder) ||
        !FileCopy::makeDurable(folder + QStringLiteral("_temp")) ||
        !QDir().rename(folder + QStringLiteral("_temp"), folder)) {
        QDir(folder + QStringLiteral("_temp")).removeRecursively();
        run_.showErrorFromWorker(kErrorTitle, tr("Error during backup. Databases not saved."));
        return;
    }
    run_.alert([this] { run_.view()->showSuccess(tr("Backup successful.")); });
}

BackupResult BackupRun::backupHere(const QString& hereTemp, const QStringList& names)
{
    emit run_.progressChanged(tr("Backing up Mac Databases…"));
    if (!QDir().mkdir(hereTemp) ||
        (templatesBackup_ && !QDir().mkdir(hereTemp + QStringLiteral("/templates"))))
        return BackupResult::Failed;
    const auto stop = [this] { return run_.stopped(); };
    for (const QString& name : names) {
        const auto source = localPathForEntry(FolderPaths::databasesPath(), name);
        const auto target = localPathForEntry(hereTemp, name);
        if (!source || !target || !BackupFolders::copyTree(*source, *target, stop))
            return run_.stopped() ? BackupResult::Stopped : BackupResult::Failed;
        if (run_.stopped())
            return BackupResult::Stopped;
    }
    if (!templatesBackup_)
        return BackupResult::Succeeded;
    emit run_.progressChanged(tr("Backing up Mac Templates…"));
    const QFileInfoList models =
        QDir(FolderPaths::modelsPath())
            .entryInfoList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden);
    for (const QFileInfo& model : models) {
        if (!BackupFolders::copyTree(model.filePath(),
                                     hereTemp + QStringLiteral("/templates/") + model.fileName(),
                                     stop))
            return run_.stopped() ? BackupResult::Stopped : BackupResult::Failed;
        if (run_.stopped())
            return BackupResult::Stopped;
    }
    return BackupResult::Succeeded;
}

void BackupRun::backupOnlyRemote(const QStringList& names)
{
    const Step connected = remote_.connectStep();
    if (connected == Step::Stopped)
        return;
    if (!connected.ok()) {
        run_.showErrorFromWorker(kErrorTitle,
                                 tr("A connection error has occurred. Please try again."));
        remote_.disconnectAtEnd();
        return;
    }
    QString message;
    switch (backup(names, message, true)) {
    case BackupResult::Succeeded:
        if (notBackedUp_.isEmpty())
            run_.alert([this] { run_.view()->showSuccess(tr("Backup successful.")); });
        else
            run_.showErrorFromWorker(
                kErrorTitle,
                tr("Backup saved without these iOS device items, whose names cannot be used on "
                   "this computer: %1.")
                    .arg(notBackedUp_.join(QStringLiteral(", "))));
        break;
    case BackupResult::FailedWithMessage:
        run_.showErrorFromWorker(kErrorTitle, message);
        break;
    case BackupResult::Stopped:
        break;
    case BackupResult::Failed:
        run_.showErrorFromWorker(kErrorTitle,
                                 tr("Error during backup. Databases and Templates not saved."));
        break;
    }
    remote_.disconnectAtEnd();
}

BackupResult BackupRun::backup(const QStringList& names, QString& message, bool onlyRemote)
{
    message.clear();
    const QString seconds = QString::number(Clock::currentDateTime().toSecsSinceEpoch());
    const QString hereFolder = FolderPaths::thisComputerBackupsPath() + QLatin1Char('/') + seconds;
    const QString deviceFolder = FolderPaths::deviceBackupsPath() + QLatin1Char('/') + seconds;
    const QString temp = QStringLiteral("_temp");
    const BackupResult result = backupInto(hereFolder, deviceFolder, names, message, onlyRemote);
    if (result != BackupResult::Succeeded) {
        // A failed or stopped backup leaves nothing half made behind.
        QDir(hereFolder + temp).removeRecursively();
        QDir(deviceFolder + temp).removeRecursively();
    }
    return result;
}

BackupResult BackupRun::backupInto(const QString& hereFolder, const QString& deviceFolder,
                                   const QStringList& names, QString& message, bool onlyRemote)
{
    const QString temp = QStringLiteral("_temp");
    if (!onlyRemote) {
        const BackupResult here = backupHere(hereFolder + temp, names);
        if (here != BackupResult::Succeeded)
            return here;
    }
    if (run_.location() == BackupLocation::Device) {
        const BackupResult device = backupDevice(deviceFolder + temp, message);
        if (device != BackupResult::Succeeded)
            return device;
    }
    if (!onlyRemote &&
        (QFileInfo::exists(hereFolder) || !QDir().rename(hereFolder + temp, hereFolder)))
        return BackupResult::Failed;
    if (run_.location() != BackupLocation::Device)
        return BackupResult::Succeeded;
    if (!QFileInfo::exists(deviceFolder) && QDir().rename(deviceFolder + temp, deviceFolder))
        return BackupResult::Succeeded;
    if (!onlyRemote)
        QDir(hereFolder).removeRecursively(); // no half pair stays
    return BackupResult::Failed;
}

BackupResult BackupRun::backupDevice(const QString& deviceTemp, QString& message)
{
    notBackedUp_.clear();
    const auto asResult = [](Step step) {
        return step == Step::Stopped ? BackupResult::Stopped : BackupResult::Failed;
    };
    emit run_.progressChanged(tr("Gathering iOS device Databases list…"));
    Step s = remote_.recoverDeviceLeftovers();
    if (s != Step::Done) {
        message = tr("Error gathering Databases list.");
        return s == Step::Stopped ? BackupResult::Stopped : BackupResult::FailedWithMessage;
    }
    QStringList databases;
    for (const RemoteDirEntry& entry : *remote_.listing())
        if (RemoteFolder::isDeviceDatabase(entry))
            databases << entry.name;

    emit run_.progressChanged(tr("Backing up into the Mac the databases of iOS device…"));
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
        if (run_.stopped())
            return BackupResult::Stopped;
        const QString remote = RemoteFolder::remoteJoin(remote_.path(), name);
        s = run_.ftp().download(remote + QStringLiteral("/database.db"),
                                *local + QStringLiteral("/database.db"));
        if (s == Step::Done)
            s = remote_.listRemote(remote);
        if (s != Step::Done)
            return asResult(s);
        const bool hasImages =
            std::any_of(remote_.listing()->cbegin(), remote_.listing()->cend(),
                        [](const RemoteDirEntry& e) { return e.name == QLatin1String("images"); });
        if (!hasImages)
            continue;
        const QString images = remote + QStringLiteral("/images");
        if ((s = remote_.listRemote(images)) != Step::Done)
            return asResult(s);
        const QList<RemoteDirEntry> pictures = *remote_.listing();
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
            s = run_.ftp().download(images + QLatin1Char('/') + picture.name, *target);
            if (s != Step::Done)
                return asResult(s);
        }
    }

    if (!templatesBackup_ || !remote_.supportsTemplates())
        return BackupResult::Succeeded;
    emit run_.progressChanged(tr("Backing up iOS device Templates…"));
    const QString templates = RemoteFolder::remoteJoin(remote_.path(), QStringLiteral("Templates"));
    if ((s = remote_.listRemote(templates)) != Step::Done) {
        message = tr("Error gathering Templates list.");
        return s == Step::Stopped ? BackupResult::Stopped : BackupResult::FailedWithMessage;
    }
    const QList<RemoteDirEntry> files = *remote_.listing();
    for (const RemoteDirEntry& file : files) {
        if (file.type != RemoteDirEntry::RegularFile || !RemoteFolder::isTemplateFile(file.name))
            continue;
        const auto target = localPathForEntry(deviceTemp + QStringLiteral("/templates"), file.name);
        if (!target) {
            notBackedUp_ << file.name;
            continue;
        }
        s = run_.ftp().download(templates + QLatin1Char('/') + file.name, *target);
        if (s != Step::Done)
            return asResult(s);
    }
    return BackupResult::Succeeded;
}
