#pragma once

#include "CopyJournal.h"

#include <QList>
#include <QString>

// Whether a copy is whole, proven against the record of what it must hold. Presence alone proves
// nothing: a copy is whole only when every recorded file is there at its recorded size, and on
// this computer its `database.db` passes SQLite's quick check. An empty record (a lost one)
// proves nothing, so the copy counts as half; nor does a copy still written without flushes
// (SQLiteHelper::UnflushedBundle).
namespace CopyProof {

// The regular files under `folder` (or `folder` itself when it is a file, named by its own
// name), paths relative to it, sorted by path.
QList<CopyFile> filesOf(const QString& folder);

// True when every file of `expected` is in `actual` with the same size, and `expected` is not
// empty. Files that are not recorded do not matter.
bool holdsAll(const QList<CopyFile>& actual, const QList<CopyFile>& expected);

// True when the SQLite file `path` opens read-only and passes `PRAGMA quick_check`.
bool databaseIsSound(const QString& path);

// A local copy at `folder` proven whole against `expected`: sizes, and the quick check of each
// recorded file named `database.db`.
bool isWhole(const QString& folder, const QList<CopyFile>& expected);

// A local copy that no record describes, just written by this program: it holds files, and each
// of its `*.db` files passes the quick check.
bool isSound(const QString& folder);

} // namespace CopyProof
