// Exports and backups, each a task on the main thread that waits for its steps.
#include "DropboxUploadJobs.h"

#include "ServiceLog.h"

#include <QDir>
#include <QFileInfo>
#include <QSet>

namespace {

QStringList imageFiles(const QString& bundle)
{
    return QDir(bundle + QStringLiteral("/images")).entryList(QDir::Files | QDir::Hidden);
}

} // namespace

JobTask<bool> DropboxUploadJobs::swapIntoPlace(const QString temp, const QString destination)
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

JobTask<QString> DropboxUploadJobs::folderNotWhole(QHash<QString, qint64> expected)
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
            qCInfo(lcServices, "Dropbox: %lld files of %s are missing or incomplete",
                   qlonglong(wanted.size()), qUtf8Printable(folder));
            co_return folder;
        }
    }
    co_return QString();
}

JobTask<> DropboxUploadJobs::exportFiles(QList<UploadItem> items)
{
    QList<UploadItem> notExported = items;
    QStringList exported;
    qint64 counter = 0;
    QString cleanup;
    const auto finish = [&](bool aborted) -> JobTask<> {
        if (!cleanup.isEmpty())
            co_await step(Step::Delete, cleanup, {}, true);
        host_.reportToExport([aborted, exported, notExported](DropboxExportDelegate& delegate,
                                                              DropboxController* gateway) {
            if (aborted)
                delegate.dropboxControllerDidExportAborted(gateway);
            else
                delegate.dropboxControllerDidExportWithErrors(gateway, exported, notExported);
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
            host_.announce(name, counter);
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
    host_.reportToExport([](DropboxExportDelegate& delegate, DropboxController* gateway) {
        delegate.dropboxControllerDidExport(gateway);
    });
}

JobTask<> DropboxUploadJobs::backupFiles(QString folder, QList<UploadItem> items)
{
    const QString temp = folder + QStringLiteral("_temp");
    QString message = QStringLiteral("Error preparing backup.");
    qint64 counter = 0;
    const auto aborted = [this] {
        host_.reportToExport([](DropboxExportDelegate& delegate, DropboxController* gateway) {
            delegate.dropboxControllerDidBackupAborted(gateway);
        });
    };
    const auto finish = [&]() -> JobTask<> {
        co_await step(Step::Delete, temp, {}, true);
        if (stopped())
            co_return aborted();
        host_.reportToExport(
            [message](DropboxExportDelegate& delegate, DropboxController* gateway) {
                delegate.dropboxControllerDidBackupWithErrors(gateway, message);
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
    host_.reportToExport([](DropboxExportDelegate& delegate, DropboxController* gateway) {
        delegate.dropboxControllerDidBackup(gateway);
    });
}
