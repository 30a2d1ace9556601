/*
 * Builds database bundles on disk for shell tests and waits for database-window loads to finish. A
 * bundle is a folder under FolderPaths::databasesPath() holding an images subfolder and a
 * database.db file. makeBundle creates the tables in that SQLite file, one field row, and one data
 * row per given name. makeDamagedBundle instead fills the file with bytes that are not a SQLite
 * database. waitForLoads polls DBWindowManager's count of running loads.
 */
#include "ShellTestSupport.h"

#include "DBWindowManager.h"
#include "FolderPaths.h"

#include "Plist.h"
#include "TestSupport.h"

#include <QDir>
#include <QFile>

#include <sqlite3.h>

namespace shelltest {

namespace {
// Runs SQL with no row callback and answers whether SQLite reported SQLITE_OK; callers here do not
// use the answer.
bool exec(sqlite3* db, const char* sql)
{
    return sqlite3_exec(db, sql, nullptr, nullptr, nullptr) == SQLITE_OK;
}
} // namespace

QString makeBundle(const QString& name, const QStringList& names)
{
    const QString bundle = FolderPaths::databasesPath() + QLatin1Char('/') + name;
    QDir().mkpath(bundle + QStringLiteral("/images"));
    sqlite3* db = nullptr;
    // If the database cannot be opened, an empty path is answered so the caller can tell that no
    // bundle was made.
    if (sqlite3_open(QFile::encodeName(bundle + QStringLiteral("/database.db")).constData(), &db) !=
        SQLITE_OK)
        return {};
    exec(db,
         "CREATE TABLE fields_table (id INTEGER PRIMARY KEY, field_name, field_type, "
         "field_structure, length, order_index, listViewColInfo DEFAULT 0, adjacent DEFAULT -1)");
    // The backticked column `1` belongs to the field with id 1 inserted below and holds each
    // record's Name value.
    exec(db, "CREATE TABLE data_table (id INTEGER PRIMARY KEY, create_date, edit_date, `1`)");
    exec(db, "CREATE TABLE general_info (creation, edit, sync)");
    exec(db, "INSERT INTO general_info (creation, edit, sync) VALUES (0, 0, 0)");
    exec(db, "PRAGMA user_version = 1");
    // field_structure holds a binary plist of an empty list, and length stores its byte count.
    const QByteArray structure = Plist::toBinary(QVariantList());
    sqlite3_stmt* field = nullptr;
    sqlite3_prepare_v2(db,
                       "INSERT INTO fields_table (id, field_name, field_type, field_structure, "
                       "length, order_index, listViewColInfo, adjacent) "
                       "VALUES (1, 'Name', 0, ?, ?, 1, 0, -1)",
                       -1, &field, nullptr);
    // SQLITE_TRANSIENT makes SQLite copy the bytes, so the QByteArray's buffer need not outlive
    // the statement.
    sqlite3_bind_blob(field, 1, structure.constData(), int(structure.size()), SQLITE_TRANSIENT);
    sqlite3_bind_int(field, 2, int(structure.size()));
    sqlite3_step(field);
    sqlite3_finalize(field);
    // Each name becomes one row with create_date 1000000.0 and edit_date 0; an empty list gives a
    // bundle with no records.
    for (const QString& value : names) {
        sqlite3_stmt* row = nullptr;
        sqlite3_prepare_v2(db,
                           "INSERT INTO data_table (create_date, edit_date, `1`) "
                           "VALUES (1000000.0, 0, ?)",
                           -1, &row, nullptr);
        // The UTF-8 copy is kept in a named variable, and its byte size, not its character count,
        // is bound.
        const QByteArray utf8 = value.toUtf8();
        sqlite3_bind_text(row, 1, utf8.constData(), int(utf8.size()), SQLITE_TRANSIENT);
        sqlite3_step(row);
        sqlite3_finalize(row);
    }
    sqlite3_close(db);
    return bundle;
}

QString makeDamagedBundle(const QString& name)
{
    const QString bundle = FolderPaths::databasesPath() + QLatin1Char('/') + name;
    QDir().mkpath(bundle + QStringLiteral("/images"));
    QFile file(bundle + QStringLiteral("/database.db"));
    if (file.open(QIODevice::WriteOnly))
        file.write(QByteArray(4096, 'x'));
    return bundle;
}

bool waitForLoads()
{
    // Waits up to 20 s and answers false if loads are still running at the deadline.
    return testsupport::waitUntil([] { return DBWindowManager::runningLoads() == 0; }, 20000);
}

} // namespace shelltest
