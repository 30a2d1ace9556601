#pragma once

#include <QString>
#include <QVariantMap>

// Where a backup list's backups are.
enum class BackupLocation {
    ThisComputer = 0, // Backups/Mac
    Device = 1,       // Backups/iPhone: the device's backups, kept on this computer
    CloudFolder = 4,  // the cloud drive's backups folder
};

// What backing up gave: 0 failed, 1 stopped, 2 failed with a message, 3 succeeded.
enum class BackupResult { Failed = 0, Stopped = 1, FailedWithMessage = 2, Succeeded = 3 };

// One row of a backup list.
struct BackupListEntry {
    QString path; // the backup folder
    QString name; // the folder's name: the backup's time in whole seconds since 1970
    BackupLocation location = BackupLocation::ThisComputer;
    bool hasTemplates = false; // a "templates" folder with at least one visible entry

    // {"u", "n", "t", "ht"}
    QVariantMap toMap() const;

    bool operator==(const BackupListEntry& other) const = default;
};
