// The lists a person chooses from, each a task on the main thread that waits for its steps.
#include "DropboxListJobs.h"

// folderOf maps each entry to its index in folders, or to -1 for a file. For entries [file, A, B]
// it holds [-1, 0, 1] and folders holds [A, B], so a single folderSizes call covers every folder.
JobTask<QList<DropboxListEntry>> DropboxListJobs::listEntries(const QList<DropboxEntry> entries,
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
    // With no folders, no request is made and complete stays true.
    RequestPool::Outcome outcome{true};
    if (!folders.isEmpty())
        outcome = co_await folderSizes(folders, policy, &sizes);
    *complete = outcome.ok;
    QList<DropboxListEntry> list;
    // The bounds check means a folder with no slot in sizes shows 0 bytes and 0 files.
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

// The list is copied into the report, so the caller's list may go away before the report is
// delivered.
void DropboxListJobs::reportList(ListEnd end, const QList<DropboxListEntry>& list)
{
    host_.reportToImport([end, list](DropboxImportDelegate& delegate, DropboxController* gateway) {
        if (end == ListEnd::Aborted)
            delegate.dropboxControllerGetListAborted(gateway);
        else if (end == ListEnd::Error)
            delegate.dropboxControllerGetListError(gateway);
        else
            delegate.dropboxControllerDidGetList(gateway, list);
    });
}

// Unfinished and set-aside backups are dropped before their sizes are read. The complete flag is
// ignored here, so the list is always reported as Listed once the backups folder has been listed.
JobTask<> DropboxListJobs::getBackupList()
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

// Combines the sized entries of the exports folder with the files of the template exports folder,
// each counted as one. An incomplete size read, a failed listing or a Stop reports an error or an
// abort instead of a partial list.
JobTask<> DropboxListJobs::getExportedList()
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
    // Folders in the template exports folder are left out of the list.
    for (const DropboxEntry& entry : takeEntries())
        if (entry.kind == DropboxEntry::File)
            list.append({entry.pathLower, entry.pathDisplay, formatSize(float(entry.size)), 1});
    reportList(ListEnd::Listed, list);
}
