#include "BundleFiles.h"

#include "BundleCopy.h"
#include "CopySide.h"
#include "DatabaseNames.h"
#include "FileCopy.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

namespace {

const QString kDatabaseFile = QStringLiteral("database.db");
const QString kImagesFolder = QStringLiteral("images");

bool makeWritable(const QString& file)
{
    return QFile::setPermissions(file,
                                 QFile::permissions(file) | QFile::ReadOwner | QFile::WriteOwner);
}

// Creates `path` itself, never its parents; false when anything is already there.
bool makeFolder(const QString& path)
{
    const QFileInfo info(path);
    return !DatabaseNames::somethingAt(path) && info.dir().exists() &&
           info.dir().mkdir(info.fileName());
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

bool removeItem(const QString& path)
{
    const QFileInfo info(path);
    if (info.isDir() && !info.isSymLink())
        return QDir(path).removeRecursively();
    return QFile::remove(path);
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
// name, and a long final name still fits.
bool placeCopy(const QString& source, const QString& target, bool fromOutside)
{
    const QFileInfo from(source);
    const QFileInfo to(target);
    if (!from.isDir() || from.isSymLink() || DatabaseNames::somethingAt(target) ||
        !to.dir().exists())
        return false;
    QTemporaryDir staging(to.dir().filePath(QStringLiteral(".cardexo-copy-XXXXXX")));
    if (!staging.isValid())
        return false;
    const QString partial = staging.filePath(QStringLiteral("c"));
    return copyInto(source, partial, fromOutside) && FileCopy::renameDurably(partial, target);
}

} // namespace

namespace BundleFiles {

bool makeFromTemplate(const QString& templatePath, const QString& bundlePath)
{
    if (!QFileInfo(templatePath).isFile() || !makeFolder(bundlePath))
        return false;
    const QDir bundle(bundlePath);
    const QString database = bundle.filePath(kDatabaseFile);
    if (bundle.mkdir(kImagesFolder) && QFile::copy(templatePath, database) &&
        makeWritable(database))
        return true;
    QDir(bundlePath).removeRecursively();
    return false;
}

bool copyBundle(const QString& source, const QString& target)
{
    return placeCopy(source, target, false);
}

bool importBundle(const QString& source, const QString& target)
{
    return placeCopy(source, target, true);
}

bool overlaps(const QString& source, const QString& target)
{
    const QString from = resolved(source);
    const QString to = resolved(target);
    return from == to || within(to, from) || within(from, to);
}

ExportResult exportBundle(const QString& source, const QString& target)
{
    if (overlaps(source, target))
        return ExportResult::Refused;
    const QString partial = target + QStringLiteral("_temp");
    // Something already named like the copy is not ours to delete.
    if (DatabaseNames::somethingAt(partial) || !copyOut(source, partial))
        return ExportResult::Failed;
    const QString aside = target + QStringLiteral("_old");
    const bool replacing = DatabaseNames::somethingAt(target);
    if (replacing &&
        (DatabaseNames::somethingAt(aside) || !FileCopy::renameDurably(target, aside))) {
        LocalSteps::remove(partial);
        return ExportResult::Failed;
    }
    if (!FileCopy::renameDurably(partial, target)) {
        LocalSteps::remove(partial);
        if (replacing)
            FileCopy::renameDurably(aside, target);
        return ExportResult::Failed;
    }
    if (replacing)
        removeItem(aside); // the new copy is in place either way
    return ExportResult::Exported;
}

} // namespace BundleFiles
