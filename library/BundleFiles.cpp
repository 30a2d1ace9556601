#include "BundleFiles.h"

#include "DatabaseNames.h"
#include "FileCopy.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <fcntl.h>
#include <stdio.h> // renameat2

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
// copy leaves nothing.
bool copyInto(const QString& source, const QString& target)
{
    const QFileInfo from(source);
    if (!from.isDir() || from.isSymLink() || DatabaseNames::somethingAt(target))
        return false;
    if (FileCopy::copyTree(source, target) && FileCopy::makeDurable(target))
        return true;
    QDir(target).removeRecursively();
    return false;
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
    const QFileInfo from(source);
    const QFileInfo to(target);
    if (!from.isDir() || from.isSymLink() || DatabaseNames::somethingAt(target) ||
        !to.dir().exists())
        return false;
    // Whole under a short hidden name first, so that a copy cut short never stands under the
    // final name, and a long final name still fits.
    QTemporaryDir staging(to.dir().filePath(QStringLiteral(".cardexo-copy-XXXXXX")));
    if (!staging.isValid())
        return false;
    const QString partial = staging.filePath(QStringLiteral("c"));
    if (!copyInto(source, partial))
        return false;
    const QByteArray fromName = QFile::encodeName(partial);
    const QByteArray toName = QFile::encodeName(target);
    return ::renameat2(AT_FDCWD, fromName.constData(), AT_FDCWD, toName.constData(),
                       RENAME_NOREPLACE) == 0;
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
    if (DatabaseNames::somethingAt(partial) || !copyInto(source, partial))
        return ExportResult::Failed;
    const QString aside = target + QStringLiteral("_old");
    const bool replacing = DatabaseNames::somethingAt(target);
    if (replacing && (DatabaseNames::somethingAt(aside) || !QDir().rename(target, aside))) {
        QDir(partial).removeRecursively();
        return ExportResult::Failed;
    }
    if (!QDir().rename(partial, target)) {
        QDir(partial).removeRecursively();
        if (replacing)
            QDir().rename(aside, target);
        return ExportResult::Failed;
    }
    if (replacing)
        removeItem(aside); // the new copy is in place either way
    return ExportResult::Exported;
}

} // namespace BundleFiles
