#include "OutsideDatabase.h"

#include "SQLiteHelper.h"

#include <sqlite3.h>

#include <chrono>

namespace OutsideDatabase {

namespace {

qint64 nowMs()
{
    using namespace std::chrono;
    return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

} // namespace

const QStringList& bundleTables()
{
    static const QStringList names{QStringLiteral("fields_table"),
                                   QStringLiteral("data_table"),
                                   QStringLiteral("general_info"),
                                   QStringLiteral("layout_info"),
                                   QStringLiteral("icon"),
                                   QStringLiteral("groups"),
                                   QStringLiteral("mac_sorting_parameters"),
                                   QStringLiteral("iphone_font_preferences"),
                                   QStringLiteral("iphone_background"),
                                   QStringLiteral("data_backup")};
    return names;
}

SqlConnection open(const QString& bundlePath, int timeLimitMs, int maxValueBytes)
{
    SqlConnection db = SQLiteHelper::openDbAtPath(bundlePath);
    if (!db || !SQLiteHelper::executeSql(QStringLiteral("PRAGMA query_only = 1"), db))
        return {};
    sqlite3_limit(db.handle(), SQLITE_LIMIT_LENGTH, maxValueBytes);
    // The deadline travels as the handler's context itself, so nothing outlives the connection.
    const qint64 deadline = nowMs() + timeLimitMs;
    sqlite3_progress_handler(
        db.handle(), 4000,
        [](void* context) { return nowMs() > qint64(reinterpret_cast<quintptr>(context)) ? 1 : 0; },
        reinterpret_cast<void*>(quintptr(deadline)));
    return db;
}

bool definesOnlyStoredTables(const QStringList& names, SqlConnection& db)
{
    SqlStatement statement = SQLiteHelper::prepareSql(
        QStringLiteral("SELECT name FROM sqlite_master WHERE type <> 'table' OR rootpage IS NULL "
                       "OR rootpage < 1"),
        db);
    if (!statement)
        return false;
    SqlStatement::Step step;
    while ((step = statement.step()) == SqlStatement::Step::Row) {
        if (names.contains(SQLiteHelper::stringFromColumn(0, statement), Qt::CaseInsensitive))
            return false;
    }
    return step == SqlStatement::Step::Done;
}

} // namespace OutsideDatabase
