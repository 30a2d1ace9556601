#include "RestoreSwap.h"

#include "BundleTransfer.h"
#include "CopyProof.h"
#include "CopySide.h"
#include "LeftoverCopies.h"
#include "OpenBundles.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <memory>

namespace {

const QString kRestoreStaging = QStringLiteral("_temp");
const QString kRestoreAside = QStringLiteral(".replaced");

using LocalSteps::present;

// A set-aside folder no record explains may hold the person's only copy: it is kept where the
// backup list shows it. The templates go into the "templates" folder of such a backup.
bool rescueAside(const QString& aside, const QString& live, const QString& rescueParent)
{
    const bool templates = QFileInfo(live).fileName() != QLatin1String("Databases");
    return !LeftoverCopies::keepAside(aside, rescueParent,
                                      templates ? QStringLiteral("templates") : QString())
                .isEmpty();
}

// A bundle whose pictures folder is empty has it back; a copy only carries files.
void giveBundlesTheirPictureFolders(const QString& folder)
{
    for (const QString& bundle : QDir(folder).entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        const QString images = QDir(folder).filePath(bundle + QStringLiteral("/images"));
        if (QFileInfo::exists(QDir(folder).filePath(bundle + QStringLiteral("/database.db"))) &&
            !present(images))
            LocalSteps::makeFolder(images);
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
    // The set replaces every bundle of the folder: none may be open in a window.
    if (OpenBundles::touches(request.live)) {
        qWarning("Restore: a database of %s is open", qPrintable(request.live));
        return Result::Failed;
    }
    if (record.files.isEmpty()) {
        qWarning("Restore: %s holds nothing to restore", qPrintable(request.source));
        return Result::Failed;
    }
    // A folder set aside by a run whose record is gone is kept, never replaced.
    if (present(record.aside) && !rescueAside(record.aside, record.to, request.rescueParent))
        return Result::Failed;
    // A database the backup already held damaged is restored as it is rather than holding back
    // all the others.
    LocalCopySide side = LocalCopySide::mirroring(record.from);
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
    std::unique_ptr<LocalCopySide> side;
    BundleTransfer::settleAll(journal, {CopyKind::ComputerRestore, CopyKind::DropboxRestore},
                              [&side](const CopyRecord& record) {
                                  side = std::make_unique<LocalCopySide>(
                                      LocalCopySide::mirroring(record.from));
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
        if (present(live + kRestoreStaging) && !recorded(live + kRestoreStaging))
            LocalSteps::remove(live + kRestoreStaging);
        if (present(live + kRestoreAside) && !recorded(live + kRestoreAside)) {
            if (!present(live))
                LocalSteps::rename(live + kRestoreAside, live);
            else
                rescueAside(live + kRestoreAside, live, rescueParent);
        }
    }
}

} // namespace RestoreSwap
