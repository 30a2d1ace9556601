#pragma once

#include <QString>

// Where this computer keeps what each database held when it last met each other side (one file
// per database and side, under the application data's SyncBases folder). Private to this
// computer: a database renamed or deleted in the library takes its files along.
namespace SyncBaseFiles {

// The file of database `name` (its bundle's folder name) with the other side `side`.
QString pathFor(const QString& side, const QString& name);

// Moves every side's file of `oldName` to `newName`, each rename written to disk. A file of
// `newName` left from an earlier database of that name is replaced: it was never this one's.
// False when some file could not be moved (it stays under its old name).
bool renameDatabase(const QString& oldName, const QString& newName);

// Removes every side's file of `name`. False when some file could not be removed.
bool removeDatabase(const QString& name);

} // namespace SyncBaseFiles
