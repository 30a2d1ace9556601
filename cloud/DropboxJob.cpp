#include "DropboxJob.h"

JobTask<> DropboxJob::checkDirectories()
{
    // Named: GCC 12 keeps a range's temporary out of the job's frame, so it would not outlive a
    // wait; the same holds for every loop of the jobs that waits.
    const QString folders[] = {DropboxPaths::kBackups, DropboxPaths::kExports,
                               DropboxPaths::kTemplateExports};
    for (const QString& folder : folders) {
        if (stopped())
            co_return;
        co_await step(Step::Create, folder); // an existing folder fails harmlessly
    }
}

bool DropboxJob::isUnfinishedBackup(const DropboxEntry& entry)
{
    return entry.kind == DropboxEntry::Folder && entry.name.endsWith(QLatin1String("_temp"));
}

bool DropboxJob::isSetAsideBackup(const DropboxEntry& entry)
{
    return entry.kind == DropboxEntry::Folder && entry.name.endsWith(QLatin1String("_temp2"));
}
