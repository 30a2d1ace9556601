#include "BundleTransfer.h"

#include "FaultPoint.h"
#include "OpenBundles.h"
#include "WorkPools.h"

#include <QFileInfo>
#include <QSet>
#include <QStringList>

#include <algorithm>

namespace {

const QString kDatabaseFile = QStringLiteral("database.db");
const QString kCommitted = QStringLiteral("committed");
// The new copy stood proven in place: only what was set aside is left to remove.
const QString kPlaced = QStringLiteral("placed");

QString lastName(const QString& path)
{
    QString trimmed = path;
    while (trimmed.endsWith(QLatin1Char('/')))
        trimmed.chop(1);
    return trimmed.mid(trimmed.lastIndexOf(QLatin1Char('/')) + 1);
}

// A bundle a window has open has one writer, its document: no copy is put in its place, nor
// written into it.
bool heldByAWindow(const CopyRecord& record, const CopySide& side)
{
    if (!side.isLocal())
        return false;
    for (const QString* path : {&record.to, &record.staging, &record.aside})
        if (!path->isEmpty() && OpenBundles::touches(*path)) {
            qWarning("%s is open in a window: not copied", qPrintable(record.to));
            return true;
        }
    return false;
}

// One file copied on its own, not a folder: its record names it alone, by its own name.
bool isSingleFile(const CopyRecord& record)
{
    return record.files.size() == 1 && record.files.first().path == lastName(record.from);
}

} // namespace

BundleTransfer::BundleTransfer(const CopyJournal& journal, CopySide& source, CopySide& target)
    : journal_(journal), source_(source), target_(target)
{
}

CopyStep BundleTransfer::copyFiles(const CopyRecord& record, const QString& into)
{
    if (isSingleFile(record)) {
        if (progress_)
            progress_(record.files.first().path, 0, 1);
        return target_.isLocal() ? source_.get(record.from, into) : target_.put(record.from, into);
    }
    // Pictures first, the database last: a copy that holds its database has everything else.
    QList<CopyFile> files = record.files;
    std::stable_sort(files.begin(), files.end(), [](const CopyFile& a, const CopyFile& b) {
        return !a.path.endsWith(QStringLiteral(".db")) && b.path.endsWith(QStringLiteral(".db"));
    });
    QSet<QString> folders;
    for (const CopyFile& file : files) {
        // A bundle has its pictures folder even when it holds no picture.
        if (file.path == kDatabaseFile)
            folders.insert(QStringLiteral("images"));
        else if (file.path.endsWith(QLatin1Char('/') + kDatabaseFile))
            folders.insert(file.path.chopped(kDatabaseFile.size()) + QStringLiteral("images"));
    }
    for (const CopyFile& file : files)
        for (qsizetype slash = file.path.indexOf(QLatin1Char('/')); slash > 0;
             slash = file.path.indexOf(QLatin1Char('/'), slash + 1))
            folders.insert(file.path.left(slash));
    QStringList ordered(folders.begin(), folders.end());
    std::sort(ordered.begin(), ordered.end()); // parents before their children
    for (const QString& folder : std::as_const(ordered)) {
        const CopyStep s = target_.makeFolder(CopySide::join(into, folder));
        if (s != CopyStep::Done)
            return s;
    }
    int done = 0;
    for (const CopyFile& file : std::as_const(files)) {
        if (stopped_ && stopped_())
            return CopyStep::Stopped;
        if (progress_)
            progress_(file.path, done, int(files.size()));
        const QString from = CopySide::join(record.from, file.path);
        const QString to = CopySide::join(into, file.path);
        const CopyStep s = target_.isLocal() ? source_.get(from, to) : target_.put(from, to);
        if (s != CopyStep::Done)
            return s;
        ++done;
    }
    return CopyStep::Done;
}

bool BundleTransfer::prepare(CopyRecord& record)
{
    if ((!source_.isLocal() && !target_.isLocal()) || record.to.isEmpty() ||
        (record.staging.isEmpty() && record.aside.isEmpty()) || heldByAWindow(record, target_))
        return false;
    if (record.files.isEmpty()) {
        bool exists = false;
        if (!step(source_.files(record.from, record.files, exists)))
            return false;
    }
    return !record.files.isEmpty() && journal_.begin(record, recordOnDisk_);
}

bool BundleTransfer::recordOnDisk() const
{
    return recordOnDisk_.valid() && recordOnDisk_.get().carried();
}

bool BundleTransfer::writeStaging(const CopyRecord& record)
{
    // Whatever stands under the staging name has no open record: it is no copy to keep. The
    // copy is begun only once its record is on the disk: a power cut may keep the staging name
    // and lose a record still in memory, and a copy no record explains is never removed from a
    // folder of databases unless it is proven to be no database.
    return recordOnDisk() && step(target_.remove(record.staging)) &&
           (isSingleFile(record) || step(target_.makeFolder(record.staging))) &&
           step(copyFiles(record, record.staging)) && proveStaging(record, Staged::Unflushed);
}

bool BundleTransfer::proveStaging(const CopyRecord& record, Staged staged)
{
    bool whole = false;
    const auto prove = [this, &record, &whole] {
        return target_.isWhole(record.staging, record.files, whole);
    };
    if (!target_.isLocal()) {
        return (staged == Staged::Durable || step(target_.flush(record.staging))) &&
               step(prove()) && whole;
    }
    // The proof only reads what the system holds, while the flush only writes that to the
    // disk: the two run at once, and nothing is renamed before both are done.
    Background::Beside proof(prove);
    const bool flushed = staged == Staged::Durable || step(target_.flush(record.staging));
    const bool proven = step(proof.take()) && whole;
    return flushed && proven;
}

CopyStep BundleTransfer::copy(CopyRecord& record)
{
    if (!prepare(record))
        return userStop_ ? CopyStep::Stopped : CopyStep::Failed;
    const QString& to = record.to;
    bool placed = false;
    if (!record.staging.isEmpty()) {
        // Proven under its staging name: a rename changes nothing of what it holds.
        return end(record, writeStaging(record) && moveIntoPlace(record), true);
    } else {
        bool toExists = false;
        placed = recordOnDisk() && step(target_.remove(record.aside)) &&
                 step(target_.exists(to, toExists)) &&
                 (!toExists || step(target_.rename(to, record.aside))) &&
                 (isSingleFile(record) || step(target_.makeFolder(to))) &&
                 step(copyFiles(record, to)) && step(target_.flush(to));
    }
    return end(record, placed, false);
}

CopyStep BundleTransfer::stage(CopyRecord& record)
{
    if (record.staging.isEmpty() || !prepare(record))
        return userStop_ ? CopyStep::Stopped : CopyStep::Failed;
    if (writeStaging(record))
        return CopyStep::Done;
    return end(record, false, false);
}

CopyStep BundleTransfer::placeStaged(CopyRecord& record, Staged staged)
{
    if (record.to.isEmpty() || record.staging.isEmpty() || heldByAWindow(record, target_))
        return CopyStep::Failed;
    if (record.files.isEmpty()) {
        // A proof needs the files it was made against.
        bool exists = false;
        if (staged == Staged::Proven || !step(target_.files(record.staging, record.files, exists)))
            return CopyStep::Failed;
    }
    RecordOnDisk onDisk;
    if (record.files.isEmpty() || !journal_.begin(record, onDisk))
        return CopyStep::Failed;
    // The record reaches the disk on the journal's thread while the copy is proven; nothing is
    // set aside or renamed before it is there.
    const bool proven = staged == Staged::Proven || proveStaging(record, staged);
    if (!onDisk.get().carried()) {
        // Nothing was set aside or renamed: without its record on the disk, nothing may be.
        journal_.finish(record.id);
        return CopyStep::Failed;
    }
    return end(record, proven && moveIntoPlace(record), true);
}

CopyStep BundleTransfer::unstage(const CopyRecord& record)
{
    // Nothing stands aside for it and nothing was renamed: whatever is at `to` stays.
    const bool removed =
        !record.staging.isEmpty() && !FaultPoint::tripped() && step(target_.remove(record.staging));
    if (removed)
        journal_.finish(record.id);
    else
        journal_.release(record.id);
    return removed ? CopyStep::Done : CopyStep::Failed;
}

bool BundleTransfer::step(CopyStep s)
{
    if (s == CopyStep::Stopped && stopped_ && stopped_())
        userStop_ = true;
    return s == CopyStep::Done;
}

bool BundleTransfer::moveIntoPlace(const CopyRecord& record)
{
    bool toExists = false;
    if (!step(target_.exists(record.to, toExists)))
        return false;
    // Where the side can, the new copy and the old trade places in one step: no moment without
    // a copy under the name. The old one then waits under the set-aside name until the new one
    // stands proven.
    if (toExists && !record.aside.isEmpty() && !FaultPoint::tripped() &&
        target_.exchange(record.staging, record.to) == CopyStep::Done)
        return step(target_.remove(record.aside)) &&
               step(target_.rename(record.staging, record.aside));
    return (!toExists || !record.aside.isEmpty()) &&
           (!toExists || (step(target_.remove(record.aside)) &&
                          step(target_.rename(record.to, record.aside)))) &&
           step(target_.rename(record.staging, record.to));
}

CopyStep BundleTransfer::end(const CopyRecord& record, bool placed, bool proven)
{
    bool whole = proven;
    if (placed && (proven || step(target_.isWhole(record.to, record.files, whole))) && whole) {
        // The record stays open until what was set aside is gone, and says the new copy is in
        // place: the person may change it before then, and a start after a cut must remove
        // only the copy it replaced, never take the changed one for a half copy.
        if (dropAsideLater_ && !record.aside.isEmpty()) {
            CopyRecord placed = record;
            placed.stage = kPlaced;
            if (journal_.update(placed))
                return CopyStep::Done;
        }
        if (record.aside.isEmpty() || step(target_.remove(record.aside))) {
            journal_.finish(record.id);
            return CopyStep::Done;
        }
    }
    // Cut short: the copy that stood goes back under its name, unless a side is gone. A copy
    // that never got to its place is not trusted, even where its sizes look right: the side
    // said it failed.
    CopyStep settled = CopyStep::Stopped;
    if (!FaultPoint::tripped())
        settled = placed ? settle(record, target_) : rollBack(record, target_);
    if (settled == CopyStep::Done)
        journal_.finish(record.id);
    else
        journal_.release(record.id);
    const bool stopped = userStop_;
    userStop_ = false;
    return stopped ? CopyStep::Stopped : CopyStep::Failed;
}

CopyStep BundleTransfer::settle(const CopyRecord& record, CopySide& side)
{
    // Left for a later run: the window's document is the bundle's one writer.
    if (heldByAWindow(record, side))
        return CopyStep::Failed;
    CopyStep s = CopyStep::Done;
    if (record.stage == kPlaced) {
        if (!record.aside.isEmpty() && (s = side.remove(record.aside)) != CopyStep::Done)
            return s;
        return record.staging.isEmpty() ? CopyStep::Done : side.remove(record.staging);
    }
    bool whole = false;
    s = side.isWhole(record.to, record.files, whole);
    if (s != CopyStep::Done)
        return s;
    if (whole) {
        if (!record.aside.isEmpty() && (s = side.remove(record.aside)) != CopyStep::Done)
            return s;
        return record.staging.isEmpty() ? CopyStep::Done : side.remove(record.staging);
    }
    bool asideThere = false;
    if (!record.aside.isEmpty() && (s = side.exists(record.aside, asideThere)) != CopyStep::Done)
        return s;
    if (asideThere) {
        // The new copy never stood whole: the one set aside is the database.
        if ((s = side.remove(record.to)) != CopyStep::Done ||
            (s = side.rename(record.aside, record.to)) != CopyStep::Done)
            return s;
        return record.staging.isEmpty() ? CopyStep::Done : side.remove(record.staging);
    }
    bool stagingThere = false;
    if (record.staging.isEmpty() ||
        (s = side.exists(record.staging, stagingThere)) != CopyStep::Done || !stagingThere)
        return s;
    bool stagingWhole = false;
    bool toThere = false;
    if ((s = side.isWhole(record.staging, record.files, stagingWhole)) != CopyStep::Done ||
        (s = side.exists(record.to, toThere)) != CopyStep::Done)
        return s;
    if (stagingWhole && toThere && record.stage == kCommitted) {
        // The run had decided to replace what stands at `to`: it goes on to the end.
        if ((s = side.remove(record.to)) != CopyStep::Done)
            return s;
        toThere = false;
    }
    if (stagingWhole && !toThere)
        return side.rename(record.staging, record.to);
    return side.remove(record.staging);
}

CopyStep BundleTransfer::dropAside(const CopyJournal& journal, const CopyRecord& record,
                                   CopySide& side)
{
    const CopyStep s = record.aside.isEmpty() ? CopyStep::Done : side.remove(record.aside);
    if (s == CopyStep::Done)
        journal.finish(record.id);
    else
        journal.release(record.id);
    return s;
}

CopyStep BundleTransfer::rollBack(const CopyRecord& record, CopySide& side)
{
    bool asideThere = false;
    CopyStep s = CopyStep::Done;
    if (!record.aside.isEmpty() && (s = side.exists(record.aside, asideThere)) != CopyStep::Done)
        return s;
    if (asideThere && ((s = side.remove(record.to)) != CopyStep::Done ||
                       (s = side.rename(record.aside, record.to)) != CopyStep::Done))
        return s;
    return record.staging.isEmpty() ? CopyStep::Done : side.remove(record.staging);
}

CopyStep BundleTransfer::settleAll(const CopyJournal& journal, const QList<CopyKind>& kinds,
                                   const std::function<CopySide*(const CopyRecord&)>& sideFor)
{
    for (const CopyRecord& record : journal.pending()) {
        if (!kinds.contains(record.kind))
            continue;
        CopySide* side = sideFor(record);
        if (!side)
            continue;
        const CopyStep s = settle(record, *side);
        if (s == CopyStep::Stopped)
            return s;
        if (s == CopyStep::Done)
            journal.finish(record.id);
    }
    return CopyStep::Done;
}

CopyStep BundleTransfer::settleThisComputer(const CopyJournal& journal,
                                            const QList<CopyKind>& kinds)
{
    LocalCopySide databases;
    LocalCopySide backups(CopyProof::Whole::Sizes);
    QList<CopyKind> all = kinds;
    // Temporary copies are no copies to finish: TemporaryCopies removes them.
    if (all.isEmpty())
        for (int k = int(CopyKind::DeviceCopyUp); k < int(CopyKind::TemporaryCopy); ++k)
            all << CopyKind(k);
    return settleAll(journal, all, [&](const CopyRecord& record) -> CopySide* {
        if (record.place != CopyPlace::ThisComputer)
            return nullptr;
        const bool backup =
            record.kind == CopyKind::DeviceBackup || record.kind == CopyKind::ComputerBackup ||
            record.kind == CopyKind::DropboxBackup || record.kind == CopyKind::CloudBackup;
        return backup ? &backups : &databases;
    });
}
