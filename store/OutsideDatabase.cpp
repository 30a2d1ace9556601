#include "OutsideDatabase.h"

#include "SQLiteHelper.h"

#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>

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

namespace {

constexpr int kCheckTimeMs = 5000;
constexpr int kCheckValueBytes = 64 * 1024 * 1024;
constexpr qsizetype kMaxDefaultLength = 1000;

// SQLite's own bookkeeping: AUTOINCREMENT counters and the statistics of ANALYZE.
bool isBookkeepingTable(const QString& name)
{
    static const QStringList names{QStringLiteral("sqlite_sequence"),
                                   QStringLiteral("sqlite_stat1"), QStringLiteral("sqlite_stat2"),
                                   QStringLiteral("sqlite_stat3"), QStringLiteral("sqlite_stat4")};
    return names.contains(name, Qt::CaseInsensitive);
}

// A number, a quoted text or blob, NULL, TRUE or FALSE: nothing that runs when a row is written.
bool isPlainLiteral(const QString& text)
{
    static const QRegularExpression literal(
        QStringLiteral("^\\s*(?:[+-]?\\s*(?:\\d+(?:\\.\\d*)?|\\.\\d+)(?:[eE][+-]?\\d+)?"
                       "|'(?:[^']|'')*'|[xX]'[0-9A-Fa-f]*'|(?i:null|true|false))\\s*$"));
    return text.size() <= kMaxDefaultLength && literal.match(text).hasMatch();
}

enum class Verdict { Own, Foreign, Failed };

// The columns of one table: stored ones only, with plain defaults.
Verdict checkColumns(const QString& table, SqlConnection& db)
{
    SqlStatement statement = SQLiteHelper::prepareSql(
        QStringLiteral("SELECT hidden, dflt_value IS NULL, dflt_value FROM pragma_table_xinfo(?)"),
        db);
    if (!statement || !statement.bind(1, table))
        return Verdict::Failed;
    SqlStatement::Step step;
    while ((step = statement.step()) == SqlStatement::Step::Row) {
        if (SQLiteHelper::integer64FromColumn(0, statement) != 0)
            return Verdict::Foreign;
        if (SQLiteHelper::integer64FromColumn(1, statement) == 0 &&
            !isPlainLiteral(SQLiteHelper::stringFromColumn(2, statement)))
            return Verdict::Foreign;
    }
    return step == SqlStatement::Step::Done ? Verdict::Own : Verdict::Failed;
}

// A table's own text: no CHECK (an expression run on every write) and no ON CONFLICT (which
// lets a write silently replace or drop rows).
bool plainTableText(const QString& sql)
{
    const QStringList words = keywordsOf(sql);
    return !words.contains(QLatin1String("CHECK")) && !words.contains(QLatin1String("CONFLICT"));
}

Verdict checkSchema(SqlConnection& db)
{
    QStringList tables;
    {
        SqlStatement statement = SQLiteHelper::prepareSql(
            QStringLiteral("SELECT type, name, sql IS NULL, sql, rootpage FROM sqlite_master"), db);
        if (!statement)
            return Verdict::Failed;
        SqlStatement::Step step;
        while ((step = statement.step()) == SqlStatement::Step::Row) {
            const QString type = SQLiteHelper::stringFromColumn(0, statement);
            const QString name = SQLiteHelper::stringFromColumn(1, statement);
            const bool noText = SQLiteHelper::integer64FromColumn(2, statement) != 0;
            const QString sql = SQLiteHelper::stringFromColumn(3, statement);
            const qint64 rootPage = SQLiteHelper::integer64FromColumn(4, statement);
            if (type == QLatin1String("index")) {
                // Indexes SQLite makes for a primary key or UNIQUE have no text of their own.
                if (!noText)
                    return Verdict::Foreign;
                continue;
            }
            // Tests that make the file refuse a statement do it with a trigger of their own.
            if (type == QLatin1String("trigger") && SQLiteHelper::TestHook::triggersRun())
                continue;
            if (type != QLatin1String("table") || rootPage < 1)
                return Verdict::Foreign;
            if (isBookkeepingTable(name))
                continue;
            if (!bundleTables().contains(name, Qt::CaseInsensitive) || noText ||
                !plainTableText(sql))
                return Verdict::Foreign;
            tables.append(name);
        }
        if (step != SqlStatement::Step::Done)
            return Verdict::Failed;
    }
    for (const QString& table : std::as_const(tables)) {
        const Verdict verdict = checkColumns(table, db);
        if (verdict != Verdict::Own)
            return verdict;
    }
    return Verdict::Own;
}

} // namespace

Content schemaContent(SqlConnection& db)
{
    if (!db)
        return Content::Unreadable;
    switch (checkSchema(db)) {
    case Verdict::Own:
        return Content::Own;
    case Verdict::Foreign:
        return Content::Foreign;
    case Verdict::Failed:
        break;
    }
    return Content::Unreadable;
}

Content bundleContent(const QString& bundlePath)
{
    if (!QFileInfo(QDir(bundlePath).filePath(QStringLiteral("database.db"))).isFile())
        return Content::Unreadable;
    SqlConnection db = open(bundlePath, kCheckTimeMs, kCheckValueBytes);
    return schemaContent(db);
}

QStringList foreignBundlesIn(const QString& folder)
{
    QStringList foreign;
    const QStringList names =
        QDir(folder).entryList(QDir::Dirs | QDir::Hidden | QDir::NoDotAndDotDot, QDir::Name);
    for (const QString& name : names)
        if (bundleContent(QDir(folder).filePath(name)) == Content::Foreign)
            foreign.append(name);
    return foreign;
}

bool isForeign(const QString& bundlePath)
{
    return bundleContent(bundlePath) == Content::Foreign;
}

QStringList keywordsOf(const QString& sql)
{
    QStringList words;
    const qsizetype n = sql.size();
    qsizetype i = 0;
    // Skips past the closing `close` of a quoted part opened at i; a doubled one stays inside.
    auto skipQuoted = [&](QChar close) {
        ++i;
        while (i < n) {
            if (sql.at(i) == close) {
                if (i + 1 < n && sql.at(i + 1) == close && close != QLatin1Char(']')) {
                    i += 2;
                    continue;
                }
                ++i;
                return;
            }
            ++i;
        }
    };
    while (i < n) {
        const QChar c = sql.at(i);
        if (c == QLatin1Char('\'') || c == QLatin1Char('"') || c == QLatin1Char('`')) {
            skipQuoted(c);
        } else if (c == QLatin1Char('[')) {
            skipQuoted(QLatin1Char(']'));
        } else if (c == QLatin1Char('-') && i + 1 < n && sql.at(i + 1) == QLatin1Char('-')) {
            while (i < n && sql.at(i) != QLatin1Char('\n'))
                ++i;
        } else if (c == QLatin1Char('/') && i + 1 < n && sql.at(i + 1) == QLatin1Char('*')) {
            const qsizetype end = sql.indexOf(QLatin1String("*/"), i + 2);
            i = end < 0 ? n : end + 2;
        } else if (c.isLetter() || c == QLatin1Char('_')) {
            const qsizetype start = i;
            while (i < n && (sql.at(i).isLetterOrNumber() || sql.at(i) == QLatin1Char('_') ||
                             sql.at(i) == QLatin1Char('$')))
                ++i;
            words.append(sql.mid(start, i - start).toUpper());
        } else if (c.isDigit()) {
            // A number such as 1e5 is no word.
            while (i < n && (sql.at(i).isLetterOrNumber() || sql.at(i) == QLatin1Char('.')))
                ++i;
        } else {
            ++i;
        }
    }
    return words;
}

} // namespace OutsideDatabase
