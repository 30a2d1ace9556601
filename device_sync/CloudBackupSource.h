#pragma once

#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

// The cloud drive's side of the backup list, implemented by the cloud code. Completions may run
// on any thread.
class CloudBackupSource {
public:
    virtual ~CloudBackupSource() = default;

    // The folder that holds the cloud's backups; nothing when no cloud-drive folder is set.
    virtual std::optional<QString> backupsFolder() const = 0;
    // The database bundles ("com.tarsel.cardexo" items) of one backup folder, as the cloud knows
    // them: every path, whether or not it is on the disk yet.
    virtual void listBackupItems(const QString& folder,
                                 std::function<void(const QStringList& items)> done) = 0;
    // Brings every database bundle of the backup folder to the disk; `done` gets the bundles
    // the cloud lists for it, so that the caller can check that each one arrived.
    virtual void downloadBackup(const QString& folder,
                                std::function<void(const QStringList& items)> done) = 0;
};
