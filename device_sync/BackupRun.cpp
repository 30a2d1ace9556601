// Backups of this computer and of the device: dated folders under Backups/Mac and
// Backups/iPhone.
#include "BackupRun.h"

#include "BackupFolders.h"
#include "Clock.h"
#include "CopyProof.h"
#include "CopySide.h"
#include "FolderPaths.h"
#include "FtpSession.h"
#include "RemoteFolder.h"
#include "RestoreSwap.h"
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
        dropHere(folder + QStringLiteral("_temp"));
        return;
    }
    if (result != BackupResult::Succeeded || !placeHere(folder)) {
        dropHere(folder + QStringLiteral("_temp"));
        run_.showErrorFromWorker(kErrorTitle, tr("Error during backup. Databases not saved."));
        return;
    }
    run_.alert([this] { run_.view()->showSuccess(tr("Backup successful.")); });
}

bool BackupRun::recordHere(const QString& hereTemp, const QString& folder, const QStringList& names)
{
    CopyRecord record;
    record.kind = CopyKind::ComputerBackup;
    record.name = QFileInfo(folder).fileName();
    record.from = FolderPaths::databasesPath();
    record.to = folder;
    record.staging = hereTemp;
    record.stage = QStringLiteral("copying");
    for (const QString& name : names)
        if (isSafeEntryName(name))
            record.files += RestoreSwap::filesOfEntries(FolderPaths::databasesPath(), {name});
    if (templatesBackup_) {
        const QStringList models =
            QDir(FolderPaths::modelsPath())
                .entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden);
        for (CopyFile file : RestoreSwap::filesOfEntries(FolderPaths::modelsPath(), models)) {
            file.path.prepend(QStringLiteral("templates/"));
            record.files.append(file);
        }
    }
    // Nothing is copied unless this computer first holds what the backup must hold.
    if (!journal_.begin(record))
        return false;
    hereRecord_ = record;
    return true;
}

QString BackupRun::sourceOf(const QString& pathInBackup)
{
    const QLatin1String templates("templates/");
    if (pathInBackup.startsWith(templates))
        return CopySide::join(FolderPaths::modelsPath(), pathInBackup.mid(templates.size()));
    return CopySide::join(FolderPaths::databasesPath(), pathInBackup);
}

bool BackupRun::mirrorsItsSources(const QString& temp, const QList<CopyFile>& files)
{
    if (files.isEmpty())
        return RestoreSwap::holdsSet(temp, files);
    if (!CopyProof::holdsAll(CopyProof::filesOf(temp), files))
        return false;
    // A database that was sound where it came from must be sound in the copy; one that was
    // already damaged is kept as it is rather than left out of the backup.
    for (const CopyFile& file : files)
        if (file.path.endsWith(QLatin1String(".db")) &&
            !CopyProof::databaseIsSound(CopySide::join(temp, file.path)) &&
            CopyProof::databaseIsSound(sourceOf(file.path)))
            return false;
    return true;
}

bool BackupRun::placeHere(const QString& folder)
{
    const QString temp = folder + QStringLiteral("_temp");
    LocalCopySide side;
    if (!hereRecord_ || QFileInfo::exists(folder) || side.flush(temp) != CopyStep::Done ||
        !mirrorsItsSources(temp, hereRecord_->files)) {
        qWarning("Backup: the copy in %s is not whole", qPrintable(temp));
        return false;
    }
    if (side.rename(temp, folder) != CopyStep::Done)
        return false;
    journal_.finish(hereRecord_->id);
    hereRecord_.reset();
    return true;
}

void BackupRun::dropHere(const QString& hereTemp)
{
    if (!hereRecord_)
        return;
    // What cannot be removed now stays recorded: the next backup or backup list removes it.
    if (LocalCopySide().remove(hereTemp) == CopyStep::Done)
        journal_.finish(hereRecord_->id);
    else
        journal_.release(hereRecord_->id);
    hereRecord_.reset();
}

BackupResult BackupRun::backupHere(const QString& hereTemp, const QStringList& names)
{
    emit run_.progressChanged(tr("Backing up Mac Databases…"));
    for (const QString& name : names) {
        const auto source = localPathForEntry(FolderPaths::databasesPath(), name);
        if (!source || !QFileInfo(*source).isDir())
            return BackupResult::Failed;
    }
    if (!recordHere(hereTemp, hereTemp.chopped(5), names))
        return BackupResult::Failed;
    // Folders first (a bundle's empty pictures folder too), then the files one by one, each a
    // file operation of its own.
    LocalCopySide side;
    QStringList folders{QString()};
    for (const QString& name : names)
        folders << name << name + QStringLiteral("/images");
    if (templatesBackup_)
        folders << QStringLiteral("templates");
    for (const CopyFile& file : std::as_const(hereRecord_->files))
        for (qsizetype slash = file.path.indexOf(QLatin1Char('/')); slash > 0;
             slash = file.path.indexOf(QLatin1Char('/'), slash + 1))
            if (!folders.contains(file.path.left(slash)))
                folders << file.path.left(slash);
    for (const QString& folder : std::as_const(folders)) {
        // The backup's own folder must be new: a leftover of another run is no part of it.
        const QString path = folder.isEmpty() ? hereTemp : CopySide::join(hereTemp, folder);
        if ((folder.isEmpty() || !QFileInfo(path).isDir()) &&
            side.makeFolder(path) != CopyStep::Done)
            return BackupResult::Failed;
    }
    const QLatin1String templates("templates/");
    bool templatesTitle = false;
    for (const CopyFile& file : std::as_const(hereRecord_->files)) {
        if (run_.stopped())
            return BackupResult::Stopped;
        if (file.path.startsWith(templates) && !std::exchange(templatesTitle, true))
            emit run_.progressChanged(tr("Backing up Mac Templates…"));
        if (side.get(sourceOf(file.path), CopySide::join(hereTemp, file.path)) != CopyStep::Done)
            return run_.stopped() ? BackupResult::Stopped : BackupResult::Failed;
    }
    return run_.stopped() ? BackupResult::Stopped : BackupResult::Succeeded;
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
        dropHere(hereFolder + temp);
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
    if (!onlyRemote && !placeHere(hereFolder))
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
