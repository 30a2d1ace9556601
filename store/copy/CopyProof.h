#pragma once

#include "CopyJournal.h"

#include <QList>
#include <QString>

#include <functional>

// Whether a copy is whole, proven against the record of what it must hold. Presence alone proves
// nothing: a copy is whole only when every recorded file is there at its recorded size, and on
// this computer its `database.db` passes SQLite's quick check. An empty record (a lost one)
// proves nothing, so the copy counts as half; nor does a copy still written without flushes
// (SQLiteHelper::UnflushedBundle).
namespace CopyProof {

// What "whole" asks of a copy besides every recorded file at its recorded size.
enum class Whole {
    Sizes,     // nothing more: a backup keeps whatever its source held
    Databases, // each recorded database passes the quick check: a copy to work on
    // each recorded database that passes the quick check where it came from passes it in the
    // copy too: a copy of a set, where one database already damaged must not hold back the rest
    Mirror,
    // each recorded database passes the quick check, or holds the very bytes of its source, a
    // database proven whole by this run just before (`SourceOf` names it) and left alone since
    CopyOfProven,
};

// Where a file of a copy came from, by its path in the copy: what Whole::Mirror compares with.
using SourceOf = std::function<QString(const QString& pathInCopy)>;

// The regular files under `folder` (or `folder` itself when it is a file, named by its own
// name), paths relative to it, sorted by path.
QList<CopyFile> filesOf(const QString& folder);

// True when every file of `expected` is in `actual` with the same size, and `expected` is not
// empty. Files that are not recorded do not matter.
bool holdsAll(const QList<CopyFile>& actual, const QList<CopyFile>& expected);

// True when `path` is a database file (an empty or unreadable one is not) that opens read-only
// and passes `PRAGMA quick_check`.
bool databaseIsSound(const QString& path);

// True when the regular files `a` and `b` hold the same bytes.
bool sameBytes(const QString& a, const QString& b);

// The one rule: a local copy at `folder` (not one still written without flushes) proven whole
// against `expected` as `rule` asks. The quick checks run side by side.
bool isWhole(const QString& folder, const QList<CopyFile>& expected, Whole rule = Whole::Databases,
             const SourceOf& sourceOf = {});

// A local copy that no record describes, just written by this program: it holds files, and each
// of its `*.db` files passes the quick check.
bool isSound(const QString& folder);

} // namespace CopyProof
