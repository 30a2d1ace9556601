/*
 * Makes private temporary folders, removes them with their journal records, places single files
 * into program folders, and clears leftovers at start. makeNamed writes a TemporaryCopy record
 * before the folder exists, when journalled() allows it, and keeps the record ID in madeIds under
 * madeMutex so that remove() can finish that record. placeFile writes into a hidden folder beside
 * its target, renames the file out, then removes the folder. At start, removeLeftovers deletes the
 * folders of pending records that carry the prefix, and clearStagingFolder deletes entries that no
 * pending record names.
 */
#include "TemporaryCopies.h"

#include "CopySide.h"
#include "FaultPoint.h"
#include "FileFailure.h"

#include <QDir>
#include <QFileInfo>
#include <QHash>
#include <QMutex>
#include <QUuid>

#include <algorithm>

#include <cerrno>
#include <sys/stat.h>

namespace {

const QString kPrefix = QStringLiteral("cardexo-");
const QString kHiddenPrefix = QLatin1Char('.') + kPrefix;

// The records of the copies made by this process, by folder.
QMutex madeMutex;
// Maps a folder path to its record ID, only for folders made while journalled; remove() takes the
// entry out, so a second remove of the same folder finds no ID and touches no record.
QHash<QString, QString> madeIds;

// Only a folder this program names is ever removed from a record: a record is a file anyone with
// the account can edit.
bool isOurs(const QString& folder)
{
    // A record's path counts only when it is absolute, already in clean form (no ".." and no
    // doubled separator), and its last name begins with the prefix or its hidden form.
    const QFileInfo info(folder);
    return info.isAbsolute() && QDir::cleanPath(folder) == folder &&
           (info.fileName().startsWith(kPrefix) || info.fileName().startsWith(kHiddenPrefix));
}

bool journalled(const CopyJournal& journal)
{
    // True when the folder containing the journal's folder is a directory; otherwise no record is
    // written and there is nothing to recover.
    return QFileInfo(QFileInfo(journal.folder()).path()).isDir();
}

QString makeNamed(const QString& prefix, const QString& name, const CopyJournal& journal,
                  const QString& parent)
{
    const QString in = parent.isEmpty() ? QDir::tempPath() : QDir::cleanPath(parent);
    const QString folder = QDir(in).filePath(prefix + name + QLatin1Char('-') +
                                             QUuid::createUuid().toString(QUuid::Id128).left(12));
    CopyRecord record;
    record.kind = CopyKind::TemporaryCopy;
    record.name = name;
    record.staging = folder;
    const bool recorded = journalled(journal);
    // The record comes before the folder, so any folder made here already has a record the
    // recovery can find.
    if (recorded && !journal.begin(record))
        return {};
    // A new name of our own, private: a folder another account made there first is never used.
    const bool made = FaultPoint::step([&] {
        // mkdir fails when the name exists, so a folder made there by someone else is never taken
        // over; mode 0700 keeps it to this account, and errno is noted against the parent.
        if (::mkdir(QFile::encodeName(folder).constData(), 0700) != 0) {
            FileFailure::record(in, errno);
            return false;
        }
        FaultPoint::note(FaultPoint::Event::MadeFolder, folder);
        return true;
    });
    if (!made) {
        if (recorded && !journal.finish(record.id))
            journal.release(record.id);
        return {};
    }
    if (recorded) {
        const QMutexLocker lock(&madeMutex);
        madeIds.insert(folder, record.id);
    }
    return folder;
}

} // namespace

namespace TemporaryCopies {

QString make(const QString& name, const CopyJournal& journal, const QString& parent)
{
    return makeNamed(kPrefix, name, journal, parent);
}

QString makeHidden(const QString& name, const QString& parent, const CopyJournal& journal)
{
    return makeNamed(kHiddenPrefix, name, journal, QFileInfo(parent).absoluteFilePath());
}

FilePlaced placeFile(const QString& from, const QString& to, const CopyJournal& journal,
                     FileCopy::Modes modes, const std::function<bool(const QString&)>& accept)
{
    const QFileInfo target(to);
    if (!QFileInfo(from).isFile() || LocalSteps::present(to) || !target.dir().exists())
        return FilePlaced::Failed;
    // The staging folder sits inside the target's own folder, so the final rename moves the file
    // within that folder.
    const QString staging = makeHidden(QStringLiteral("file"), target.path(), journal);
    if (staging.isEmpty())
        return FilePlaced::Failed;
    const QString staged = CopySide::join(staging, target.fileName());
    FilePlaced placed = FilePlaced::Failed;
    if (LocalSteps::writeFile(from, staged, modes)) {
        if (accept && !accept(staged))
            placed = FilePlaced::Refused;
        else if (LocalSteps::rename(staged, to))
            placed = FilePlaced::Placed;
    }
    // Runs in every outcome, so a refused or unrenamed staged file goes with its folder.
    remove(staging, journal);
    return placed;
}

bool remove(const QString& folder, const CopyJournal& journal)
{
    if (folder.isEmpty())
        return true;
    QString id;
    {
        const QMutexLocker lock(&madeMutex);
        id = madeIds.take(folder);
    }
    if (!LocalSteps::remove(folder)) {
        if (!id.isEmpty())
            journal.release(id); // the next start removes it
        return false;
    }
    if (!id.isEmpty() && !journal.finish(id))
        journal.release(id);
    return true;
}

void removeLeftovers(const CopyJournal& journal)
{
    for (const CopyRecord& record : journal.pending(CopyKind::TemporaryCopy)) {
        // A path that fails isOurs is left on disk and its record is finished, so it is not
        // reported again.
        if (!isOurs(record.staging)) {
            qWarning("A temporary copy's record names %s: left there", qPrintable(record.staging));
            journal.finish(record.id);
            continue;
        }
        // The record is finished only once the folder is gone; otherwise it stays for the next
        // start.
        if (LocalSteps::remove(record.staging))
            journal.finish(record.id);
    }
}

void clearStagingFolder(const QString& folder, const CopyJournal& journal)
{
    QStringList named;
    for (const CopyRecord& record : journal.pending())
        for (const QString& path : {record.to, record.staging, record.aside})
            if (!path.isEmpty())
                named << QDir::cleanPath(path);
    const QDir dir(folder);
    for (const QString& name :
         dir.entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot)) {
        const QString path = QDir::cleanPath(dir.filePath(name));
        // An entry stays when a record names it or something inside it: "/s/a" is kept for a
        // record naming "/s/a/b", and the added slash stops "/s/ab" from counting.
        const bool holdsNamed = std::any_of(named.cbegin(), named.cend(), [&](const QString& p) {
            return p == path || p.startsWith(path + QLatin1Char('/'));
        });
        if (!holdsNamed)
            LocalSteps::remove(path);
    }
}

} // namespace TemporaryCopies
