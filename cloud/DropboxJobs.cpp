// The jobs of the Dropbox gateway; each body runs on the gateway's worker.
#include "DropboxController.h"

#include <QDir>
#include <QFileInfo>

namespace {

QStringList imageFiles(const QString& bundle)
{
    return QDir(bundle + QStringLiteral("/images")).entryList(QDir::Files | QDir::Hidden);
}

// A backup cut off before its last rename: never offered for restore, removed by the next one.
bool isUnfinishedBackup(const DropboxEntry& entry)
{
    return entry.kind == DropboxEntry::Folder && entry.name.endsWith(QLatin1String("_temp"));
}

QString joined(const QString& folder, const QString& name)
{
    return folder.endsWith(QLatin1Char('/')) ? folder + name : folder + QLatin1Char('/') + name;
}

} // namespace

void DropboxController::checkDirectories()
{
    for (const QString& folder :
         {DropboxPaths::kBackups, DropboxPaths::kExports, DropboxPaths::kTemplateExports}) {
        if (stopped())
            return;
        step(Step::Create, folder); // an existing folder fails harmlessly
    }
}

QList<DropboxListEntry> DropboxController::listEntries(const QList<DropboxEntry>& entries,
                                                       RequestPool::OnFailure policy,
                                                       bool* complete)
{
    // The sizes of all folders are read together, a few listings at a time.
    QStringList folders;
    QList<int> folderOf;
    for (const DropboxEntry& entry : entries) {
        folderOf.append(entry.kind == DropboxEntry::Folder ? int(folders.size()) : -1);
        if (entry.kind == DropboxEntry::Folder)
            folders.append(entry.pathDisplay);
    }
    QList<FolderSizes> sizes;
    const RequestPool::Outcome outcome =
        folders.isEmpty() ? RequestPool::Outcome{true} : folderSizes(folders, policy, &sizes);
    *complete = outcome.ok;
    QList<DropboxListEntry> list;
    for (int i = 0; i < entries.size(); ++i) {
        const DropboxEntry& entry = entries[i];
        qint64 size = 0;
        qint64 files = 0;
        if (entry.kind == DropboxEntry::File) {
            size = entry.size;
            files = 1;
        } else if (const int folder = folderOf[i]; folder >= 0 && folder < sizes.size()) {
            // A folder not read whole shows 0 bytes; its count keeps what was counted.
            const FolderSizes& read = sizes[folder];
            files = read.files;
            size = read.open == 0 && !read.failed ? read.size : 0;
        }
        list.append({entry.pathLower, entry.pathDisplay, formatSize(float(size)), files});
    }
    return list;
}

void DropboxController::reportList(ListEnd end, const QList<DropboxListEntry>& list)
{
    post([this, end, list] {
        if (!importDelegate_)
            return;
        if (end == ListEnd::Aborted)
            importDelegate_->dropboxControllerGetListAborted(this);
        else if (end == ListEnd::Error)
            importDelegate_->dropboxControllerGetListError(this);
        else
            importDelegate_->dropboxControllerDidGetList(this, list);
    });
}

void DropboxController::getBackupListThread()
{
    checkDirectories();
    if (stopped())
        return reportList(ListEnd::Aborted);
    if (!step(Step::List, DropboxPaths::kBackups))
        return reportList(stopped() ? ListEnd::Aborted : ListEnd::Error);
    bool complete = true;
    QList<DropboxEntry> backups = takeEntries();
    backups.removeIf(isUnfinishedBackup);
    // Sent even when a size could not be read: such a backup shows 0 bytes.
    reportList(ListEnd::Listed, listEntries(backups, RequestPool::OnFailure::SkipGroup, &complete));
}

void DropboxController::getExportedListThread()
{
    const auto failed = [this] { reportList(stopped() ? ListEnd::Aborted : ListEnd::Error); };
    checkDirectories();
    if (stopped())
        return reportList(ListEnd::Aborted);
    if (!step(Step::List, DropboxPaths::kExports))
        return failed();
    bool complete = true;
    QList<DropboxListEntry> list =
        listEntries(takeEntries(), RequestPool::OnFailure::EndAll, &complete);
    if (!complete || stopped())
        return failed();
    if (!step(Step::List, DropboxPaths::kTemplateExports))
        return failed();
    for (const DropboxEntry& entry : takeEntries())
        if (entry.kind == DropboxEntry::File)
            list.append({entry.pathLower, entry.pathDisplay, formatSize(float(entry.size)), 1});
    reportList(ListEnd::Listed, list);
}

bool DropboxController::swapIntoPlace(const QString& temp, const QString& destination)
{
    // The old copy is moved aside, not deleted, until the new one is in place.
    const QString aside = destination + QStringLiteral("_temp2");
    bool movedAside = step(Step::Move, destination, aside);
    if (!movedAside && lastConflict_ && !stopped()) {
        // A leftover of an earlier failure may hold the aside name.
        step(Step::Delete, aside);
        movedAside = step(Step::Move, destination, aside);
    }
    if (!step(Step::Move, temp, destination)) {
        if (movedAside)
            step(Step::Move, aside, destination, true);
        return false;
    }
    if (movedAside)
        step(Step::Delete, aside, {}, true);
    return true;
}

void DropboxController::exportFilesThread(QList<UploadItem> items)
{
    QList<UploadItem> notExported = items;
    QStringList exported;
    qint64 counter = 0;
    QString cleanup;
    const auto finish = [&](bool aborted) {
        if (!cleanup.isEmpty())
            step(Step::Delete, cleanup, {}, true);
        post([this, aborted, exported, notExported] {
            if (!exportDelegate_)
                return;
            if (aborted)
                exportDelegate_->dropboxControllerDidExportAborted(this);
            else
                exportDelegate_->dropboxControllerDidExportWithErrors(this, exported, notExported);
        });
    };

    checkDirectories();
    if (stopped())
        return finish(true);
    for (const UploadItem& item : items) {
        if (stopped())
            return finish(true);
        const QString name = baseName(item.source);
        ++counter;
        // Plain files go up under a temporary name too, so a failure keeps the old copy.
        const QString temp = item.destination + QStringLiteral("_temp");
        cleanup = temp;
        // An item that fails leaves nothing of its own behind; the job goes on.
        const auto abandon = [&] {
            step(Step::Delete, temp, {}, true);
            cleanup.clear();
        };
        if (!item.isBundle()) {
            announce(name, counter);
            if (!step(Step::Upload, item.source, temp) || !swapIntoPlace(temp, item.destination)) {
                abandon();
                continue;
            }
        } else {
            step(Step::Delete, temp);
            if (!step(Step::Create, temp + QStringLiteral("/images")) ||
                !step(Step::Upload, item.source + QStringLiteral("/database.db"),
                      temp + QStringLiteral("/database.db"))) {
                abandon();
                continue;
            }
            QList<Pooled> pictures;
            for (const QString& file : imageFiles(item.source)) {
                ++counter;
                pictures.append({Step::Upload, item.source + QStringLiteral("/images/") + file,
                                 temp + QStringLiteral("/images/") + file, counter, name});
            }
            if (!transfers(pictures))
                return finish(stopped());
            if (!swapIntoPlace(temp, item.destination)) {
                abandon();
                continue;
            }
        }
        exported.append(item.source);
        notExported.removeOne(item);
        cleanup.clear();
    }
    if (!notExported.isEmpty())
        return finish(stopped());
    post([this] {
        if (exportDelegate_)
            exportDelegate_->dropboxControllerDidExport(this);
    });
}

void DropboxController::backupFilesThread(QString folder, QList<UploadItem> items)
{
    const QString temp = folder + QStringLiteral("_temp");
    QString message = QStringLiteral("Error preparing backup.");
    qint64 counter = 0;
    const auto aborted = [this] {
        post([this] {
            if (exportDelegate_)
                exportDelegate_->dropboxControllerDidBackupAborted(this);
        });
    };
    const auto finish = [&]() {
        step(Step::Delete, temp, {}, true);
        if (stopped())
            return aborted();
        post([this, message] {
            if (exportDelegate_)
                exportDelegate_->dropboxControllerDidBackupWithErrors(this, message);
        });
    };

    checkDirectories();
    if (stopped())
        return aborted();
    step(Step::Delete, temp);
    if (step(Step::List, DropboxPaths::kBackups))
        for (const DropboxEntry& entry : takeEntries())
            if (isUnfinishedBackup(entry) && !stopped())
                step(Step::Delete, entry.pathDisplay);
    if (stopped())
        return aborted();
    if (!step(Step::Create, temp))
        return finish();
    // The bundles are independent of one another: first all their folders, then all their
    // files, a few requests at a time. Each bundle is announced as its database file starts.
    QList<Pooled> folders;
    QList<Pooled> files;
    for (int i = 0; i < items.size(); ++i) {
        const UploadItem& item = items[i];
        const QString name = baseName(item.source);
        const QString remote = temp + QLatin1Char('/') + lastPathComponent(item.source);
        // Making the images folder makes the bundle folder too.
        folders.append({Step::Create, remote + QStringLiteral("/images"), {}, -1, {}, i});
        ++counter;
        files.append({Step::Upload, item.source + QStringLiteral("/database.db"),
                      remote + QStringLiteral("/database.db"), counter, name, i});
        for (const QString& picture : imageFiles(item.source)) {
            ++counter;
            files.append({Step::Upload, item.source + QStringLiteral("/images/") + picture,
                          remote + QStringLiteral("/images/") + picture, counter, name, i});
        }
    }
    RequestPool::Outcome outcome = pooled(folders);
    if (outcome.ok)
        outcome = pooled(files);
    if (!outcome.ok) {
        // The first bundle that failed names the error.
        if (outcome.firstFailedGroup >= 0 && outcome.firstFailedGroup < items.size())
            message = QStringLiteral("Error uploading \"%1\" database")
                          .arg(lastPathComponent(items[outcome.firstFailedGroup].source));
        return finish();
    }
    if (stopped())
        return finish();
    // A backup of the same minute is replaced only once the new one is complete.
    if (!swapIntoPlace(temp, folder)) {
        message = QStringLiteral("Error during cleanup.");
        return finish();
    }
    post([this] {
        if (exportDelegate_)
            exportDelegate_->dropboxControllerDidBackup(this);
    });
}

qint64 DropboxController::downloadDBFile(const QString& remote, const QString& local)
{
    // An existing folder of that name is not overwritten.
    if (QFileInfo::exists(local) || !QDir().mkdir(local) ||
        !QDir().mkdir(local + QStringLiteral("/images")))
        return 0;
    if (stopped())
        return -1;
    const bool database = step(Step::Download, remote + QStringLiteral("/database.db"),
                               local + QStringLiteral("/database.db"));
    if (stopped())
        return -1;
    if (!database)
        return 0;
    const bool listed = step(Step::List, remote + QStringLiteral("/images"));
    if (stopped())
        return -1;
    if (!listed)
        return 0;
    QList<Pooled> pictures;
    for (const DropboxEntry& entry : takeEntries()) {
        // The name with its case kept: "<id>_FR" and "<id>_fr" are different pictures.
        if (entry.kind != DropboxEntry::File || !isSafeRemoteName(entry.name)) {
            qInfo("Dropbox: skipped the listed item %s", qUtf8Printable(entry.pathDisplay));
            continue;
        }
        pictures.append(
            {Step::Download, entry.pathDisplay, local + QStringLiteral("/images/") + entry.name});
    }
    const bool ok = transfers(pictures);
    if (stopped())
        return -1;
    return ok ? 1 + pictures.size() : 0;
}

DownloadOutcome DropboxController::downloadRemotePaths(const QStringList& paths,
                                                       const QString& localFolder)
{
    DownloadOutcome outcome;
    outcome.errors = paths;
    qint64 counter = 0;
    for (const QString& remote : paths) {
        if (stopped()) {
            outcome.aborted = true;
            return outcome;
        }
        const QString name = lastPathComponent(remote);
        if (!isSafeRemoteName(name))
            continue; // stays among the errors
        const QString local = joined(localFolder, name);
        announce(baseName(name), counter);
        if (extensionOf(name) == QLatin1String("cardexo")) {
            const qint64 files = downloadDBFile(remote, local);
            if (files < 0) {
                outcome.aborted = true;
                return outcome;
            }
            if (files == 0)
                return outcome;
            counter += files;
        } else {
            const bool ok = !stopped() && step(Step::Download, remote, local);
            if (stopped()) {
                outcome.aborted = true;
                return outcome;
            }
            ++counter;
            if (!ok)
                continue;
        }
        outcome.errors.removeOne(remote);
        outcome.imported.append(local);
    }
    return outcome;
}

void DropboxController::downloadFilesThread(QStringList paths, QString folder)
{
    const DownloadOutcome outcome = downloadRemotePaths(paths, folder);
    post([this, outcome] {
        if (!importDelegate_)
            return;
        if (outcome.aborted)
            importDelegate_->dropboxControllerDidImportAborted(this, outcome);
        else if (!outcome.errors.isEmpty())
            importDelegate_->dropboxControllerDidImportWithErrors(this, outcome);
        else
            importDelegate_->dropboxControllerDidImport(this, outcome.imported);
    });
}

void DropboxController::downloadBackupThread(QString remote, QString folder)
{
    enum { Done, Errors, Aborted } end = Done;
    if (!step(Step::List, remote)) {
        end = stopped() ? Aborted : Errors;
    } else {
        QStringList paths;
        for (const DropboxEntry& entry : takeEntries())
            if (extensionOf(entry.name) == QLatin1String("cardexo"))
                paths.append(entry.pathDisplay);
        const DownloadOutcome outcome = downloadRemotePaths(paths, folder);
        end = outcome.aborted ? Aborted : !outcome.errors.isEmpty() ? Errors : Done;
    }
    post([this, end, folder] {
        if (!importDelegate_)
            return;
        if (end == Aborted)
            importDelegate_->dropboxControllerDidImportBackupAborted(this, folder);
        else if (end == Errors)
            importDelegate_->dropboxControllerDidImportBackupWithErrors(this, folder);
        else
            importDelegate_->dropboxControllerDidImportBackup(this, folder);
    });
}
