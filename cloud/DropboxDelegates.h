#pragma once

#include "DropboxTypes.h"

class DropboxController;

// Progress of a job, on the main thread.
class DropboxProgressDelegate {
public:
    virtual ~DropboxProgressDelegate() = default;
    // The file or bundle now handled and the file count the bar shows.
    virtual void updateProgressNameAndValue(const QString& name, qint64 count) = 0;
    // The current transfer's completed fraction grew by `increase`.
    virtual void updateProgressIncrease(double increase) = 0;
};

// Listings and downloads report here, on the main thread, exactly once per job.
class DropboxImportDelegate : public DropboxProgressDelegate {
public:
    virtual void dropboxControllerGetListError(DropboxController* gateway) = 0;
    virtual void dropboxControllerGetListAborted(DropboxController* gateway) = 0;
    virtual void dropboxControllerDidGetList(DropboxController* gateway,
                                             const QList<DropboxListEntry>& entries) = 0;
    // Downloads of chosen files.
    virtual void dropboxControllerDidImport(DropboxController*, const QStringList& imported) {}
    virtual void dropboxControllerDidImportWithErrors(DropboxController*,
                                                      const DownloadOutcome& outcome)
    {
    }
    virtual void dropboxControllerDidImportAborted(DropboxController*,
                                                   const DownloadOutcome& outcome)
    {
    }
    // Downloads of a whole backup into `folder`.
    virtual void dropboxControllerDidImportBackup(DropboxController*, const QString& folder) {}
    virtual void dropboxControllerDidImportBackupWithErrors(DropboxController*,
                                                            const QString& folder)
    {
    }
    virtual void dropboxControllerDidImportBackupAborted(DropboxController*, const QString& folder)
    {
    }
};

// Exports and backups report here, on the main thread, exactly once per job.
class DropboxExportDelegate : public DropboxProgressDelegate {
public:
    virtual void dropboxControllerDidExport(DropboxController* gateway) = 0;
    virtual void dropboxControllerDidExportWithErrors(DropboxController* gateway,
                                                      const QStringList& exported,
                                                      const QList<UploadItem>& notExported) = 0;
    virtual void dropboxControllerDidExportAborted(DropboxController* gateway) = 0;
    virtual void dropboxControllerDidBackup(DropboxController* gateway) = 0;
    virtual void dropboxControllerDidBackupWithErrors(DropboxController* gateway,
                                                      const QString& message) = 0;
    virtual void dropboxControllerDidBackupAborted(DropboxController* gateway) = 0;
};
