#include "BundleFiles.h"

#include "BundleCopy.h"
#include "BundleTransfer.h"
#include "CopyJournal.h"
#include "CopySide.h"
#include "DatabaseNames.h"
#include "FaultPoint.h"
#include "FileCopy.h"
#include "TemporaryCopies.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace {

const QString kDatabaseFile = QStringLiteral("database.db");
const QString kImagesFolder = QStringLiteral("images");

bool makeWritable(const QString& file)
{
    return QFile::setPermissions(file,
                                 QFile::permissions(file) | QFile::ReadOwner | QFile::WriteOwner);
}

// The absolute path with every link of the existing part resolved.
QString resolved(const QString& path)
{
    const QFileInfo info(QDir::cleanPath(QFileInfo(path).absoluteFilePath()));
    if (info.exists())
        return info.canonicalFilePath();
    const QString parent = QFileInfo(info.path()).canonicalFilePath();
    return parent.isEmpty() ? info.filePath() : QDir(parent).filePath(info.fileName());
}

bool within(const QString& path, const QString& folder)
{
    return path.startsWith(folder + QLatin1Char('/'));
}

// Copies the folder `source` to the new folder `target` and makes the copy durable; a failed
// copy leaves nothing. Only a library's own bundle travels whole.
bool copyInto(const QString& source, const QString& target, bool fromOutside)
{
    const QFileInfo from(source);
    if (!from.isDir() || from.isSymLink() || DatabaseNames::somethingAt(target))
        return false;
    const bool copied = !fromOutside
                            ? FileCopy::copyTree(source, target)
                            : BundleCopy::copy(source, target, {FileCopy::Modes::FromUmask, {}}) ==
                                  BundleCopy::Result::Copied;
    if (copied && FileCopy::flushTree(target))
        return true;
    LocalSteps::remove(target);
    return false;
}

// A copy for someone else: the database and the pictures its records name.
bool copyOut(const QString& source, const QString& target)
{
    if (BundleCopy::copy(source, target) == BundleCopy::Result::Copied &&
        FileCopy::flushTree(target))
        return true;
    LocalSteps::remove(target);
    return false;
}

// Whole under a short hidden name first, so that a copy cut short never stands under the final
// name, and a long final name still fits. The hidden folder is recorded: a copy cut short there
// goes at the next start.
bool placeCopy(const QString& source, const QString& target, bool fromOutside,
               const CopyJournal& journal)
{
    const QFileInfo from(source);
    const QFileInfo to(target);
    if (!from.isDir() || from.isSymLink() || DatabaseNames::somethingAt(target) ||
        !to.dir().exists())
        return false;
    const QString staging = TemporaryCopies::makeHidden(QStringLiteral("copy"), to.path(), journal);
    if (staging.isEmpty())
        return false;
    const QString partial = staging + QStringLiteral("/c");
    const bool placed =
        copyInto(source, partial, fromOutside) && LocalSteps::rename(partial, target);
    TemporaryCopies::remove(staging, journal);
    return placed;
}

} // namespace

namespace BundleFiles {

bool makeFromTemplate(const QString& templatePath, const QString& bundlePath)
{
    return makeFromTemplate(templatePath, bundlePath, CopyJournal());
}

bool makeFromTemplate(const QString& templatePath, const QString& bundlePath,
                      const CopyJournal& journal)
{
    const QFileInfo to(bundlePath);
    if (!QFileInfo(templatePath).isFile() || DatabaseNames::somethingAt(bundlePath) ||
        !to.dir().exists())
        return false;
    // Made whole under a hidden name and on the disk before it takes its name: what the person
    // types into it next must not rest on an entry a power cut can take away.
    const QString staging = TemporaryCopies::makeHidden(QStringLiteral("new"), to.path(), journal);
    if (staging.isEmpty())
        return false;
    const QString partial = staging + QStringLiteral("/c");
    const QString database = CopySide::join(partial, kDatabaseFile);
    const bool made =
        LocalSteps::makeFolder(partial) &&
        LocalSteps::makeFolder(CopySide::join(partial, kImagesFolder)) &&
        FaultPoint::step([&] { return FileCopy::copyFile(templatePath, database); }) &&
        makeWritable(database) && FileCopy::flushTree(partial) &&
        LocalSteps::rename(partial, bundlePath);
    TemporaryCopies::remove(staging, journal);
    return made;
}

bool copyBundle(const QString& source, const QString& target)
{
    return copyBundle(source, target, CopyJournal());
}

bool copyBundle(const QString& source, const QString& target, const CopyJournal& journal)
{
    return placeCopy(source, target, false, journal);
}

bool importBundle(const QString& source, const QString& target)
{
    return importBundle(source, target, CopyJournal());
}

bool importBundle(const QString& source, const QString& target, const CopyJournal& journal)
{
    return placeCopy(source, target, true, journal);
}

bool overlaps(const QString& source, const QString& target)
{
    const QString from = resolved(source);
    const QString to = resolved(target);
    return from == to || within(to, from) || within(from, to);
}

ExportResult exportBundle(const QString& source, const QString& target)
{
    return exportBundle(source, target, CopyJournal());
}

ExportResult exportBundle(const QString& source, const QString& target, const CopyJournal& journal)
{
    if (overlaps(source, target))
        return ExportResult::Refused;
    CopyRecord record;
    record.kind = CopyKind::Export;
    record.name = QFileInfo(target).fileName();
    record.from = source;
    record.to = target;
    record.staging = target + QStringLiteral("_temp");
    record.aside = target + QStringLiteral("_old");
    // An export cut short is finished or undone first: its staged copy is then out of the way.
    BundleTransfer::settleThisComputer(journal, {CopyKind::Export});
    // Something else already named like the copy, or like the one it replaces set aside, is
    // not ours to delete.
    if (DatabaseNames::somethingAt(record.staging) ||
        (DatabaseNames::somethingAt(target) && DatabaseNames::somethingAt(record.aside)))
        return ExportResult::Failed;
    // Recorded before the copy is written: a copy cut short goes at the next start.
    if (!journal.begin(record))
        return ExportResult::Failed;
    if (!copyOut(source, record.staging)) {
        journal.finish(record.id);
        return ExportResult::Failed;
    }
    LocalCopySide side;
    return BundleTransfer(journal, side, side).placeStaged(record) == CopyStep::Done
               ? ExportResult::Exported
               : ExportResult::Failed;
}

} // namespace BundleFiles
