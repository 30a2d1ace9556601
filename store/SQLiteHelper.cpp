/*
 * Opens the store's SQLite files, builds and runs simple SELECT, INSERT, UPDATE and DELETE text
 * with bound values, and reads typed column values. Each new connection has views, untrusted
 * schema functions and foreign keys switched off, triggers off unless a test turns them on, and
 * defensive mode on, or the open is refused. A HeldConnection registered on a thread makes
 * openFile lend one kept connection for its bundle, and giveBack returns that connection to a
 * fresh state or closes it. Bundles marked as unflushed open with synchronous off until
 * makeDurable flushes their files. A failed prepare closes the connection, so a caller's later
 * steps on it fail as well.
 */
#include "SQLiteHelper.h"

#include "Pictures.h"
#include "Plist.h"
#include "ScanReadVfs.h"
#include "SqlLiteral.h"

#include "FileCopy.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMutex>
#include <QSet>
#include <QUrl>

#include <sqlite3.h>

#include <sys/stat.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <utility>

namespace {

// Binds the bound values among `values` to the statement's parameters, from `next` on.
bool bindValues(SqlStatement& statement, const QList<SqlValue>& values, int& next)
{
    // Only bound values take a parameter number: `next` moves on once per bound value, while a
    // literal's text stands in the SQL itself. The first bind that fails stops the walk.
    for (const SqlValue& v : values) {
        if (v.isBound() && !statement.bind(next++, v.boundValue()))
            return false;
    }
    return true;
}

// The condition values in condition order, the order in which whereExpressionFromConditions writes
// them, so their parameter numbers line up; no conditions give no values.
QList<SqlValue> conditionValues(const std::optional<SqlConditions>& conditions)
{
    QList<SqlValue> values;
    if (conditions) {
        for (const SqlCondition& c : *conditions)
            values.append(c.value);
    }
    return values;
}

QList<SqlValue> assignmentValues(const SqlAssignments& assignments)
{
    QList<SqlValue> values;
    // SET values in assignment order, the order in which setExpressionFromFieldsAndValues writes
    // them.
    for (const auto& a : assignments)
        values.append(a.second);
    return values;
}

// Prepares `sql` and binds `values` in order: an invalid statement (connection closed) when
// either fails.
SqlStatement prepareBound(const QString& sql, const QList<SqlValue>& values, SqlConnection& db)
{
    SqlStatement statement = SQLiteHelper::prepareSql(sql, db);
    int next = 1;
    // A failed bind drops the prepared statement, so callers see it the same way they see a failed
    // prepare.
    if (statement && !bindValues(statement, values, next))
        return {};
    return statement;
}

// A file may have come from elsewhere: whatever code its schema carries (triggers, views, the
// functions of defaults and constraints) never runs on this program's connections, and the
// schema cannot be written around SQLite's own checks.
std::atomic<bool> g_triggersRunForTests{false};

// Each option is set and read back through `now`. A build that refuses an option, or reports
// another value, makes the open fail instead of leaving the default in force.
bool runsNoCodeOfTheFile(sqlite3* db)
{
    // Triggers stay off unless a test asked for them. The flag is read at every open, so a change
    // reaches only later connections.
    const int triggers = g_triggersRunForTests.load() ? 1 : 0;
    for (const auto& [option, value] :
         {std::pair{SQLITE_DBCONFIG_ENABLE_TRIGGER, triggers},
          std::pair{SQLITE_DBCONFIG_ENABLE_VIEW, 0}, std::pair{SQLITE_DBCONFIG_TRUSTED_SCHEMA, 0},
          std::pair{SQLITE_DBCONFIG_ENABLE_FKEY, 0}, std::pair{SQLITE_DBCONFIG_DEFENSIVE, 1}}) {
        int now = -1;
        if (sqlite3_db_config(db, option, value, &now) != SQLITE_OK || now != value)
            return false;
    }
    return true;
}

// The bundles written without a flush at every commit, by their cleaned absolute paths.
QMutex g_unflushedLock;
QSet<QString> g_unflushed;
// Kept equal to the size of g_unflushed, so marked() skips the lock and the path cleaning when
// nothing is marked.
std::atomic<int> g_unflushedCount{0};

// Relative paths and dot segments reduce to one string, so two spellings of one bundle find the
// same mark and the same held connection.
QString bundleKey(const QString& bundlePath)
{
    return QDir::cleanPath(QFileInfo(bundlePath).absoluteFilePath());
}

bool marked(const QString& bundlePath)
{
    if (g_unflushedCount.load() == 0 || bundlePath.isEmpty())
        return false;
    const QString key = bundleKey(bundlePath);
    const QMutexLocker lock(&g_unflushedLock);
    return g_unflushed.contains(key);
}

} // namespace

SQLiteHelper::UnflushedBundle::UnflushedBundle(const QString& bundlePath)
    : key_(bundleKey(bundlePath))
{
    const QMutexLocker lock(&g_unflushedLock);
    // Marking a bundle twice keeps one entry and counts once, so a single makeDurable unmarks it.
    if (!g_unflushed.contains(key_)) {
        g_unflushed.insert(key_);
        ++g_unflushedCount;
    }
}

// The mark is removed only after the flush succeeded. On failure the bundle stays marked, and
// later connections still skip the flush at each commit.
bool SQLiteHelper::UnflushedBundle::makeDurable()
{
    // The bundle's own files and folders, not the whole file system: a flush of everything
    // waits on whatever other programs have written meanwhile.
    if (!FileCopy::flushTree(key_))
        return false;
    const QMutexLocker lock(&g_unflushedLock);
    if (g_unflushed.remove(key_))
        --g_unflushedCount;
    return true;
}

bool SQLiteHelper::isUnflushed(const QString& bundlePath)
{
    return marked(bundlePath);
}

void SQLiteHelper::TestHook::setTriggersRun(bool run)
{
    g_triggersRunForTests.store(run);
}

bool SQLiteHelper::TestHook::triggersRun()
{
    return g_triggersRunForTests.load();
}

namespace {

// The held connections of this thread.
thread_local QList<SQLiteHelper::HeldConnection*> t_held;

} // namespace

// Registers on this thread only: openFile on this thread then lends this holder's connection for
// the bundle, which is opened at the first lend.
SQLiteHelper::HeldConnection::HeldConnection(const QString& bundlePath)
    : key_(bundleKey(bundlePath))
{
    t_held.append(this);
}

SQLiteHelper::HeldConnection::~HeldConnection()
{
    // Removed first, so a giveBack for a connection still lent finds no holder and closes the
    // handle itself.
    t_held.removeOne(this);
    // One still lent is closed when its operation gives it back.
    if (!lent_)
        sqlite3_close_v2(db_);
}

SqlConnection SQLiteHelper::lend(HeldConnection& held, const QString& bundlePath, int flags)
{
    // One lend at a time: a nested open of the same bundle while the connection is out gets a
    // separate new connection.
    if (held.lent_)
        return openNew(bundlePath, flags);
    // Encoded for the file system, so the file's device and inode can be compared with those seen
    // at the last open.
    const QByteArray file =
        QFile::encodeName(QDir(bundlePath).filePath(QStringLiteral("database.db")));
    struct stat status {};
    // A file replaced since (a copy renamed over it) is opened again: the old connection would
    // go on writing to the file no longer there.
    if (held.db_ &&
        (::stat(file.constData(), &status) != 0 || quint64(status.st_dev) != held.device_ ||
         quint64(status.st_ino) != held.inode_)) {
        sqlite3_close_v2(held.db_);
        held.db_ = nullptr;
    }
    if (!held.db_) {
        // NOMUTEX because the holder and its connection belong to this thread's list alone. The
        // stat right after the open records which file this connection has.
        SqlConnection opened = openNew(bundlePath, flags | SQLITE_OPEN_NOMUTEX);
        if (!opened || ::stat(file.constData(), &status) != 0)
            return {};
        sqlite3_stmt* cache = nullptr;
        // The cache size the connection starts with, kept so giveBack can restore it after an
        // operation changed it.
        if (sqlite3_prepare_v2(opened.handle(), "PRAGMA main.cache_size", -1, &cache, nullptr) !=
                SQLITE_OK ||
            sqlite3_step(cache) != SQLITE_ROW) {
            sqlite3_finalize(cache);
            return {};
        }
        held.cacheSize_ = sqlite3_column_int(cache, 0);
        sqlite3_finalize(cache);
        // The holder now keeps the handle; `opened` is left empty.
        held.db_ = std::exchange(opened.db_, nullptr);
        held.device_ = quint64(status.st_dev);
        held.inode_ = quint64(status.st_ino);
        ++held.opens_;
    }
    // The holder's flag blocks a second lend until giveBack clears it.
    held.lent_ = true;
    SqlConnection lent(held.db_);
    lent.lent_ = true;
    return lent;
}

// Looks only at this thread's holders; a handle none of them has out is closed and the result of
// the close is returned. For a lent handle, `failed` asks for it to be closed, and then true comes
// back. A clean-up that fails closes the handle too and returns false.
bool SQLiteHelper::giveBack(sqlite3* db, bool failed)
{
    const auto held = std::find_if(t_held.cbegin(), t_held.cend(), [db](const HeldConnection* h) {
        return h->db_ == db && h->lent_;
    });
    if (held == t_held.cend())
        return sqlite3_close_v2(db) == SQLITE_OK;
    HeldConnection& h = **held;
    h.lent_ = false;
    // As a new connection: no transaction, no attachment, the cache it was opened with.
    bool clean = !failed && (sqlite3_get_autocommit(db) != 0 ||
                             sqlite3_exec(db, "ROLLBACK", nullptr, nullptr, nullptr) == SQLITE_OK);
    // Names 0 and 1 are main and temp. Each DETACH moves the next attachment down to 2, so the
    // loop runs until none is left.
    while (clean && sqlite3_db_name(db, 2)) {
        const QByteArray detach =
            "DETACH DATABASE " + quotedName(QString::fromUtf8(sqlite3_db_name(db, 2))).toUtf8();
        clean = sqlite3_exec(db, detach.constData(), nullptr, nullptr, nullptr) == SQLITE_OK;
    }
    const QByteArray cache = "PRAGMA main.cache_size = " + QByteArray::number(h.cacheSize_);
    clean = clean && sqlite3_exec(db, cache.constData(), nullptr, nullptr, nullptr) == SQLITE_OK;
    if (clean)
        return true;
    sqlite3_close_v2(db);
    // Cleared so the next lend opens the file afresh.
    h.db_ = nullptr;
    return failed; // closed as asked, or as a connection that could not be cleaned
}

SqlConnection SQLiteHelper::openFile(const QString& bundlePath, int flags, const char* vfs)
{
    if (bundlePath.isEmpty())
        return {};
    // A holder for the same cleaned path on this thread lends its connection; any other open, or a
    // thread without holders, gets a new connection.
    if (!t_held.isEmpty()) {
        const QString key = bundleKey(bundlePath);
        for (HeldConnection* held : std::as_const(t_held))
            if (held->key_ == key)
                return lend(*held, bundlePath, flags);
    }
    return openNew(bundlePath, flags, vfs);
}

SqlConnection SQLiteHelper::openNew(const QString& bundlePath, int flags, const char* vfs)
{
    // SQLite takes the file name as UTF-8.
    const QByteArray file = QDir(bundlePath).filePath(QStringLiteral("database.db")).toUtf8();
    sqlite3* db = nullptr;
    const int rc = sqlite3_open_v2(file.constData(), &db, flags, vfs);
    // Wrapped before any check: sqlite3_open_v2 can hand back a handle even when it fails, and the
    // failure paths close it through the wrapper.
    SqlConnection connection(db);
    if (rc != SQLITE_OK || !runsNoCodeOfTheFile(db)) {
        connection.closeAfterFailure();
        return {};
    }
    // A copy nobody trusts yet is flushed once when it is done, not at each commit.
    if (marked(bundlePath) &&
        sqlite3_exec(db, "PRAGMA synchronous = OFF", nullptr, nullptr, nullptr) != SQLITE_OK) {
        connection.closeAfterFailure();
        return {};
    }
    return connection;
}

bool SQLiteHelper::attachForReading(SqlConnection& db, const QString& bundlePath,
                                    const QString& schema)
{
    // Only a URI asks for a read-only attachment: a plain name would be made when missing.
    const QString file = QDir(bundlePath).absoluteFilePath(QStringLiteral("database.db"));
    // A missing file fails here rather than being created; the connection is closed on this
    // failure as on the others.
    if (!db || sqlite3_compileoption_used("USE_URI") == 0 || !QFileInfo(file).isFile()) {
        db.closeAfterFailure();
        return false;
    }
    SqlStatement attach =
        prepareSql(QStringLiteral("ATTACH DATABASE ?1 AS ") + quotedName(schema), db);
    // A file: URI with mode=ro, so the attachment can be read but neither written nor created.
    const QByteArray uri = QUrl::fromLocalFile(file).toEncoded() + "?mode=ro";
    return attach && attach.bindText(1, uri) && finalizeStatement(attach);
}

SqlConnection SQLiteHelper::openDbAtPath(const QString& bundlePath)
{
    return openFile(bundlePath, SQLITE_OPEN_READWRITE);
}

SqlConnection SQLiteHelper::openDbAtPathForThisThread(const QString& bundlePath)
{
    // NOMUTEX drops SQLite's per-connection locking, so the caller must keep the connection to one
    // thread.
    return openFile(bundlePath, SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX);
}

SqlConnection SQLiteHelper::openDbToScanForThisThread(const QString& bundlePath)
{
    return openFile(bundlePath, SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX, ScanReadVfs::name());
}

SqlConnection SQLiteHelper::createDbAtPath(const QString& bundlePath)
{
    // SQLITE_OPEN_CREATE makes database.db when it is missing; the bundle folder itself must
    // already exist.
    return openFile(bundlePath, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE);
}

bool SQLiteHelper::closeDatabase(SqlConnection& db)
{
    return db.close();
}

SqlConnection SQLiteHelper::beginTransactionForDbAtPath(const QString& bundlePath)
{
    SqlConnection db = openDbAtPath(bundlePath);
    // An empty connection comes back when the open or the BEGIN fails.
    if (!db || !executeSql(QStringLiteral("begin transaction"), db))
        return {};
    return db;
}

bool SQLiteHelper::commitTransactionForDatabase(SqlConnection& db)
{
    return executeSql(QStringLiteral("commit"), db);
}

SqlStatement SQLiteHelper::prepareSql(const QString& sql, SqlConnection& db)
{
    if (!db)
        return {};
    const QByteArray text = sql.toUtf8();
    sqlite3_stmt* stmt = nullptr;
    const int rc =
        sqlite3_prepare_v2(db.handle(), text.constData(), int(text.size()), &stmt, nullptr);
    // An SQL text with no statement, only blanks or comments, gives SQLITE_OK and no statement,
    // and counts as a failure too; any failure closes the connection.
    if (rc != SQLITE_OK || !stmt) {
        if (stmt)
            sqlite3_finalize(stmt);
        db.closeAfterFailure();
        return {};
    }
    return SqlStatement(stmt, &db);
}

bool SQLiteHelper::finalizeStatement(SqlStatement& statement, bool doStep)
{
    // A statement whose prepare or bind failed is already empty and reports failure.
    if (!statement)
        return false;
    // The finalize result carries the step's error, so the step result itself is not needed.
    if (doStep)
        sqlite3_step(statement.handle());
    return statement.finalize();
}

bool SQLiteHelper::executeSql(const QString& sql, SqlConnection& db)
{
    SqlStatement statement = prepareSql(sql, db);
    return finalizeStatement(statement);
}

qint64 SQLiteHelper::lastInsertRowId(const SqlConnection& db)
{
    return db ? sqlite3_last_insert_rowid(db.handle()) : -1;
}

std::optional<QStringList> SQLiteHelper::tablesInDatabase(SqlConnection& db)
{
    SqlStatement statement =
        prepareSql(QStringLiteral("SELECT name FROM sqlite_master WHERE type = 'table'"), db);
    if (!statement)
        return std::nullopt;
    QStringList names;
    SqlStatement::Step step;
    // Done ends the loop; only Failed turns the names read so far into nullopt.
    while ((step = statement.step()) == SqlStatement::Step::Row)
        names.append(stringFromColumn(0, statement));
    if (step == SqlStatement::Step::Failed)
        return std::nullopt;
    return names;
}

std::optional<QStringList> SQLiteHelper::columnsOfTable(const QString& table, SqlConnection& db)
{
    SqlStatement statement =
        prepareSql(QStringLiteral("PRAGMA table_info(%1)").arg(quotedName(table)), db);
    if (!statement)
        return std::nullopt;
    QStringList names;
    SqlStatement::Step step;
    // Column 1 of table_info is the column name. An unknown table gives no rows, so the result is
    // an empty list, not nullopt.
    while ((step = statement.step()) == SqlStatement::Step::Row)
        names.append(stringFromColumn(1, statement));
    if (step == SqlStatement::Step::Failed)
        return std::nullopt;
    return names;
}

qint64 SQLiteHelper::userVersionForDatabase(SqlConnection& db)
{
    SqlStatement statement = prepareSql(QStringLiteral("PRAGMA user_version"), db);
    if (!statement)
        return 0;
    if (statement.step() != SqlStatement::Step::Row)
        return 0;
    return integer64FromColumn(0, statement);
}

bool SQLiteHelper::setUserVersion(qint64 version, SqlConnection& db)
{
    return executeSql(QStringLiteral("PRAGMA user_version = %1").arg(SqlLiteral::integer(version)),
                      db);
}

QString SQLiteHelper::fieldsListFromArray(const std::optional<QStringList>& fields)
{
    if (!fields)
        return QStringLiteral("*");
    return fields->join(QStringLiteral(", "));
}

QString SQLiteHelper::setExpressionFromFieldsAndValues(const SqlAssignments& assignments)
{
    QStringList parts;
    // Column names go in as given, without quoting.
    for (const auto& [column, value] : assignments)
        parts.append(column + QStringLiteral(" = ") + value.sqlText());
    return parts.join(QStringLiteral(", "));
}

QString SQLiteHelper::whereExpressionFromConditions(const std::optional<SqlConditions>& conditions)
{
    // No conditions give "1", so `where 1` matches every row.
    if (!conditions)
        return QStringLiteral("1");
    QString text;
    for (qsizetype i = 0; i < conditions->size(); ++i) {
        const SqlCondition& c = conditions->at(i);
        // An empty joiner means AND and an empty operator means =: conditions (a, "", x) then (b,
        // "<", y) with joiner OR read as `a = X OR b < Y`, where X and Y are the values' text.
        if (i > 0)
            text += QLatin1Char(' ') + (c.logical.isEmpty() ? QStringLiteral("AND") : c.logical) +
                    QLatin1Char(' ');
        text += c.field + QLatin1Char(' ') + (c.op.isEmpty() ? QStringLiteral("=") : c.op) +
                QLatin1Char(' ') + c.value.sqlText();
    }
    return text;
}

QString SQLiteHelper::fieldColumn(qint64 fieldId)
{
    // Field 42 becomes `42`: a bare number would be read as a literal, not as a column.
    return QLatin1Char('`') + QString::number(fieldId) + QLatin1Char('`');
}

QString SQLiteHelper::quotedName(const QString& name)
{
    // Backquotes inside the name are doubled, so a`b becomes `a``b`.
    QString doubled = name;
    doubled.replace(QLatin1Char('`'), QLatin1String("``"));
    return QLatin1Char('`') + doubled + QLatin1Char('`');
}

SqlStatement SQLiteHelper::prepareSelectSqlInTable(const QString& table,
                                                   const std::optional<QStringList>& fields,
                                                   const std::optional<SqlConditions>& conditions,
                                                   SqlConnection& db)
{
    // The table name goes in as given; only the condition values are bound.
    const QString sql =
        QStringLiteral("select %1 from %2 where %3")
            .arg(fieldsListFromArray(fields), table, whereExpressionFromConditions(conditions));
    return prepareBound(sql, conditionValues(conditions), db);
}

bool SQLiteHelper::recordExistsInTable(const QString& table,
                                       const std::optional<SqlConditions>& conditions,
                                       SqlConnection& db)
{
    SqlStatement statement =
        prepareSelectSqlInTable(table, QStringList{QStringLiteral("0")}, conditions, db);
    if (!statement)
        return false;
    const bool exists = statement.step() == SqlStatement::Step::Row;
    if (statement)
        statement.finalize();
    return exists;
}

SqlStatement SQLiteHelper::prepareDeleteSqlInTable(const QString& table,
                                                   const std::optional<SqlConditions>& conditions,
                                                   SqlConnection& db)
{
    const QString sql = QStringLiteral("delete from %1 where %2")
                            .arg(table, whereExpressionFromConditions(conditions));
    return prepareBound(sql, conditionValues(conditions), db);
}

SqlStatement SQLiteHelper::prepareDeleteSqlForRecID(qint64 recId, const QString& table,
                                                    SqlConnection& db)
{
    // Matches on the table's id column.
    return prepareDeleteSqlInTable(
        table, SqlConditions{{QStringLiteral("id"), QStringLiteral("="), SqlValue::integer(recId)}},
        db);
}

SqlStatement SQLiteHelper::prepareInsertInTable(const QString& table, const QStringList& fields,
                                                const QList<SqlValue>& values, SqlConnection& db)
{
    QStringList literals;
    for (const SqlValue& v : values)
        literals.append(v.sqlText());
    // Each value's text fills VALUES in column order, and the same list is bound, so bound values
    // take parameters in that order.
    const QString sql =
        QStringLiteral("INSERT INTO %1 (%2) VALUES (%3)")
            .arg(table, fields.join(QStringLiteral(", ")), literals.join(QStringLiteral(", ")));
    return prepareBound(sql, values, db);
}

SqlStatement SQLiteHelper::prepareUpdateSqlInTable(const QString& table,
                                                   const SqlAssignments& assignments,
                                                   const std::optional<SqlConditions>& conditions,
                                                   SqlConnection& db)
{
    const QString sql = QStringLiteral("UPDATE %1 SET %2 WHERE %3")
                            .arg(table, setExpressionFromFieldsAndValues(assignments),
                                 whereExpressionFromConditions(conditions));
    // SET values come before WHERE values, matching the order of their text in the statement.
    return prepareBound(sql, assignmentValues(assignments) + conditionValues(conditions), db);
}

SqlStatement SQLiteHelper::prepareUpdateSqlForRecID(qint64 recId, const QString& table,
                                                    const SqlAssignments& assignments,
                                                    SqlConnection& db)
{
    return prepareUpdateSqlInTable(
        table, assignments,
        SqlConditions{{QStringLiteral("id"), QStringLiteral("="), SqlValue::integer(recId)}}, db);
}

bool SQLiteHelper::deleteRecordsInTable(const QString& table,
                                        const std::optional<SqlConditions>& conditions,
                                        SqlConnection& db)
{
    SqlStatement statement = prepareDeleteSqlInTable(table, conditions, db);
    return finalizeStatement(statement);
}

bool SQLiteHelper::deleteRecordWithID(qint64 recId, const QString& table, SqlConnection& db)
{
    SqlStatement statement = prepareDeleteSqlForRecID(recId, table, db);
    return finalizeStatement(statement);
}

bool SQLiteHelper::insertRecordsInTable(const QString& table, const QStringList& fields,
                                        const QList<SqlValue>& values, SqlConnection& db)
{
    SqlStatement statement = prepareInsertInTable(table, fields, values, db);
    return finalizeStatement(statement);
}

bool SQLiteHelper::updateRecordsInTable(const QString& table, const SqlAssignments& assignments,
                                        const std::optional<SqlConditions>& conditions,
                                        SqlConnection& db)
{
    SqlStatement statement = prepareUpdateSqlInTable(table, assignments, conditions, db);
    return finalizeStatement(statement);
}

bool SQLiteHelper::updateRecordWithID(qint64 recId, const QString& table,
                                      const SqlAssignments& assignments, SqlConnection& db)
{
    SqlStatement statement = prepareUpdateSqlForRecID(recId, table, assignments, db);
    return finalizeStatement(statement);
}

bool SQLiteHelper::updateRecordWithID(qint64 recId, const QString& table, const QString& column,
                                      const SqlValue& value, SqlConnection& db)
{
    return updateRecordWithID(recId, table, SqlAssignments{{column, value}}, db);
}

int SQLiteHelper::integerFromColumn(int column, const SqlStatement& statement)
{
    return sqlite3_column_int(statement.handle(), column);
}

qint64 SQLiteHelper::integer64FromColumn(int column, const SqlStatement& statement)
{
    return sqlite3_column_int64(statement.handle(), column);
}

double SQLiteHelper::doubleFromColumn(int column, const SqlStatement& statement)
{
    return sqlite3_column_double(statement.handle(), column);
}

QVariant SQLiteHelper::numberFromColumn(int column, const SqlStatement& statement)
{
    return QVariant(integerFromColumn(column, statement));
}

QVariant SQLiteHelper::longNumberFromColumn(int column, const SqlStatement& statement)
{
    // Read as a real and cut to a whole number, so a real column value of 3.9 gives 3.
    return QVariant(longNumberFromValue(doubleFromColumn(column, statement)));
}

qint64 SQLiteHelper::longNumberFromValue(double value)
{
    // Cuts toward zero: 3.9 gives 3 and -3.9 gives -3. NaN, infinities and anything beyond ±9.2e18
    // give 0; the negated test catches NaN, and the bound stays under 2^63 so the cast is defined.
    const double whole = std::trunc(value);
    constexpr double limit = 9.2e18;
    if (!(whole > -limit && whole < limit))
        return 0;
    return qint64(whole);
}

QDateTime SQLiteHelper::dateFromColumn(int column, const SqlStatement& statement)
{
    // Seconds since the epoch; zero, negative and NaN give an invalid date. 1.5 seconds gives 1500
    // milliseconds, rounded to the nearest millisecond.
    const double seconds = doubleFromColumn(column, statement);
    if (!(seconds > 0))
        return {};
    return QDateTime::fromMSecsSinceEpoch(qint64(std::llround(seconds * 1000.0)), Qt::UTC);
}

QString SQLiteHelper::stringFromColumn(int column, const SqlStatement& statement)
{
    const auto* text =
        reinterpret_cast<const char*>(sqlite3_column_text(statement.handle(), column));
    // A NULL column gives an empty string. The length comes from the byte count, asked for after
    // the text, so it measures the text already converted.
    if (!text)
        return QStringLiteral("");
    return QString::fromUtf8(text, sqlite3_column_bytes(statement.handle(), column));
}

int SQLiteHelper::bytesFromColumn(int column, const SqlStatement& statement)
{
    return sqlite3_column_bytes(statement.handle(), column);
}

const void* SQLiteHelper::blobFromColumn(int column, const SqlStatement& statement)
{
    return sqlite3_column_blob(statement.handle(), column);
}

std::optional<QByteArray> SQLiteHelper::dataFromColumn(int column, const SqlStatement& statement)
{
    const void* bytes = blobFromColumn(column, statement);
    // NULL, and also an empty blob, for which SQLite gives no pointer, come back as nullopt.
    if (!bytes)
        return std::nullopt;
    return QByteArray(static_cast<const char*>(bytes), bytesFromColumn(column, statement));
}

QImage SQLiteHelper::imageFromColumn(int column, const SqlStatement& statement)
{
    const std::optional<QByteArray> bytes = dataFromColumn(column, statement);
    // No bytes give a null image; otherwise Pictures::decode decides the result.
    if (!bytes)
        return {};
    return Pictures::decode(*bytes);
}

std::optional<QVariant> SQLiteHelper::propertyListFromColumn(int column,
                                                             const SqlStatement& statement)
{
    const std::optional<QByteArray> bytes = dataFromColumn(column, statement);
    // No bytes or zero bytes give nullopt before any parse.
    if (!bytes || bytes->isEmpty())
        return std::nullopt;
    return Plist::fromBinary(*bytes);
}
