// Imports and restores, each a task on the main thread that waits for its steps.
#include "DropboxDownloadJobs.h"

#include "ServiceLog.h"

#include <QDir>
#include <QFileInfo>

namespace {

// Adds exactly one slash between the two parts: "out" and "a.cardexo" give "out/a.cardexo", while
// "out/" and "a.cardexo" also give "out/a.cardexo", not "out//a.cardexo".
QString joined(const QString& folder, const QString& name)
{
    return folder.endsWith(QLatin1Char('/')) ? folder + name : folder + QLatin1Char('/') + name;
}

} // namespace

// Runs in a fixed order: it makes the local bundle folder with its images folder, downloads
// database.db, lists the remote images folder, and then fetches all pictures in one transfers
// batch. Any failure before the pictures returns 0 and leaves the folders it made on disk.
JobTask<qint64> DropboxDownloadJobs::downloadDBFile(const QString remote, const QString local)
{
    // An existing folder of that name is not overwritten.
    if (QFileInfo::exists(local) || !QDir().mkdir(local) ||
        !QDir().mkdir(local + QStringLiteral("/images")))
        co_return 0;
    // Stop is checked after each wait, so a Stop returns -1 and is never mistaken for a failure
    // (0).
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
    // Only files with names that pass isSafeRemoteName are queued. pictures and sizes grow
    // together, so index i in one matches index i in the other, and the size check below relies on
    // that.
    for (const DropboxEntry& entry : takeEntries()) {
        // The name with its case kept: "<id>_FR" and "<id>_fr" are different pictures.
        if (entry.kind != DropboxEntry::File || !isSafeRemoteName(entry.name)) {
            qCInfo(lcServices, "Dropbox: skipped the listed item %s",
                   qUtf8Printable(entry.pathDisplay));
            continue;
        }
        pictures.append(
            {Step::Download, entry.pathDisplay, local + QStringLiteral("/images/") + entry.name});
        sizes.append(entry.size);
    }
    // When the batch fails, ok is already false and the loop condition skips the size check
    // entirely.
    bool ok = co_await transfers(pictures);
    if (stopped())
        co_return -1;
    // A bundle counts as downloaded only when every picture has the size the listing gave.
    for (qsizetype i = 0; ok && i < pictures.size(); ++i) {
        // The .b field is the local path the picture was written to, and it is compared with the
        // size the listing reported.
        if (QFileInfo(pictures[i].b).size() != sizes[i]) {
            qCInfo(lcServices, "Dropbox: %s arrived incomplete", qUtf8Printable(pictures[i].a));
            ok = false;
        }
    }
    // Three pictures at their full sizes give 4. An empty images folder gives 1, for the database
    // alone.
    co_return ok ? 1 + pictures.size() : 0;
}

// Every path starts among the errors and leaves only after it succeeds, so unsafe names and failed
// downloads are reported without any extra bookkeeping.
JobTask<DownloadOutcome> DropboxDownloadJobs::downloadRemotePaths(const QStringList paths,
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
        // The count is the number of files finished before this item. A 4-file bundle followed by
        // a plain file announces 0 for the bundle, then 4 for the file.
        host_.announce(baseName(name), counter);
        if (extensionOf(name) == QLatin1String("cardexo")) {
            const qint64 files = co_await downloadDBFile(remote, local);
            if (files < 0) {
                outcome.aborted = true;
                co_return outcome;
            }
            // A failed bundle ends the whole import, and every remaining path stays among the
            // errors. A failed plain file only skips to the next path.
            if (files == 0)
                co_return outcome;
            counter += files;
        } else {
            // The short-circuit keeps a new download from starting once a Stop has been requested.
            const bool ok = !stopped() && co_await step(Step::Download, remote, local);
            if (stopped()) {
                outcome.aborted = true;
                co_return outcome;
            }
            ++counter;
            if (!ok)
                continue;
        }
        // removeOne drops one copy, so a path listed twice leaves the errors only after both
        // copies succeed.
        outcome.errors.removeOne(remote);
        outcome.imported.append(local);
    }
    co_return outcome;
}

// The outcome is copied into the report, because the report is delivered after this task has
// ended. Aborted takes precedence over errors, and errors take precedence over success.
JobTask<> DropboxDownloadJobs::downloadFiles(QStringList paths, QString folder)
{
    const DownloadOutcome outcome = co_await downloadRemotePaths(paths, folder);
    host_.reportToImport([outcome](DropboxImportDelegate& delegate, DropboxController* gateway) {
        if (outcome.aborted)
            delegate.dropboxControllerDidImportAborted(gateway, outcome);
        else if (!outcome.errors.isEmpty())
            delegate.dropboxControllerDidImportWithErrors(gateway, outcome);
        else
            delegate.dropboxControllerDidImport(gateway, outcome.imported);
    });
}

// Only the .cardexo entries of the listed backup folder are restored, and any other entry is
// ignored without counting as an error. A failed listing counts as aborted when a Stop caused it.
JobTask<> DropboxDownloadJobs::downloadBackup(QString remote, QString folder)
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
        // Aborted is checked first, so a Stop reports aborted even when some paths had already
        // failed.
        end = outcome.aborted ? Aborted : !outcome.errors.isEmpty() ? Errors : Done;
    }
    host_.reportToImport(
        [end, folder](DropboxImportDelegate& delegate, DropboxController* gateway) {
            if (end == Aborted)
                delegate.dropboxControllerDidImportBackupAborted(gateway, folder);
            else if (end == Errors)
                delegate.dropboxControllerDidImportBackupWithErrors(gateway, folder);
            else
                delegate.dropboxControllerDidImportBackup(gateway, folder);
        });
}
