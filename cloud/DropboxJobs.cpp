// The jobs of the Dropbox gateway, each a task on the main thread that waits for its steps.
#include "DropboxController.h"

#include <QDir>
#include <QFileInfo>
#include <QHash>
#include <QSet>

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

// A whole backup set aside while one of the same minute replaced it, cut off there: the next
// backup gives it its name back when the name is free, as leftovers on this computer are.
bool isSetAsideBackup(const DropboxEntry& entry)
{
    return entry.kind == DropboxEntry::Folder && entry.name.endsWith(QLatin1String("_temp2"));
}

QString joined(const QString& folder, const QString& name)
{
    return folder.endsWith(QLatin1Char('/')) ? folder + name : folder + QLatin1Char('/') + name;
}

} // namespace

JobTask<> DropboxController::checkDirectories()
{
    // Named: GCC 12 keeps a range's temporary out of the job's frame, so it would not outlive a
    // wait; the same holds for every loop below that waits.
    const QString folders[] = {DropboxPaths::kBackups, DropboxPaths::kExports,
                               DropboxPaths::kTemplateExports};
    for (const QString& folder : folders) {
        if (stopped())
            co_return;
        co_await step(Step::Create, folder); // an existing folder fails harmlessly
    }
}

JobTask<QList<DropboxListEntry>> DropboxController::listEntries(const QList<DropboxEntry> entries,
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
    RequestPool::Outcome outcome{true};
    if (!folders.isEmpty())
        outcome = co_await folderSizes(folders, policy, &sizes);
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
    co_return list;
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

JobTask<> DropboxController::getBackupListJob()
{
    co_await checkDirectories();
    if (stopped())
        co_return reportList(ListEnd::Aborted);
    if (!co_await step(Step::List, DropboxPaths::kBackups))
        co_return reportList(stopped() ? ListEnd::Aborted : ListEnd::Error);
    bool complete = true;
    QList<DropboxEntry> backups = takeEntries();
    backups.removeIf(
        [](const DropboxEntry& e) { return isUnfinishedBackup(e) || isSetAsideBackup(e); });
    // Sent even when a size could not be read: such a backup shows 0 bytes.
    reportList(ListEnd::Listed,
               co_await listEntries(backups, RequestPool::OnFailure::SkipGroup, &complete));
}

JobTask<> DropboxController::getExportedListJob()
{
    const auto failed = [this] { reportList(stopped() ? ListEnd::Aborted : ListEnd::Error); };
    co_await checkDirectories();
    if (stopped())
        co_return reportList(ListEnd::Aborted);
    if (!co_await step(Step::List, DropboxPaths::kExports))
        co_return failed();
    bool complete = true;
    QList<DropboxListEntry> list =
        co_await listEntries(takeEntries(), RequestPool::OnFailure::EndAll, &complete);
    if (!complete || stopped())
        co_return failed();
    if (!co_await step(Step::List, DropboxPaths::kTemplateExports))
        co_return failed();
    for (const DropboxEntry& entry : takeEntries())
        if (entry.kind == DropboxEntry::File)
            list.append({entry.pathLower, entry.pathDisplay, formatSize(float(entry.size)), 1});
    reportList(ListEnd::Listed, list);
}

JobTask<bool> DropboxController::swapIntoPlace(const QString temp, const QString destination)
{
    // The old copy is moved aside, not deleted, until the new one is in place.
    const QString aside = destination + QStringLiteral("_temp2");
    bool movedAside = co_await step(Step::Move, destination, aside);
    if (!movedAside && steps_.lastConflict() && !stopped()) {
        // A leftover of an earlier failure may hold the aside name.
        co_await step(Step::Delete, aside);
        movedAside = co_await step(Step::Move, destination, aside);
    }
    if (!co_await step(Step::Move, temp, destination)) {
        if (movedAside)
            co_await step(Step::Move, aside, destination, true);
        co_return false;
    }
    if (movedAside)
        co_await step(Step::Delete, aside, {}, true);
    co_return true;
}

JobTask<QString> DropboxController::folderNotWhole(QHash<QString, qint64> expected)
{
    QHash<QString, QHash<QString, qint64>> byFolder; // folder (lower case) → name → size
    for (auto it = expected.cbegin(); it != expected.cend(); ++it) {
        const qsizetype slash = it.key().lastIndexOf(QLatin1Char('/'));
        byFolder[it.key().left(slash).toLower()].insert(it.key().mid(slash + 1).toLower(),
                                                        it.value());
    }
    const QStringList folders = byFolder.keys();
    for (const QString& folder : folders) {
        if (stopped() || !co_await step(Step::List, folder))
            co_return folder;
        QHash<QString, qint64> wanted = byFolder.value(folder);
        for (const DropboxEntry& entry : takeEntries()) {
            const auto found = wanted.constFind(entry.name.toLower());
            if (entry.kind == DropboxEntry::File && found != wanted.constEnd() &&
                *found == entry.size)
                wanted.remove(entry.name.toLower());
        }
        if (!wanted.isEmpty()) {
            qInfo("Dropbox: %lld files of %s are missing or incomplete", qlonglong(wanted.size()),
                  qUtf8Printable(folder));
            co_return folder;
        }
    }
    co_return QString();
}

JobTask<> DropboxController::exportFilesJob(QList<UploadItem> items)
{
    QList<UploadItem> notExported = items;
    QStringList exported;
    qint64 counter = 0;
    QString cleanup;
    const auto finish = [&](bool aborted) -> JobTask<> {
        if (!cleanup.isEmpty())
            co_await step(Step::Delete, cleanup, {}, true);
        post([this, aborted, exported, notExported] {
            if (!exportDelegate_)
                return;
            if (aborted)
                exportDelegate_->dropboxControllerDidExportAborted(this);
            else
                exportDelegate_->dropboxControllerDidExportWithErrors(this, exported, notExported);
        });
    };

    co_await checkDirectories();
    if (stopped())
        co_return co_await finish(true);
    for (const UploadItem& item : items) {
        if (stopped())
            co_return co_await finish(true);
        const QString name = baseName(item.source);
        ++counter;
        // Plain files go up under a temporary name too, so a failure keeps the old copy.
        const QString temp = item.destination + QStringLiteral("_temp");
        cleanup = temp;
        // An item that fails leaves nothing of its own behind; the job goes on.
        const auto abandon = [&]() -> JobTask<> {
            co_await step(Step::Delete, temp, {}, true);
            cleanup.clear();
        };
        if (!item.isBundle()) {
            announce(name, counter);
            bool placed = co_await step(Step::Upload, item.source, temp);
            if (placed)
                placed = co_await swapIntoPlace(temp, item.destination);
            if (!placed) {
                co_await abandon();
                continue;
            }
        } else {
            co_await step(Step::Delete, temp);
            bool started = co_await step(Step::Create, temp + QStringLiteral("/images"));
            if (started)
                started = co_await step(Step::Upload, item.source + QStringLiteral("/database.db"),
                                        temp + QStringLiteral("/database.db"));
            if (!started) {
                co_await abandon();
                continue;
            }
            QList<Pooled> pictures;
            for (const QString& file : imageFiles(item.source)) {
                ++counter;
                pictures.append({Step::Upload, item.source + QStringLiteral("/images/") + file,
                                 temp + QStringLiteral("/images/") + file, counter, name});
            }
            if (!co_await transfers(pictures))
                co_return co_await finish(stopped());
            if (!co_await swapIntoPlace(temp, item.destination)) {
                co_await abandon();
                continue;
            }
        }
        exported.append(item.source);
        notExported.removeOne(item);
        cleanup.clear();
    }
    if (!notExported.isEmpty())
        co_return co_await finish(stopped());
    post([this] {
        if (exportDelegate_)
            exportDelegate_->dropboxControllerDidExport(this);
    });
}

JobTask<> DropboxController::backupFilesJob(QString folder, QList<UploadItem> items)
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
    const auto finish = [&]() -> JobTask<> {
        co_await step(Step::Delete, temp, {}, true);
        if (stopped())
            co_return aborted();
        post([this, message] {
            if (exportDelegate_)
                exportDelegate_->dropboxControllerDidBackupWithErrors(this, message);
        });
    };

    co_await checkDirectories();
    if (stopped())
        co_return aborted();
    co_await step(Step::Delete, temp);
    if (co_await step(Step::List, DropboxPaths::kBackups)) {
        const QList<DropboxEntry> listed = takeEntries();
        QSet<QString> names;
        for (const DropboxEntry& entry : listed)
            names.insert(entry.name.toLower());
        for (const DropboxEntry& entry : listed) {
            if (stopped())
                break;
            if (isUnfinishedBackup(entry)) {
                co_await step(Step::Delete, entry.pathDisplay);
            } else if (isSetAsideBackup(entry)) {
                // Removed only beside a backup of its name, which stands there proven whole.
                if (names.contains(entry.name.chopped(6).toLower()))
                    co_await step(Step::Delete, entry.pathDisplay);
                else
                    co_await step(Step::Move, entry.pathDisplay, entry.pathDisplay.chopped(6));
            }
        }
    }
    if (stopped())
        co_return aborted();
    if (!co_await step(Step::Create, temp))
        co_return co_await finish();
    // The bundles are independent of one another: first all their folders, then all their
    // files, a few requests at a time. Each bundle is announced as its database file starts.
    QList<Pooled> folders;
    QList<Pooled> files;
    QHash<QString, qint64> expected; // what the backup must hold once uploaded
    const auto expect = [&expected](const QString& local, const QString& remote) {
        expected.insert(remote, QFileInfo(local).size());
    };
    for (int i = 0; i < items.size(); ++i) {
        const UploadItem& item = items[i];
        const QString name = baseName(item.source);
        const QString remote = temp + QLatin1Char('/') + lastPathComponent(item.source);
        // Making the images folder makes the bundle folder too.
        folders.append({Step::Create, remote + QStringLiteral("/images"), {}, -1, {}, i});
        ++counter;
        files.append({Step::Upload, item.source + QStringLiteral("/database.db"),
                      remote + QStringLiteral("/database.db"), counter, name, i});
        expect(files.last().a, files.last().b);
        for (const QString& picture : imageFiles(item.source)) {
            ++counter;
            files.append({Step::Upload, item.source + QStringLiteral("/images/") + picture,
                          remote + QStringLiteral("/images/") + picture, counter, name, i});
            expect(files.last().a, files.last().b);
        }
    }
    RequestPool::Outcome outcome = co_await pooled(folders);
    // A failure waits for the uploads in flight: one landing after the clean-up would leave
    // the "_temp" folder behind.
    if (outcome.ok)
        outcome = co_await pooled(files, RequestPool::OnFailure::FinishInFlight);
    if (!outcome.ok) {
        // The first bundle that failed names the error.
        if (outcome.firstFailedGroup >= 0 && outcome.firstFailedGroup < items.size())
            message = QStringLiteral("Error uploading \"%1\" database")
                          .arg(lastPathComponent(items[outcome.firstFailedGroup].source));
        co_return co_await finish();
    }
    if (stopped())
        co_return co_await finish();
    // Only a backup whose every file stands there at its size replaces one of the same minute.
    if (const QString shortFolder = co_await folderNotWhole(expected); !shortFolder.isEmpty()) {
        // Named after its bundle, as a failed upload is.
        const QString bundle = shortFolder.mid(temp.size() + 1).section(QLatin1Char('/'), 0, 0);
        for (const UploadItem& item : items)
            if (lastPathComponent(item.source).toLower() == bundle)
                message = QStringLiteral("Error uploading \"%1\" database")
                              .arg(lastPathComponent(item.source));
        co_return co_await finish();
    }
    // A backup of the same minute is replaced only once the new one is complete.
    if (!co_await swapIntoPlace(temp, folder)) {
        message = QStringLiteral("Error during cleanup.");
        co_return co_await finish();
    }
    post([this] {
        if (exportDelegate_)
            exportDelegate_->dropboxControllerDidBackup(this);
    });
}

JobTask<qint64> DropboxController::downloadDBFile(const QString remote, const QString local)
{
    // An existing folder of that name is not overwritten.
    if (QFileInfo::exists(local) || !QDir().mkdir(local) ||
        !QDir().mkdir(local + QStringLiteral("/images")))
        co_return 0;
    if (stopped())
        co_return -1;
    const bool database = co_await step(Step::Download, remote + QStringLiteral("/database.db"),
                                        local + QStringLiteral("/database.db"));
    if (stopped())
        co_return -1;
    if (!database)
        co_return 0;
    const bool listed = co_await step(Step::List, remote + QStringLiteral("/images"));
    if (stopped())
        co_return -1;
    if (!listed)
        co_return 0;
    QList<Pooled> pictures;
    QList<qint64> sizes;
    for (const DropboxEntry& entry : takeEntries()) {
        // The name with its case kept: "<id>_FR" and "<id>_fr" are different pictures.
        if (entry.kind != DropboxEntry::File || !isSafeRemoteName(entry.name)) {
            qInfo("Dropbox: skipped the listed item %s", qUtf8Printable(entry.pathDisplay));
            continue;
        }
        pictures.append(
            {Step::Download, entry.pathDisplay, local + QStringLiteral("/images/") + entry.name});
        sizes.append(entry.size);
    }
    bool ok = co_await transfers(pictures);
    if (stopped())
        co_return -1;
    // A bundle counts as downloaded only when every picture has the size the listing gave.
    for (qsizetype i = 0; ok && i < pictures.size(); ++i) {
        if (QFileInfo(pictures[i].b).size() != sizes[i]) {
            qInfo("Dropbox: %s arrived incomplete", qUtf8Printable(pictures[i].a));
            ok = false;
        }
    }
    co_return ok ? 1 + pictures.size() : 0;
}

JobTask<DownloadOutcome> DropboxController::downloadRemotePaths(const QStringList paths,
                                                                const QString localFolder)
{
    DownloadOutcome outcome;
    outcome.errors = paths;
    qint64 counter = 0;
    for (const QString& remote : paths) {
        if (stopped()) {
            outcome.aborted = true;
            co_return outcome;
        }
        const QString name = lastPathComponent(remote);
        if (!isSafeRemoteName(name))
            continue; // stays among the errors
        const QString local = joined(localFolder, name);
        announce(baseName(name), counter);
        if (extensionOf(name) == QLatin1String("cardexo")) {
            const qint64 files = co_await downloadDBFile(remote, local);
            if (files < 0) {
                outcome.aborted = true;
                co_return outcome;
            }
            if (files == 0)
                co_return outcome;
            counter += files;
        } else {
            const bool ok = !stopped() && co_await step(Step::Download, remote, local);
            if (stopped()) {
                outcome.aborted = true;
                co_return outcome;
            }
            ++counter;
            if (!ok)
                continue;
        }
        outcome.errors.removeOne(remote);
        outcome.imported.append(local);
    }
    co_return outcome;
}

JobTask<> DropboxController::downloadFilesJob(QStringList paths, QString folder)
{
    const DownloadOutcome outcome = co_await downloadRemotePaths(paths, folder);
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

JobTask<> DropboxController::downloadBackupJob(QString remote, QString folder)
{
    // Named: with debug info and a precompiled header, GCC 12 crashes on an unnamed enum kept
    // in a coroutine's frame.
    enum End { Done, Errors, Aborted };
    End end = Done;
    if (!co_await step(Step::List, remote)) {
        end = stopped() ? Aborted : Errors;
    } else {
        QStringList paths;
        for (const DropboxEntry& entry : takeEntries())
            if (extensionOf(entry.name) == QLatin1String("cardexo"))
                paths.append(entry.pathDisplay);
        const DownloadOutcome outcome = co_await downloadRemotePaths(paths, folder);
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
