#include "BackupFolders.h"

#include "BundleTransfer.h"
#include "CopyJournal.h"
#include "CopySide.h"
#include "FileCopy.h"
#include "FolderPaths.h"
#include "LeftoverCopies.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <algorithm>

namespace {

void removeEntry(const QFileInfo& entry)
{
    if (entry.isDir() && !entry.isSymLink())
        QDir(entry.filePath()).removeRecursively();
    else
        QFile::remove(entry.filePath());
}

// Backups of this computer a run left recorded are finished or undone from their records
// first: a proven copy takes its name, anything else of it goes.
void settleRecordedBackups(const CopyJournal& journal)
{
    LocalCopySide side(CopyProof::Whole::Sizes);
    BundleTransfer::settleAll(journal, {CopyKind::ComputerBackup},
                              [&side](const CopyRecord&) { return &side; });
}

// A backup cut short: the one rule of leftover copies, and any other name holding "_temp" goes
// as before.
LeftoverCopies::Outcome settleLeftover(const QFileInfo& entry, const CopyJournal& journal)
{
    const QString name = entry.fileName();
    if (!name.contains(QLatin1String("_temp")))
        return LeftoverCopies::Outcome::NotLeftover;
    const LeftoverCopies::Outcome outcome = LeftoverCopies::settle(entry.path(), name, journal);
    if (outcome != LeftoverCopies::Outcome::NotLeftover)
        return outcome;
    removeEntry(entry);
    return LeftoverCopies::Outcome::Removed;
}

} // namespace

bool BackupFolders::copyTree(const QString& source, const QString& target,
                             const std::function<bool()>& stopped)
{
    return FileCopy::copyTree(source, target, stopped);
}

void BackupFolders::cleanBackupFolder()
{
    const CopyJournal journal;
    settleRecordedBackups(journal);
    for (const QString& folder :
         {FolderPaths::thisComputerBackupsPath(), FolderPaths::deviceBackupsPath()}) {
        const QFileInfoList entries =
            QDir(folder).entryInfoList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden);
        for (const QFileInfo& entry : entries)
            settleLeftover(entry, journal);
    }
}

bool BackupFolders::backupHasTemplates(const QString& backupFolder)
{
    return !QDir(backupFolder + QStringLiteral("/templates"))
                .entryList(QDir::AllEntries | QDir::NoDotAndDotDot)
                .isEmpty();
}

QStringList BackupFolders::backupItems(const QString& backupFolder)
{
    QStringList items;
    for (const QFileInfo& entry :
         QDir(backupFolder).entryInfoList(QDir::AllEntries | QDir::NoDotAndDotDot, QDir::Name))
        items << entry.filePath();
    return items;
}

QList<BackupListEntry> BackupFolders::listBackups(const QString& folder, BackupLocation location)
{
    QList<BackupListEntry> list;
    const CopyJournal journal;
    if (location == BackupLocation::ThisComputer)
        settleRecordedBackups(journal);
    QFileInfoList entries = QDir(folder).entryInfoList(QDir::AllEntries | QDir::NoDotAndDotDot);
    for (QFileInfo& entry : entries) {
        if (entry.fileName().contains(QLatin1String("_temp"))) {
            // A backup proven whole against its record takes its name and is listed.
            if (settleLeftover(entry, journal) != LeftoverCopies::Outcome::Renamed)
                continue;
            entry = QFileInfo(QDir(folder).filePath(LeftoverCopies::finalNameOf(entry.fileName())));
        }
        const QString name = entry.fileName();
        if (name.toLongLong() <= 0)
            continue;
        list.append({entry.filePath(), name, location, backupHasTemplates(entry.filePath())});
    }
    // Text order, as the names are compared: equal lengths for all backups of our time.
    std::sort(list.begin(), list.end(),
              [](const BackupListEntry& a, const BackupListEntry& b) { return a.name < b.name; });
    return list;
}
