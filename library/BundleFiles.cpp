#include "BundleFiles.h"

#include "DatabaseNames.h"

#include <QDir>
#include <QDirIterator>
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

// Creates `path` itself, never its parents; false when anything is already there.
bool makeFolder(const QString& path)
{
    const QFileInfo info(path);
    return !DatabaseNames::somethingAt(path) && info.dir().exists() &&
           info.dir().mkdir(info.fileName());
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
    if (!from.isDir() || from.isSymLink() || !makeFolder(target))
        return false;
    const QDir sourceDir(source);
    const QDir targetDir(target);
    bool ok = true;
    QDirIterator it(source, QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System,
                    QDirIterator::Subdirectories);
    while (ok && it.hasNext()) {
        const QFileInfo item(it.next());
        if (item.isSymLink())
            continue;
        const QString copy = targetDir.filePath(sourceDir.relativeFilePath(item.filePath()));
        if (item.isDir())
            ok = QDir().mkpath(copy);
        else
            ok = QFile::copy(item.filePath(), copy) && makeWritable(copy);
    }
    if (!ok)
        QDir(target).removeRecursively();
    return ok;
}

} // namespace BundleFiles
