#pragma once

#include "DropboxJob.h"

#include <QHash>

// Exports of chosen files and backups of every database: each copy goes up under a temporary
// name and replaces the one in place only once it stands there whole.
class DropboxUploadJobs : public DropboxJob {
public:
    DropboxUploadJobs(DropboxSteps& steps, DropboxJobHost& host) : DropboxJob(steps, host) {}

    // Arguments are taken by value: a task outlives the expression that made it.
    JobTask<> exportFiles(QList<UploadItem> items);
    JobTask<> backupFiles(QString folder, QList<UploadItem> items);

private:
    JobTask<bool> swapIntoPlace(const QString temp, const QString destination);
    // Whether the remote files hold the sizes given (remote path → size), listed folder by
    // folder: the first folder found short (lower case), empty when all are whole.
    JobTask<QString> folderNotWhole(QHash<QString, qint64> expected);
};
