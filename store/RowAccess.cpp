/*
 * Update helper that treats an UPDATE touching no row as a failure, and the condition that selects
 * rowid 1.
 */
#include "RowAccess.h"

#include <sqlite3.h>

namespace RowAccess {

bool updateExisting(const QString& table, const SqlAssignments& assignments,
                    const SqlConditions& conditions, SqlConnection& db)
{
    if (!SQLiteHelper::updateRecordsInTable(table, assignments, conditions, db))
        return false;
    // sqlite3_changes counts the rows changed by this connection's latest UPDATE, the one just
    // run.
    if (sqlite3_changes(db.handle()) > 0)
        return true;
    db.close();
    return false;
}

SqlConditions firstRow()
{
    return {SqlCondition(QStringLiteral("rowid"), QStringLiteral("="), SqlValue::integer(1))};
}

} // namespace RowAccess
