/*
 * Helpers for the template tests: firstValue and countRows read one value and a row count from a
 * database file, and useBuiltTemplates resets `Models`.
 */
#include "TemplateTestSupport.h"

#include "FolderPaths.h"
#include "SQLiteHelper.h"
#include "TemplateLibrary.h"

#include <QDir>

#include <sqlite3.h>

namespace templatetest {

QString firstValue(const QString& bundle, const QString& sql)
{
    SqlConnection db = SQLiteHelper::openDbAtPath(bundle);
    SqlStatement statement = SQLiteHelper::prepareSql(sql, db);
    // An empty string comes back when the statement fails to prepare or returns no row.
    if (!statement || statement.step() != SqlStatement::Step::Row)
        return {};
    return SQLiteHelper::stringFromColumn(0, statement);
}

qint64 countRows(const QString& file, const QString& table)
{
    sqlite3* db = nullptr;
    sqlite3_open_v2(file.toUtf8().constData(), &db, SQLITE_OPEN_READONLY, nullptr);
    sqlite3_stmt* statement = nullptr;
    const QByteArray sql = "SELECT count(*) FROM " + table.toUtf8();
    // -1 remains when the file does not open, the statement fails or no row comes back.
    qint64 count = -1;
    if (sqlite3_prepare_v2(db, sql.constData(), -1, &statement, nullptr) == SQLITE_OK &&
        sqlite3_step(statement) == SQLITE_ROW)
        count = sqlite3_column_int64(statement, 0);
    // Both calls run on every path; SQLite accepts a null statement in sqlite3_finalize and a null
    // handle in sqlite3_close.
    sqlite3_finalize(statement);
    sqlite3_close(db);
    return count;
}

QString useBuiltTemplates()
{
    TemplateLibrary::setBuiltInFolder(QStringLiteral(CARDEXO_TEMPLATES_DIR));
    const QString models = FolderPaths::modelsPath();
    // The folder is removed and made again, so each test starts with an empty `Models`.
    QDir(models).removeRecursively();
    QDir().mkpath(models);
    return models;
}

} // namespace templatetest
