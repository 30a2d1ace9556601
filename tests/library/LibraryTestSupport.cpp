#include "LibraryTestSupport.h"

#include "TestSupport.h"

#include "FolderPaths.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

namespace librarytest {

QString freshDatabasesFolder()
{
    const QString folder = FolderPaths::databasesPath();
    // Never outside this process's temporary home (the guard checked it at start as well).
    if (!folder.startsWith(testsupport::homeFolder() + QLatin1Char('/')))
        std::abort();
    QDir(folder).removeRecursively();
    QDir().mkpath(folder);
    return folder;
}

void makeFolder(const QString& folder, const QString& name)
{
    ASSERT_TRUE(QDir(folder).mkpath(name));
}

void makeFile(const QString& folder, const QString& name)
{
    QFile f(QDir(folder).filePath(name));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("data");
}

QStringList folderEntries(const QString& folder)
{
    QStringList names = QDir(folder).entryList(
        QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
    names.sort();
    return names;
}

} // namespace librarytest
