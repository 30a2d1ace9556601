#pragma once

#include "DropboxJob.h"

// Imports of chosen files and restores of a whole backup into a folder on this computer: a
// bundle counts as downloaded only when every picture arrived at its listed size.
class DropboxDownloadJobs : public DropboxJob {
public:
    DropboxDownloadJobs(DropboxSteps& steps, DropboxJobHost& host) : DropboxJob(steps, host) {}

    // Arguments are taken by value: a task outlives the expression that made it.
    JobTask<> downloadFiles(QStringList paths, QString folder);
    JobTask<> downloadBackup(QString remote, QString folder);

private:
    // The files of the bundle downloaded (database and pictures), 0 on a failure, -1 on a Stop.
    JobTask<qint64> downloadDBFile(const QString remote, const QString local);
    JobTask<DownloadOutcome> downloadRemotePaths(const QStringList paths,
                                                 const QString localFolder);
};
