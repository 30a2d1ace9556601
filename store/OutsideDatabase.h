#pragma once

#include "SqlConnection.h"

#include <QString>
#include <QStringList>

// Database files that came from outside the program (templates, imported, restored or synced
// bundles) are read within bounds: such a file may hold views or virtual tables in the place of
// its tables, whose reading runs code of the file's making that may never end, and triggers,
// defaults or constraints that would run on every later write.
namespace OutsideDatabase {

// The tables the program reads in a bundle's file.
const QStringList& bundleTables();

// Opens the bundle's file for reading only, with no value longer than `maxValueBytes`, and
// every statement interrupted once `timeLimitMs` have passed since the open.
SqlConnection open(const QString& bundlePath, int timeLimitMs, int maxValueBytes);

enum class Content {
    Own,        // only what this program puts in a bundle's file
    Foreign,    // something more: never opened for writing
    Unreadable, // no database file, or its schema cannot be read
};

// What the file's schema holds. Own means: stored tables of the bundle's names (and SQLite's own
// bookkeeping tables) only; no view, trigger or index made by a statement; no generated or
// hidden column; a default only as a plain literal; no CHECK and no ON CONFLICT clause.
Content schemaContent(SqlConnection& db);

// The same for the `database.db` of the bundle folder `bundlePath`, read with the bounds of
// open().
Content bundleContent(const QString& bundlePath);

// The bundle folders directly in `folder` whose file is Foreign, by folder name.
QStringList foreignBundlesIn(const QString& folder);

// Whether the `database.db` of `bundlePath` is Foreign; a single condition for the places a
// bundle arrives.
bool isForeign(const QString& bundlePath);

// The words of an SQL text, upper-cased, with strings, quoted names and comments left out.
QStringList keywordsOf(const QString& sql);

} // namespace OutsideDatabase
