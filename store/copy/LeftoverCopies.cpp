#include "LeftoverCopies.h"

#include "CopyProof.h"
#include "CopySide.h"
#include "FaultPoint.h"
#include "FileFailure.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace {

const QLatin1String kLeftoverStaged("_temp");
const QLatin1String kLeftoverSetAside("_temp2");

using LocalSteps::present;

// The record of the copy staged at `path`, when one is left.
std::optional<CopyRecord> leftoverRecordOf(const QString& path, const CopyJournal& journal)
{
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

namespace {

bool databaseIsSoundIn(const QString& bundle)
{
    return CopyProof::databaseIsSound(CopySide::join(bundle, QStringLiteral("database.db")));
}

// A copy no record describes: its database is there and every database it holds is sound.
bool bundleIsSound(const QString& bundle)
{
    return present(CopySide::join(bundle, QStringLiteral("database.db"))) &&
           CopyProof::isSound(bundle);
}

// A staged bundle no record explains, in a folder of databases.
Outcome settleUnrecorded(const QString& path, const QString& target, const QString& rescueParent,
                         QString* keptAt)
{
    const QString database = CopySide::join(path, QStringLiteral("database.db"));
    // Nothing of a database: a copy that never got far.
    if (!present(database))
        return LocalSteps::remove(path) ? Outcome::Removed : Outcome::Kept;
    const bool sound = databaseIsSoundIn(path);
    if (present(target)) {
        if (databaseIsSoundIn(target))
            return LocalSteps::remove(path) ? Outcome::Removed : Outcome::Kept;
    } else if (sound) {
        return LocalSteps::rename(path, target) ? Outcome::Renamed : Outcome::Kept;
    }
    const QString at = keepAside(path, rescueParent, QFileInfo(target).fileName());
    if (at.isEmpty())
        return Outcome::Kept;
    qWarning("A copy of %s no record explains is kept in %s", qPrintable(target), qPrintable(at));
    if (keptAt)
        *keptAt = at;
    return Outcome::KeptAside;
}

} // namespace

QString finalNameOf(const QString& name)
{
    for (const QLatin1String suffix : {kLeftoverSetAside, kLeftoverStaged})
        if (name.endsWith(suffix) && name.size() > suffix.size())
            return name.chopped(suffix.size());
    return {};
}

QString keepAside(const QString& path, const QString& parent, const QString& name)
{
    if (!FileFailure::makeFolders(parent))
        return {};
    qint64 seconds = QDateTime::currentSecsSinceEpoch();
    QString dated;
    for (int attempt = 0; attempt < 100 && dated.isEmpty(); ++attempt, ++seconds)
        if (const QString folder = QDir(parent).filePath(QString::number(seconds));
            !present(folder))
            dated = folder;
    if (dated.isEmpty())
        return {};
    if (name.isEmpty())
        return LocalSteps::rename(path, dated) ? dated : QString();
    const QString to = CopySide::join(dated, name);
    return LocalSteps::makeFolder(dated) && LocalSteps::rename(path, to) ? to : QString();
}

Outcome settle(const QString& folder, const QString& name, const CopyJournal& journal,
               const QString& rescueParent, QString* keptAt)
{
    const QString original = finalNameOf(name);
    if (original.isEmpty())
        return Outcome::NotLeftover;
    const QDir dir(folder);
    const QString path = dir.filePath(name);
    const QString target = dir.filePath(original);
    if (name.endsWith(kLeftoverSetAside)) {
        if (!present(target))
            return LocalSteps::rename(path, target) ? Outcome::Renamed : Outcome::Kept;
        return LocalSteps::remove(path) ? Outcome::Removed : Outcome::Kept;
    }
    const std::optional<CopyRecord> record = leftoverRecordOf(path, journal);
    if (!record && !rescueParent.isEmpty())
        return settleUnrecorded(path, target, rescueParent, keptAt);
    const bool whole = record && CopyProof::isWhole(path, record->files);
    Outcome outcome = Outcome::Kept;
    if (whole && !present(target))
        outcome = LocalSteps::rename(path, target) ? Outcome::Renamed : Outcome::Kept;
    else
        outcome = LocalSteps::remove(path) ? Outcome::Removed : Outcome::Kept;
    // A copy whose run had nothing else under way is settled with it; the others' records stay
    // for their runs' own recovery of the other side.
    if (record && outcome != Outcome::Kept && settledWithItsCopy(record->kind))
        journal.finish(record->id);
    return outcome;
}

void settleShared(const QString& folder)
{
    const QDir dir(folder);
    QStringList finals;
    for (const QString& name :
         dir.entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot))
        if (const QString original = finalNameOf(name);
            !original.isEmpty() && !finals.contains(original))
            finals << original;
    for (const QString& original : std::as_const(finals)) {
        const QString target = dir.filePath(original);
        const QString staged = target + kLeftoverStaged;
        const QString aside = target + kLeftoverSetAside;
        // A staged copy alone may still be arriving: only a swap cut off is settled here.
        if (!present(aside))
            continue;
        if (!present(target)) {
            // The newer copy first, when it is whole; else the one set aside, when it is.
            if (bundleIsSound(staged)) {
                if (LocalSteps::rename(staged, target))
                    LocalSteps::remove(aside);
            } else if (bundleIsSound(aside)) {
                LocalSteps::rename(aside, target);
            }
            continue;
        }
        // Beside a sound copy under the name, the one set aside is the other computer's to
        // remove.
        if (!bundleIsSound(target) && bundleIsSound(aside) && !present(staged)) {
            // The copy under the name is not whole (or not all there yet): the one set aside is
            // the last whole copy and takes the name back; the other waits as a copy under way.
            if (LocalSteps::rename(target, staged))
                LocalSteps::rename(aside, target);
        }
    }
}

} // namespace LeftoverCopies
