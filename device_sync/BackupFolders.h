#pragma once

#include "BackupListEntry.h"

#include <QList>
#include <QString>

#include <functional>

// The file work of backups and restores on this computer, without the network.
class BackupFolders {
public:
    // Copies `source` (a folder or a file) to `target`, which must not exist, file by file;
    // links are not followed. `stopped` is asked between files: a stop ends the copy, false.
    static bool copyTree(const QString& source, const QString& target,
                         const std::function<bool()>& stopped = {});
    // Removes every entry of Backups/Mac and Backups/iPhone whose name holds "_temp".
    static void cleanBackupFolder();
    // The backups of `folder`, oldest first: leftover "_temp" folders are removed, names that are
    // no positive number left out.
    static QList<BackupListEntry> listBackups(const QString& folder, BackupLocation location);
    // The backup holds a "templates" folder with at least one visible entry.
    static bool backupHasTemplates(const QString& backupFolder);
    // The visible entries of a backup folder (its bundles and "templates"), sorted.
    static QStringList backupItems(const QString& backupFolder);
};
