#include "RestoreSwap.h"

#include "BundleTransfer.h"
#include "CopyProof.h"
#include "CopySide.h"
#include "FaultPoint.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <memory>

namespace {

const QString kRestoreStaging = QStringLiteral("_temp");
const QString kRestoreAside = QStringLiteral(".replaced");

bool restorePresent(const QString& path)
{
    const QFileInfo info(path);
    return info.exists() || info.isSymLink();
}

// Each rename and removal is one step of the tests' fault point.
bool restoreRename(const QString& from, const QString& to)
{
    return FaultPoint::step([&] { return !restorePresent(to) && QDir().rename(from, to); });
}

bool restoreRemove(const QString& path)
{
    if (!restorePresent(path))
        return true;
    return FaultPoint::step([&] {
        const QFileInfo info(path);
        if (info.isDir() && !info.isSymLink())
            return QDir(path).removeRecursively();
        return QFile::remove(path);
    });
}

// A dated folder of this computer's backups, like the ones the backups make.
QString freeDatedFolder(const QString& parent)
{
    if (!QDir().mkpath(parent))
        return {};
    qint64 seconds = QDateTime::currentSecsSinceEpoch();
    for (int attempt = 0; attempt < 100; ++attempt, ++seconds) {
        const QString folder = QDir(parent).filePath(QString::number(seconds));
        if (!restorePresent(folder))
            return folder;
    }
    return {};
}

// A set-aside folder no record explains may hold the person's only copy: it is kept where the
// backup list shows it. The templates go into the "templates" folder of such a backup.
bool rescueAside(const QString& aside, const QString& live, const QString& rescueParent)
{
    const QString folder = freeDatedFolder(rescueParent);
    if (folder.isEmpty())
        return false;
    const bool templates = QFileInfo(live).fileName() != QLatin1String("Databases");
    if (!templates)
        return restoreRename(aside, folder);
    return FaultPoint::step([&] { return QDir().mkdir(folder); }) &&
           restoreRename(aside, folder + QStringLiteral("/templates"));
}

// This computer's disk, where a copy is whole when it mirrors its source: every recorded file
// at its size, and every database that is sound in the source sound in the copy. A database the
// backup already held damaged is restored as it is rather than holding back all the others.
class MirrorSide : public LocalCopySide {
public:
    explicit MirrorSide(QString source) : source_(std::move(source)) {}

    CopyStep isWhole(const QString& path, const QList<CopyFile>& expected, bool& whole) override
    {
        whole = CopyProof::holdsAll(CopyProof::filesOf(path), expected);
        for (const CopyFile& file : expected) {
            if (!whole)
                break;
            if (file.path.endsWith(QLatin1String(".db")) &&
                !CopyProof::databaseIsSound(CopySide::join(path, file.path)))
                whole = !CopyProof::databaseIsSound(CopySide::join(source_, file.path));
        }
        return CopyStep::Done;
    }

private:
    QString source_;
};

// A bundle whose pictures folder is empty has it back; a copy only carries files.
void giveBundlesTheirPictureFolders(const QString& folder)
{
    for (const QString& bundle : QDir(folder).entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        const QString images = QDir(folder).filePath(bundle + QStringLiteral("/images"));
        if (QFileInfo::exists(QDir(folder).filePath(bundle + QStringLiteral("/database.db"))) &&
            !restorePresent(images))
            FaultPoint::step([&] { return QDir().mkdir(images); });
    }
}

} // namespace

namespace RestoreSwap {

QList<CopyFile> filesOfEntries(const QString& folder, const QStringList& entries)
{
    QList<CopyFile> files;
    for (const QString& entry : entries) {
        const QString path = QDir(folder).filePath(entry);
        const bool single = QFileInfo(path).isFile();
        for (CopyFile file : CopyProof::filesOf(path)) {
            if (!single)
                file.path = entry + QLatin1Char('/') + file.path;
            files.append(file);
        }
    }
    return files;
}

bool holdsSet(const QString& folder, const QList<CopyFile>& expected)
{
    const QFileInfo info(folder);
    if (!info.isDir() || info.isSymLink())
        return false;
    if (expected.isEmpty())
        return CopyProof::filesOf(folder).isEmpty();
    return CopyProof::isWhole(folder, expected);
}

Result run(const Request& request, const CopyJournal& journal)
{
    CopyRecord record;
    record.kind = request.kind;
    record.name = QFileInfo(request.live).fileName();
    record.from = request.source;
    record.to = request.live;
    record.staging = request.live + kRestoreStaging;
    record.aside = request.live + kRestoreAside;
    record.stage = QStringLiteral("restore");
    record.files = filesOfEntries(request.source, request.entries);
    if (record.files.isEmpty()) {
        qWarning("Restore: %s holds nothing to restore", qPrintable(request.source));
        return Result::Failed;
    }
    // A folder set aside by a run whose record is gone is kept, never replaced.
    if (restorePresent(record.aside) && !rescueAside(record.aside, record.to, request.rescueParent))
        return Result::Failed;
    MirrorSide side(record.from);
    BundleTransfer transfer(journal, side, side);
    transfer.setStopped(request.stopped);
    switch (transfer.stage(record)) {
    case CopyStep::Done:
        break;
    case CopyStep::Stopped:
        return request.stopped && request.stopped() ? Result::Stopped : Result::Failed;
    case CopyStep::Failed:
        return Result::Failed;
    }
    // The whole new set stands beside the old one: from here the restore is carried to its end,
    // by this run or by the recovery at the next start.
    if (request.swapping)
        request.swapping();
    record.stage = BundleTransfer::committed();
    if (!journal.update(record))
        qWarning("Restore: the record of %s could not be rewritten", qPrintable(record.to));
    transfer.setStopped({});
    if (transfer.placeStaged(record) != CopyStep::Done)
        return Result::Failed;
    giveBundlesTheirPictureFolders(record.to);
    return Result::Restored;
}

void recover(const QStringList& folders, const QString& rescueParent, const CopyJournal& journal)
{
    std::unique_ptr<MirrorSide> side;
    BundleTransfer::settleAll(journal, {CopyKind::ComputerRestore, CopyKind::DropboxRestore},
                              [&side](const CopyRecord& record) {
                                  side = std::make_unique<MirrorSide>(record.from);
                                  return side.get();
                              });
    // Whatever is left beside the folders, no record explains.
    const QList<CopyRecord> open = journal.pending();
    const auto recorded = [&open](const QString& path) {
        for (const CopyRecord& record : open)
            if (record.staging == path || record.aside == path)
                return true;
        return false;
    };
    for (const QString& live : folders) {
        if (restorePresent(live + kRestoreStaging) && !recorded(live + kRestoreStaging))
            restoreRemove(live + kRestoreStaging);
        if (restorePresent(live + kRestoreAside) && !recorded(live + kRestoreAside)) {
            if (!restorePresent(live))
                restoreRename(live + kRestoreAside, live);
            else
                rescueAside(live + kRestoreAside, live, rescueParent);
        }
    }
}

} // namespace RestoreSwap
