#pragma once

#include "SqlConnection.h"

#include <QString>
#include <QStringList>

// Database files that came from outside the program (templates, imported, restored or synced
// bundles) are read within bounds: such a file may hold views or virtual tables in the place of
// its tables, whose reading runs code of the file's making that may never end.
namespace OutsideDatabase {

// The tables the program reads in a bundle's file.
const QStringList& bundleTables();

// Opens the bundle's file for reading only, with no value longer than `maxValueBytes`, and
// every statement interrupted once `timeLimitMs` have passed since the open.
SqlConnection open(const QString& bundlePath, int timeLimitMs, int maxValueBytes);

// Whether every one of `names` that the file defines is a table stored in it, not a view or a
// virtual table. False when the schema cannot be read.
bool definesOnlyStoredTables(const QStringList& names, SqlConnection& db);

} // namespace OutsideDatabase
