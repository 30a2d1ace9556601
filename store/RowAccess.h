#pragma once

#include "SQLiteHelper.h"

// Steps shared by the store's one-row settings tables and its group rows.
namespace RowAccess {

// An UPDATE that must reach a row: when no row matched, nothing was stored, so it fails like a
// failed statement, closing the connection (and abandoning its transaction).
bool updateExisting(const QString& table, const SqlAssignments& assignments,
                    const SqlConditions& conditions, SqlConnection& db);

// The condition "rowid = 1": the one row of a settings table.
SqlConditions firstRow();

// Runs `sql` and hands its first row, if any, to `read`; closes the connection afterwards
// unless `keepOpen` (a connection held for more reads). Answers whether a row came back.
template <typename Read>
bool readFirstRow(const QString& sql, SqlConnection& db, Read read, bool keepOpen = false)
{
    SqlStatement statement = SQLiteHelper::prepareSql(sql, db);
    if (!statement)
        return false;
    const bool found = statement.step() == SqlStatement::Step::Row;
    if (found)
        read(statement);
    if (statement.finalize() && !keepOpen)
        db.close();
    return found;
}

} // namespace RowAccess
