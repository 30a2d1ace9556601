#pragma once

#include "CloudBackupSource.h"

// The cloud-drive folder's backups ("Documents/Backups/" of the "CloudDriveFolder"), reached
// through the cloud code's CloudFolderController. Its files are local: a download is immediate.
class CloudDriveBackups : public CloudBackupSource {
public:
    static CloudDriveBackups* shared();

    std::optional<QString> backupsFolder() const override;
    void listBackupItems(const QString& folder,
                         std::function<void(const QStringList& items)> done) override;
    void downloadBackup(const QString& folder,
                        std::function<void(const QStringList& items)> done) override;
};
