/*
 * Derives every folder of the application data tree from one root, the user's data folder, by
 * appending fixed segments. Each path is also given as a folder URL. Paths are recomputed on each
 * call, so a change of XDG_DATA_HOME shows at once. makeProgramFolders creates the listed folders
 * with parents before children.
 */
#include "FolderPaths.h"

#include "FileFailure.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>

#include <algorithm>

QString FolderPaths::applicationSupportPath()
{
    // Read the environment each time: tests point it at a temporary folder.
    const QString xdg = qEnvironmentVariable("XDG_DATA_HOME");
    // A relative XDG_DATA_HOME is ignored, as the XDG base directory rules require, and the home
    // folder's .local/share is used instead.
    if (!xdg.isEmpty() && QDir::isAbsolutePath(xdg))
        return QDir::cleanPath(xdg);
    return QDir::homePath() + QStringLiteral("/.local/share");
}

QString FolderPaths::builtInTemplatesPath()
{
    const QDir programFolder(QCoreApplication::applicationDirPath());
    const QString beside = programFolder.filePath(QStringLiteral("db models"));
    // A "db models" folder beside the executable wins. Otherwise the path is the build-defined
    // data folder, taken relative to the program folder and cleaned of ".." segments.
    if (QFileInfo(beside).isDir())
        return beside;
    return QDir::cleanPath(
        programFolder.filePath(QStringLiteral(CARDEXO_DATA_FROM_PROGRAM "/db models")));
}

QString FolderPaths::tarselPath()
{
    return applicationSupportPath() + QStringLiteral("/Tarsel");
}
QString FolderPaths::CardexoPath()
{
    return tarselPath() + QStringLiteral("/Cardexo");
}
QString FolderPaths::databasesPath()
{
    return CardexoPath() + QStringLiteral("/Databases");
}
QString FolderPaths::modelsPath()
{
    return CardexoPath() + QStringLiteral("/Models");
}
QString FolderPaths::backupsPath()
{
    return CardexoPath() + QStringLiteral("/Backups");
}
QString FolderPaths::thisComputerBackupsPath()
{
    return backupsPath() + QStringLiteral("/Mac");
}
QString FolderPaths::deviceBackupsPath()
{
    return backupsPath() + QStringLiteral("/iPhone");
}
QString FolderPaths::tempFolderPath()
{
    return CardexoPath() + QStringLiteral("/Temp");
}
QString FolderPaths::syncBasesPath()
{
    return CardexoPath() + QStringLiteral("/SyncBases");
}

// Folder locations end in "/" so that relative resolution appends to them.
static QUrl folderURL(const QString& path)
{
    return QUrl::fromLocalFile(path + QLatin1Char('/'));
}

QUrl FolderPaths::applicationSupportURL()
{
    return folderURL(applicationSupportPath());
}
QUrl FolderPaths::tarselURL()
{
    return folderURL(tarselPath());
}
QUrl FolderPaths::CardexoURL()
{
    return folderURL(CardexoPath());
}
QUrl FolderPaths::databasesURL()
{
    return folderURL(databasesPath());
}
QUrl FolderPaths::modelsURL()
{
    return folderURL(modelsPath());
}
QUrl FolderPaths::backupsURL()
{
    return folderURL(backupsPath());
}
QUrl FolderPaths::thisComputerBackupsURL()
{
    return folderURL(thisComputerBackupsPath());
}
QUrl FolderPaths::deviceBackupsURL()
{
    return folderURL(deviceBackupsPath());
}
QUrl FolderPaths::tempFolderURL()
{
    return folderURL(tempFolderPath());
}

QStringList FolderPaths::programFolders()
{
    // Parents come before their children. Temp and SyncBases are not in the list.
    return {CardexoPath(), databasesPath(),     modelsPath(),
            backupsPath(), deviceBackupsPath(), thisComputerBackupsPath()};
}

bool FolderPaths::makeProgramFolders()
{
    const QStringList folders = programFolders();
    // all_of stops at the first folder that cannot be made, so the folders after it are not tried.
    return std::all_of(folders.cbegin(), folders.cend(), &FileFailure::makeFolders);
}
