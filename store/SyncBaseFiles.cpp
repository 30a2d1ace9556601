/*
 * Builds and keeps up the base files under the sync-bases folder. pathFor names a file as folder,
 * side and database name plus ".base", with both parts percent-encoded. renameDatabase and
 * removeDatabase go through every side folder found there and act on that database's one file in
 * each. Each change is followed by a sync of its folder. The result is false if any side failed,
 * and the other sides are still tried.
 */
#include "SyncBaseFiles.h"

#include "FileCopy.h"
#include "FolderPaths.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QUrl>

#include <cstdio>

namespace {

// Both parts may come from the other side's listing: encoded, they stay one name each.
QString part(const QString& text)
{
    // Every character but letters, digits, '-', '_' and '~' is percent-encoded, dot included, so
    // no part can form a path step: "a/.b" becomes "a%2F%2Eb".
    return QString::fromLatin1(QUrl::toPercentEncoding(text, {}, "."))
        .replace(QStringLiteral(".."), QStringLiteral("%2E%2E"));
}

QStringList sideFolders()
{
    const QDir bases(FolderPaths::syncBasesPath());
    QStringList folders;
    for (const QString& side : bases.entryList(QDir::Dirs | QDir::NoDotAndDotDot))
        folders.append(bases.filePath(side));
    return folders;
}

} // namespace

QString SyncBaseFiles::pathFor(const QString& side, const QString& name)
{
    return FolderPaths::syncBasesPath() + QLatin1Char('/') + part(side) + QLatin1Char('/') +
           part(name) + QStringLiteral(".base");
}

bool SyncBaseFiles::renameDatabase(const QString& oldName, const QString& newName)
{
    const QString from = part(oldName) + QStringLiteral(".base");
    const QString to = part(newName) + QStringLiteral(".base");
    if (from == to)
        return true;
    bool all = true;
    for (const QString& folder : sideFolders()) {
        const QDir side(folder);
        const QString source = side.filePath(from);
        if (!QFileInfo(source).isFile())
            continue;
        // Written whole before it is renamed (a base is flushed when written; a copy put back
        // may not be), then the rename and the folder's entries.
        const QString target = side.filePath(to);
        const bool moved = FileCopy::flushTree(source) &&
                           std::rename(QFile::encodeName(source).constData(),
                                       QFile::encodeName(target).constData()) == 0 &&
                           FileCopy::syncFolder(folder);
        // Failures are collected rather than returned at once, so one side that fails does not
        // stop the move of the others.
        all = all && moved;
    }
    return all;
}

bool SyncBaseFiles::removeDatabase(const QString& name)
{
    const QString file = part(name) + QStringLiteral(".base");
    bool all = true;
    for (const QString& folder : sideFolders()) {
        const QString path = QDir(folder).filePath(file);
        // A dangling symbolic link is not a file to isFile, yet it is still removed.
        if (!QFileInfo(path).isFile() && !QFileInfo(path).isSymLink())
            continue;
        // The remove comes first and `all` last, so every folder's file is removed even after an
        // earlier failure.
        all = QFile::remove(path) && FileCopy::syncFolder(folder) && all;
    }
    return all;
}
