#pragma once

#include "DropboxJob.h"

// The lists a person chooses from: the backups to restore and the exported files to import,
// each entry with its size and file count.
class DropboxListJobs : public DropboxJob {
public:
    DropboxListJobs(DropboxSteps& steps, DropboxJobHost& host) : DropboxJob(steps, host) {}

    JobTask<> getBackupList();
    JobTask<> getExportedList();

private:
    // Arguments are taken by value: a task outlives the expression that made it.
    JobTask<QList<DropboxListEntry>> listEntries(const QList<DropboxEntry> entries,
                                                 RequestPool::OnFailure policy, bool* complete);
    enum class ListEnd { Listed, Error, Aborted };
    void reportList(ListEnd end, const QList<DropboxListEntry>& list = {});
};
