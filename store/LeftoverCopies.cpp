/*
 * Turns an entry left under a staged or set-aside name back into its final name, or removes it, by
 * the rule the header states. finalNameOf finds the final name, settle picks rename or removal,
 * and every rename and removal runs inside FaultPoint::step. A staged entry counts as whole only
 * when the journal's pending records hold one whose staging path matches it and CopyProof accepts
 * its files. For the kinds that settledWithItsCopy lists, settling the entry also finishes its
 * record.
 */
#include "LeftoverCopies.h"

#include "CopyProof.h"
#include "FaultPoint.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace {

const QLatin1String kLeftoverStaged("_temp");
const QLatin1String kLeftoverSetAside("_temp2");

bool leftoverOccupied(const QString& path)
{
    const QFileInfo info(path);
    // QFileInfo::exists follows a symlink, so a dangling link reports false; isSymLink makes a
    // name taken by such a link count as occupied too.
    return info.exists() || info.isSymLink();
}

bool removeLeftover(const QString& path)
{
    return FaultPoint::step([&] {
        const QFileInfo info(path);
        // A link to a folder is removed as a link with QFile::remove, so the folder it points at
        // is never emptied.
        if (info.isDir() && !info.isSymLink())
            return QDir(path).removeRecursively();
        return QFile::remove(path);
    });
}

bool renameLeftover(const QString& from, const QString& to)
{
    // The target is checked first, so an entry already under the final name is never replaced by
    // the rename.
    return FaultPoint::step([&] { return !leftoverOccupied(to) && QDir().rename(from, to); });
}

// The record of the copy staged at `path`, when one is left.
std::optional<CopyRecord> leftoverRecordOf(const QString& path, const CopyJournal& journal)
{
    // Both sides are cleaned, so a recorded "a//b_temp" still matches "a/b_temp".
    const QString wanted = QDir::cleanPath(path);
    for (const CopyRecord& record : journal.pending())
        if (!record.staging.isEmpty() && QDir::cleanPath(record.staging) == wanted)
            return record;
    return std::nullopt;
}

bool settledWithItsCopy(CopyKind kind)
{
    return kind == CopyKind::DeviceCopyDown || kind == CopyKind::CloudCopyDown ||
           kind == CopyKind::ComputerBackup || kind == CopyKind::DeviceBackup;
}

} // namespace

namespace LeftoverCopies {

QString finalNameOf(const QString& name)
{
    // For example, "notes_temp2" gives "notes" and "notes_temp" gives "notes", while a bare
    // "_temp" gives empty because nothing would be left.
    for (const QLatin1String suffix : {kLeftoverSetAside, kLeftoverStaged})
        if (name.endsWith(suffix) && name.size() > suffix.size())
            return name.chopped(suffix.size());
    return {};
}

Outcome settle(const QString& folder, const QString& name, const CopyJournal& journal)
{
    const QString original = finalNameOf(name);
    if (original.isEmpty())
        return Outcome::NotLeftover;
    const QDir dir(folder);
    const QString path = dir.filePath(name);
    const QString target = dir.filePath(original);
    if (name.endsWith(kLeftoverSetAside)) {
        if (!leftoverOccupied(target))
            return renameLeftover(path, target) ? Outcome::Renamed : Outcome::Kept;
        return removeLeftover(path) ? Outcome::Removed : Outcome::Kept;
    }
    const std::optional<CopyRecord> record = leftoverRecordOf(path, journal);
    // With no matching record, or files CopyProof does not accept, the staged entry is removed
    // rather than renamed.
    const bool whole = record && CopyProof::isWhole(path, record->files);
    Outcome outcome = Outcome::Kept;
    if (whole && !leftoverOccupied(target))
        outcome = renameLeftover(path, target) ? Outcome::Renamed : Outcome::Kept;
    else
        outcome = removeLeftover(path) ? Outcome::Removed : Outcome::Kept;
    // A copy whose run had nothing else under way is settled with it; the others' records stay
    // for their runs' own recovery of the other side.
    if (record && outcome != Outcome::Kept && settledWithItsCopy(record->kind))
        journal.finish(record->id);
    return outcome;
}

} // namespace LeftoverCopies
