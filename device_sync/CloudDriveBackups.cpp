/*
 * Answers the backup list's cloud questions through CloudFolderController. An empty backupsPath
 * means no folder. Listing and download both report the bundle paths that listFolder gives:
 * listing at once, download from the controller's completion.
 */
#include "CloudDriveBackups.h"

#include "CloudFolderController.h"
#include "ContentType.h"

namespace {

QStringList bundlesOf(const QString& folder)
{
    QStringList paths;
    // The result is only what the callback has added by the time listFolder returns.
    CloudFolderController::instance().listFolder(folder, {ContentType::kBundleType},
                                                 [&paths](const QList<CloudItem>& items) {
                                                     for (const CloudItem& item : items)
                                                         paths << item.path;
                                                 });
    return paths;
}

} // namespace

CloudDriveBackups* CloudDriveBackups::shared()
{
    static CloudDriveBackups backups;
    return &backups;
}

std::optional<QString> CloudDriveBackups::backupsFolder() const
{
    const QString folder = CloudFolderController::instance().backupsPath();
    if (folder.isEmpty())
        return std::nullopt;
    return folder;
}

void CloudDriveBackups::listBackupItems(const QString& folder,
                                        std::function<void(const QStringList& items)> done)
{
    done(bundlesOf(folder));
}

void CloudDriveBackups::downloadBackup(const QString& folder,
                                       std::function<void(const QStringList& items)> done)
{
    // folder and done are copied into the completion, which lists the folder again once the
    // download has finished.
    CloudFolderController::instance().downloadFolder(folder, {ContentType::kBundleType},
                                                     [folder, done] { done(bundlesOf(folder)); });
}
