#include "BackupFolders.h"

#include "BundleTransfer.h"
#include "CopyJournal.h"
#include "CopySide.h"
#include "FaultPoint.h"
#include "FileCopy.h"
#include "FolderPaths.h"
#include "LeftoverCopies.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <algorithm>

#include <fcntl.h>
#include <stdio.h> // renameat2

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

// A rename between two folders is on disk once both folders' entries are.
bool syncParents(const QString& first, const QString& second)
{
    const QString a = QFileInfo(first).absolutePath();
    const QString b = QFileInfo(second).absolutePath();
    return FileCopy::syncFolder(a) && (a == b || FileCopy::syncFolder(b));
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

bool BackupFolders::replaceFolder(const QString& live, const QString& staging, QString* error)
{
    const QString aside = live + QStringLiteral(".replaced");
    QDir(aside).removeRecursively();
    const bool hadLive = QFileInfo::exists(live);
    if (hadLive && !QDir().rename(live, aside)) {
        if (error)
            *error = QStringLiteral("cannot move %1 aside").arg(live);
        return false;
    }
    // The copies are made durable once here, not file by file. The staging folder may lie on
    // another file system: then it is copied over.
    FileCopy::makeDurable(staging);
    const bool renamed = QDir().rename(staging, live);
    if (!renamed && !(copyTree(staging, live) && FileCopy::makeDurable(live))) {
        QDir(live).removeRecursively();
        if (hadLive)
            QDir().rename(aside, live);
        if (error)
            *error = QStringLiteral("cannot move %1 to %2").arg(staging, live);
        return false;
    }
    // The old copy goes only once its replacement stands under the name on disk.
    if (hadLive && (!renamed || syncParents(live, staging)))
        QDir(aside).removeRecursively();
    return true;
}

bool BackupFolders::swapInFolder(const QString& live, const QString& replacement)
{
    if (!QFileInfo(live).isDir() || !QFileInfo(replacement).isDir())
        return false;
    const QByteArray from = QFile::encodeName(replacement);
    const QByteArray to = QFile::encodeName(live);
    // The exchange and the removal of the old copy are steps a test may cut the run after.
    if (!FaultPoint::allows())
        return false;
    if (::renameat2(AT_FDCWD, from.constData(), AT_FDCWD, to.constData(), RENAME_EXCHANGE) == 0) {
        FaultPoint::done();
        // The old copy, now under the other name, goes only once the exchange is on disk: a
        // file system may otherwise write the removal first.
        if (syncParents(live, replacement))
            FaultPoint::step([&] { return QDir(replacement).removeRecursively(); });
        return true;
    }
    return replaceFolder(live, replacement, nullptr);
}
