// Backups of this computer and of the device: dated folders under Backups/Mac and
// Backups/iPhone.
#include "BackupRun.h"

#include "BackupFolders.h"
#include "BundleTransfer.h"
#include "Clock.h"
#include "CopyProof.h"
#include "CopySide.h"
#include "DeviceCopySide.h"
#include "FolderPaths.h"
#include "FtpSession.h"
#include "RemoteFolder.h"
#include "RestoreSwap.h"
#include "Settings.h"
#include "SettingsKeys.h"
#include "SyncView.h"
#include "WorkPools.h"

#include <QDir>
#include <QFileInfo>
#include <QFuture>
#include <QThreadPool>
#include <QtConcurrent/QtConcurrentMap>
#include <QtConcurrent/QtConcurrentRun>

#include <algorithm>
#include <atomic>

namespace {

const QString kErrorTitle = QStringLiteral("An error has occurred");

// The name of a backup taken now: its second. A backup of that second may stand already (a sync
// run again at once): the new one takes the next second free under every folder in `parents`.
QString backupName(const QStringList& parents)
{
    qint64 seconds = Clock::currentDateTime().toSecsSinceEpoch();
    const auto taken = [&parents](qint64 name) {
        return std::any_of(parents.cbegin(), parents.cend(), [name](const QString& parent) {
            const QString folder = parent + QLatin1Char('/') + QString::number(name);
            return QFileInfo::exists(folder) || QFileInfo::exists(folder + QStringLiteral("_temp"));
        });
    };
    for (int tries = 0; tries < 60 && taken(seconds); ++tries)
        ++seconds;
    return QString::number(seconds);
}

} // namespace

BackupRun::BackupRun(SyncRun& run, RemoteFolder& remote) : run_(run), remote_(remote) {}

BackupRun::~BackupRun()
{
    awaitBeside(); // its thread works on this run's records
}

QString BackupRun::backingUpHere()
{
    return tr("Backing up the Databases of this computer…");
}

void BackupRun::startBeside(const QStringList& names)
{
    awaitBeside();
    if (!besidePool_) {
        besidePool_.reset(new QThreadPool);
        besidePool_->setMaxThreadCount(1);
    }
    quiet_ = true;
    beside_ = QtConcurrent::run(besidePool_.get(), [this, names] {
        FileFailure::clear();
        QString message;
        BesideResult done;
        done.result = backup(names, message, false);
        if (done.result != BackupResult::Succeeded)
            done.failure = FileFailure::take();
        return done;
    });
}

BackupResult BackupRun::awaitBeside()
{
    if (!beside_)
        return BackupResult::Succeeded;
    const BesideResult done = beside_->result();
    beside_.reset();
    quiet_ = false;
    // The alert the run shows names the backup's reason, not one the run met meanwhile.
    if (done.result != BackupResult::Succeeded) {
        FileFailure::clear();
        if (done.failure)
            FileFailure::record(done.failure->folder, done.failure->error);
    }
    return done.result;
}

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
    const QString seconds = backupName({FolderPaths::thisComputerBackupsPath()});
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
    // A database already damaged where it came from is kept as it is rather than left out.
    return CopyProof::isWhole(temp, files, CopyProof::Whole::Mirror, &BackupRun::sourceOf);
}

bool BackupRun::placeHere(const QString& folder)
{
    const QString temp = folder + QStringLiteral("_temp");
    // A backup is on disk before it takes its name: after a power cut it must still be whole.
    LocalCopySide side;
    if (!hereRecord_ || QFileInfo::exists(folder))
        return false;
    // The proof reads what the system holds and the flush only writes that to disk, so the two
    // run at once; the copy takes its name only once both are done.
    Background::Beside proof(
        [temp, files = hereRecord_->files] { return mirrorsItsSources(temp, files); });
    const bool flushed = side.flush(temp) == CopyStep::Done;
    if (!proof.take() || !flushed) {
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
    if (!quiet_)
        emit run_.progressChanged(backingUpHere());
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
    QList<CopyFile> databaseFiles;
    QList<CopyFile> templateFiles;
    for (const CopyFile& file : std::as_const(hereRecord_->files))
        (file.path.startsWith(templates) ? templateFiles : databaseFiles).append(file);
    // A few files at once keep the disk busy while each waits; each is still a step of its own.
    QThreadPool pool;
    pool.setMaxThreadCount(4);
    std::atomic<bool> failed = false;
    const auto copyAll = [&](const QList<CopyFile>& batch) {
        QtConcurrent::blockingMap(&pool, batch, [&](const CopyFile& file) {
            if (failed.load(std::memory_order_relaxed) || run_.stopped() ||
                side.get(sourceOf(file.path), CopySide::join(hereTemp, file.path)) !=
                    CopyStep::Done)
                failed = true;
        });
        return !failed;
    };
    if (copyAll(databaseFiles) && !templateFiles.isEmpty()) {
        if (!quiet_)
            emit run_.progressChanged(tr("Backing up the Templates of this computer…"));
        copyAll(templateFiles);
    }
    if (run_.stopped())
        return BackupResult::Stopped;
    return failed ? BackupResult::Failed : BackupResult::Succeeded;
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
    const QString seconds =
        backupName({FolderPaths::thisComputerBackupsPath(), FolderPaths::deviceBackupsPath()});
    const QString hereFolder = FolderPaths::thisComputerBackupsPath() + QLatin1Char('/') + seconds;
    const QString deviceFolder = FolderPaths::deviceBackupsPath() + QLatin1Char('/') + seconds;
    const QString temp = QStringLiteral("_temp");
    const BackupResult result = backupInto(hereFolder, deviceFolder, names, message, onlyRemote);
    if (result != BackupResult::Succeeded) {
        // A failed or stopped backup leaves nothing half made behind.
        dropHere(hereFolder + temp);
        LocalCopySide().remove(deviceFolder + temp);
    }
    if (!deviceRecord_.id.isEmpty()) {
        journal_.finish(deviceRecord_.id); // its staging copy is gone
        deviceRecord_ = {};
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
        FaultPoint::reached("backup copied");
        if (run_.stopped())
            return BackupResult::Stopped; // a stopped run leaves no new backup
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
    if (placeDeviceBackup(deviceFolder + temp, deviceFolder))
        return BackupResult::Succeeded;
    if (!onlyRemote)
        QDir(hereFolder).removeRecursively(); // no half pair stays
    return BackupResult::Failed;
}

bool BackupRun::placeDeviceBackup(const QString& staged, const QString& folder)
{
    if (deviceRecord_.id.isEmpty()) // an empty backup, with nothing to prove
        return !QFileInfo::exists(folder) && QDir().rename(staged, folder);
    LocalCopySide local(CopyProof::Whole::Sizes);
    BundleTransfer transfer(journal_, local, local);
    const bool placed = transfer.placeStaged(deviceRecord_) == CopyStep::Done;
    deviceRecord_ = {};
    return placed;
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

    emit run_.progressChanged(tr("Backing up into this computer the databases of iOS device…"));
    // What the backup must hold is read from the device's listings and recorded before the
    // first file arrives; the backup gets its name only once it is proven whole against it.
    DeviceCopySide device(run_.ftp());
    QList<CopyFile> files;
    for (const QString& name : databases) {
        // The name comes from the network: it never leads out of the backup folder.
        if (!localPathForEntry(deviceTemp, name)) {
            notBackedUp_ << name;
            continue;
        }
        QList<CopyFile> bundle;
        bool exists = false;
        const CopyStep c =
            device.files(RemoteFolder::remoteJoin(remote_.path(), name), bundle, exists);
        if (c != CopyStep::Done)
            return asResult(RemoteFolder::stepOf(c));
        const bool safe = std::all_of(bundle.cbegin(), bundle.cend(), [](const CopyFile& f) {
            return !f.path.startsWith(QLatin1String("images/")) || isSafeEntryName(f.path.mid(7));
        });
        if (!safe) {
            // A database with a picture that cannot be saved is not backed up at all.
            notBackedUp_ << name;
            continue;
        }
        for (const CopyFile& file : std::as_const(bundle))
            if (file.path == QLatin1String("database.db") ||
                file.path.startsWith(QLatin1String("images/")))
                files.append({name + QLatin1Char('/') + file.path, file.size});
        if (run_.stopped())
            return BackupResult::Stopped;
    }
    deviceRecord_ = {};
    deviceRecord_.kind = CopyKind::DeviceBackup;
    deviceRecord_.place = CopyPlace::ThisComputer;
    deviceRecord_.name = QFileInfo(deviceTemp).fileName();
    deviceRecord_.from = remote_.path();
    deviceRecord_.to = deviceTemp.chopped(QStringLiteral("_temp").size());
    deviceRecord_.staging = deviceTemp;
    deviceRecord_.files = files;
    LocalCopySide local(CopyProof::Whole::Sizes); // a backup keeps the device's files as they are
    if (files.isEmpty()) {
        // No database to copy: nothing to prove either.
        deviceRecord_ = {};
        if (local.makeFolder(deviceTemp) != CopyStep::Done)
            return run_.stopped() ? BackupResult::Stopped : BackupResult::Failed;
    } else {
        BundleTransfer transfer(journal_, device, local);
        transfer.setStopped([this] { return run_.stopped(); });
        const CopyStep c = transfer.stage(deviceRecord_);
        if (c != CopyStep::Done) {
            deviceRecord_ = {};
            return asResult(RemoteFolder::stepOf(c));
        }
    }
    if (!templatesBackup_)
        return BackupResult::Succeeded;
    if (local.makeFolder(deviceTemp + QStringLiteral("/templates")) != CopyStep::Done)
        return run_.stopped() ? BackupResult::Stopped : BackupResult::Failed;
    if (!remote_.supportsTemplates())
        return BackupResult::Succeeded;

    // The device's "Templates" follow into the backup's "templates", recorded with the
    // databases and proven with them when the backup gets its name.
    emit run_.progressChanged(tr("Backing up iOS device Templates…"));
    const QString templates = RemoteFolder::remoteJoin(remote_.path(), QStringLiteral("Templates"));
    if ((s = remote_.listRemote(templates)) != Step::Done) {
        message = tr("Error gathering Templates list.");
        return s == Step::Stopped ? BackupResult::Stopped : BackupResult::FailedWithMessage;
    }
    QList<CopyFile> templateFiles;
    for (const RemoteDirEntry& file : *remote_.listing()) {
        if (file.type != RemoteDirEntry::RegularFile || !RemoteFolder::isTemplateFile(file.name))
            continue;
        if (!isSafeEntryName(file.name))
            notBackedUp_ << file.name;
        else
            templateFiles.append({file.name, file.size});
    }
    if (!deviceRecord_.id.isEmpty() && !templateFiles.isEmpty()) {
        for (const CopyFile& file : std::as_const(templateFiles))
            deviceRecord_.files.append({QStringLiteral("templates/") + file.path, file.size});
        if (!journal_.update(deviceRecord_))
            return BackupResult::Failed;
    }
    for (const CopyFile& file : std::as_const(templateFiles)) {
        const CopyStep t = device.get(templates + QLatin1Char('/') + file.path,
                                      deviceTemp + QStringLiteral("/templates/") + file.path);
        if (t != CopyStep::Done)
            return asResult(RemoteFolder::stepOf(t));
    }
    return BackupResult::Succeeded;
}
