#include "DatabaseReset.h"

#include "SQLiteHelper.h"

#include <QDir>
#include <QFileInfo>

namespace {

void runStatement(const QString& bundlePath, const QString& sql)
{
    // Opening a missing file would leave an empty database there.
    if (!QFileInfo(QDir(bundlePath).filePath(QStringLiteral("database.db"))).isFile())
        return;
    SqlConnection db = SQLiteHelper::openDbAtPath(bundlePath);
    if (!db)
        return;
    SqlStatement statement = SQLiteHelper::prepareSql(sql, db);
    if (!statement)
        return;
    // Failures are not reported: the reset ends the same way.
    SQLiteHelper::finalizeStatement(statement);
    SQLiteHelper::closeDatabase(db);
}

} // namespace

namespace DatabaseReset {

void run(const QString& bundlePath, const ResetOptions& options)
{
    if (options.deleteGroups)
        runStatement(bundlePath, QStringLiteral("delete from groups"));
    if (options.deleteAppearance)
        runStatement(bundlePath, QStringLiteral("drop table layout_info"));
    if (options.deleteDisplacement)
        runStatement(bundlePath, QStringLiteral("update fields_table set adjacent=-1"));
}

} // namespace DatabaseReset
