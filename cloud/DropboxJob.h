#pragma once

#include "DropboxJobHost.h"
#include "DropboxSteps.h"
#include "DropboxTypes.h"
#include "JobTask.h"
#include "RequestPool.h"

#include <QList>
#include <QString>
#include <QStringList>

// What the jobs of a gateway share: the steps they wait for, the program's folders on Dropbox
// and the names a backup carries while it is cut off. Each job is a task on the main thread.
class DropboxJob {
public:
    DropboxJob(const DropboxJob&) = delete;
    DropboxJob& operator=(const DropboxJob&) = delete;

protected:
    DropboxJob(DropboxSteps& steps, DropboxJobHost& host) : steps_(steps), host_(host) {}
    ~DropboxJob() = default;

    using Step = DropboxSteps::Step;
    using Pooled = DropboxSteps::Pooled;
    using FolderSizes = DropboxSteps::FolderSizes;

    bool stopped() const { return steps_.stopped(); }
    JobTask<bool> step(Step kind, QString a, QString b = {}, bool cleanup = false)
    {
        return steps_.step(kind, std::move(a), std::move(b), cleanup);
    }
    JobTask<RequestPool::Outcome>
    pooled(QList<Pooled> requests, RequestPool::OnFailure policy = RequestPool::OnFailure::EndAll)
    {
        return steps_.pooled(std::move(requests), policy);
    }
    JobTask<bool> transfers(QList<Pooled> batch) { return steps_.transfers(std::move(batch)); }
    JobTask<RequestPool::Outcome> folderSizes(QStringList folders, RequestPool::OnFailure policy,
                                              QList<FolderSizes>* sizes)
    {
        return steps_.folderSizes(std::move(folders), policy, sizes);
    }
    QList<DropboxEntry> takeEntries() { return steps_.takeEntries(); }

    // Makes the program's folders where missing.
    JobTask<> checkDirectories();
    // A backup cut off before its last rename: never offered for restore, removed by the next
    // one.
    static bool isUnfinishedBackup(const DropboxEntry& entry);
    // A whole backup set aside while one of the same minute replaced it, cut off there: the
    // next backup gives it its name back when the name is free, as leftovers on this computer
    // are.
    static bool isSetAsideBackup(const DropboxEntry& entry);

    DropboxSteps& steps_;
    DropboxJobHost& host_;
};
