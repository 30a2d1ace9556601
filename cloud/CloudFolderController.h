#pragma once

#include <QDateTime>
#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

class CopyJournal;

// One item of a cloud-drive folder listing.
struct CloudItem {
    QString path;
    QString name;
    QString typeIdentifier;
    QDateTime modified;
};

// The program's way to the cloud drive: a folder on disk chosen in the settings
// ("CloudDriveFolder"), typically one that a sync client keeps. "Documents/Backups/" holds one
// folder per backup, "Documents/Sync/" the sync folder. Copies are written under a temporary
// name and renamed into place; listings are folder scans; files are local, so a download is
// immediate. Widget-free.
class CloudFolderController : public QObject {
    Q_OBJECT
public:
    enum AccountStatus { CouldNotDetermine = 0, Available = 1, Restricted = 2, NoAccount = 3 };

    static CloudFolderController& instance();

    AccountStatus accountStatus() const { return status_; }
    bool cloudFolderAvailable() const { return status_ == Available; }
    // The container folder; empty when none is set or it does not exist.
    QString containerPath() const;
    // ".../Documents/Backups/" and ".../Documents/Sync/"; empty without a container.
    QString backupsPath() const;
    QString syncPath() const;

    // Copies each file or folder whose type is `typeId` (every one when empty) into `folder`,
    // replacing an item of the same name only once its copy is complete. False when any copy
    // failed; `error` then holds the first failure.
    bool copyFiles(const QStringList& files, const QString& typeId, const QString& folder,
                   QString* error);
    // Copies one file or folder into `folder` under `name` (a plain name, no "/"), in the same
    // way: a copy that fails leaves the item of that name as it was.
    bool copyItem(const QString& file, const QString& folder, const QString& name, QString* error);
    // Gives an item its name back when a replacement in `folder` was cut off between setting
    // the old copy aside ("_temp2") and moving the new one ("_temp") in, by the one rule of
    // leftover copies (LeftoverCopies::settleShared): only a copy proven sound is named.
    void recoverInterruptedCopies(const QString& folder);
    // The backup itself, for a worker: a folder named by the Unix time holding the bundles and,
    // when `templates` is given, "templates/" with them. Answers the error text, empty on
    // success; a failed backup leaves no folder behind.
    QString runBackup(const QStringList& files, const std::optional<QStringList>& templates);
    // The same, its copy recorded in `journal`.
    QString runBackup(const QStringList& files, const std::optional<QStringList>& templates,
                      const CopyJournal& journal);

    // The items of `folder` whose type is one of `types` (all when empty), by name.
    QList<CloudItem> contentsOfFolder(const QString& folder, const QStringList& types = {}) const;
    // The listing handed to `completion`, exactly once, on the calling thread.
    void listFolder(const QString& folder, const QStringList& types,
                    const std::function<void(const QList<CloudItem>&)>& completion);
    // Files on a local drive are always downloaded: `completion` runs at once, exactly once.
    void downloadFolder(const QString& folder, const QStringList& types,
                        const std::function<void()>& completion);

signals:
    // The account status changed (the folder setting changed).
    void accountChanged();

private:
    CloudFolderController();
    void updateAccountStatus();

    AccountStatus status_ = CouldNotDetermine;
};
