/*
 * Remembers, for each dialog kind and only in memory for this run, the folder of the last chosen
 * path, and starts each dialog there while that folder still exists.
 */
#include "DialogFolders.h"

#include <QDir>
#include <QFileInfo>
#include <QHash>

namespace DialogFolders {

namespace {
QHash<Kind, QString>& lastFolders()
{
    static QHash<Kind, QString> folders;
    return folders;
}
} // namespace

QString startFolder(Kind kind)
{
    const QString last = lastFolders().value(kind);
    if (!last.isEmpty() && QFileInfo(last).isDir())
        return last;
    return QDir::homePath();
}

void remember(Kind kind, const QString& chosenPath)
{
    if (chosenPath.isEmpty())
        return;
    // The folder holding the chosen file, and for a chosen folder its parent.
    const QString folder = QFileInfo(chosenPath).absolutePath();
    if (QFileInfo(folder).isDir())
        lastFolders().insert(kind, folder);
}

} // namespace DialogFolders
