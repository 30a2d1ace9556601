#pragma once

#include <QString>
#include <QStringList>

namespace librarytest {

// The data folder's `Databases`, made afresh (emptied) for one case.
QString freshDatabasesFolder();
// Makes an empty folder or a file with some bytes below `folder`.
void makeFolder(const QString& folder, const QString& name);
void makeFile(const QString& folder, const QString& name);
// The names in `folder`, sorted.
QStringList folderEntries(const QString& folder);

} // namespace librarytest
