#include "OutsideDatabase.h"

#include "SQLiteHelper.h"

#include <QDir>
#include <QFileInfo>
#include <QHash>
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

// What the store keeps in a column, and so which declared types keep it as written.
enum class Kind {
    RowId,      // INTEGER PRIMARY KEY: the row ID itself
    Text,       // a text the store binds: a numeric type would turn "007" into 7
    Number,     // a number: any type but a text one
    Any,        // picture and property-list bytes, which no type converts
    FieldValue, // a field's values, of every kind: no type at all
};

// The columns the store reads and writes in each table: the named ones, and in the records
// tables a field's, named by its decimal field ID. A column the store never names may be of any
// type (nothing is written to it).
Kind const* kindOf(const QString& table, const QString& column)
{
    using Columns = QHash<QString, Kind>;
    static const Columns records{{QStringLiteral("id"), Kind::RowId},
                                 {QStringLiteral("create_date"), Kind::Number},
                                 {QStringLiteral("edit_date"), Kind::Number}};
    static const QHash<QString, Columns> tables{
        {QStringLiteral("fields_table"),
         {{QStringLiteral("id"), Kind::RowId},
          {QStringLiteral("field_name"), Kind::Text},
          {QStringLiteral("field_type"), Kind::Number},
          {QStringLiteral("field_structure"), Kind::Any},
          {QStringLiteral("length"), Kind::Number},
          {QStringLiteral("order_index"), Kind::Number},
          {QStringLiteral("listviewcolinfo"), Kind::Number},
          {QStringLiteral("adjacent"), Kind::Number}}},
        {QStringLiteral("data_table"), records},
        {QStringLiteral("data_backup"), records},
        {QStringLiteral("general_info"),
         {{QStringLiteral("creation"), Kind::Number},
          {QStringLiteral("edit"), Kind::Number},
          {QStringLiteral("sync"), Kind::Number}}},
        {QStringLiteral("icon"),
         {{QStringLiteral("img"), Kind::Any},
          {QStringLiteral("length"), Kind::Number},
          {QStringLiteral("date"), Kind::Number}}},
        {QStringLiteral("layout_info"),
         {{QStringLiteral("label_font"), Kind::Text},
          {QStringLiteral("label_color"), Kind::Text},
          {QStringLiteral("text_font"), Kind::Text},
          {QStringLiteral("text_color"), Kind::Text},
          {QStringLiteral("background_mode"), Kind::Number},
          {QStringLiteral("background_color"), Kind::Text},
          {QStringLiteral("bkg_img"), Kind::Any},
          {QStringLiteral("bkg_length"), Kind::Number},
          {QStringLiteral("bkg_date"), Kind::Number},
          {QStringLiteral("date"), Kind::Number},
          {QStringLiteral("label_shadow"), Kind::Number},
          {QStringLiteral("label_shadow_color"), Kind::Text},
          {QStringLiteral("text_shadow"), Kind::Number},
          {QStringLiteral("text_shadow_color"), Kind::Text},
          {QStringLiteral("field_edges"), Kind::Number},
          {QStringLiteral("create_edit_date_display"), Kind::Number}}},
        {QStringLiteral("mac_sorting_parameters"),
         {{QStringLiteral("field_id"), Kind::Number}, {QStringLiteral("sorting"), Kind::Number}}},
        {QStringLiteral("groups"),
         {{QStringLiteral("name"), Kind::Text},
          {QStringLiteral("array"), Kind::Any},
          {QStringLiteral("array_length"), Kind::Number},
          {QStringLiteral("id"), Kind::Number},
          {QStringLiteral("smart"), Kind::Number},
          {QStringLiteral("match"), Kind::Number},
          {QStringLiteral("date"), Kind::Number}}},
        {QStringLiteral("iphone_font_preferences"),
         {{QStringLiteral("value_font_name"), Kind::Text},
          {QStringLiteral("value_font_size"), Kind::Number},
          {QStringLiteral("label_font_name"), Kind::Text},
          {QStringLiteral("label_font_size"), Kind::Number},
          {QStringLiteral("date"), Kind::Number}}},
        {QStringLiteral("iphone_background"),
         {{QStringLiteral("img"), Kind::Any},
          {QStringLiteral("length"), Kind::Number},
          {QStringLiteral("date"), Kind::Number},
          {QStringLiteral("source"), Kind::Number}}},
    };
    static const Kind fieldValue = Kind::FieldValue;
    static const Kind any = Kind::Any;
    const auto columns = tables.constFind(table.toLower());
    if (columns == tables.cend())
        return nullptr;
    const auto kind = columns->constFind(column.toLower());
    if (kind != columns->cend())
        return &*kind;
    static const QRegularExpression fieldId(QStringLiteral("^[0-9]+$"));
    const bool recordsTable =
        columns->value(QStringLiteral("id")) == Kind::RowId &&
        table.compare(QLatin1String("fields_table"), Qt::CaseInsensitive) != 0;
    return recordsTable && fieldId.match(column).hasMatch() ? &fieldValue : &any;
}

enum class Affinity { Integer, Text, None, Real, Numeric };

// SQLite's rule for the affinity of a declared type.
Affinity affinityOf(const QString& declared)
{
    const QString type = declared.toUpper();
    if (type.contains(QLatin1String("INT")))
        return Affinity::Integer;
    if (type.contains(QLatin1String("CHAR")) || type.contains(QLatin1String("CLOB")) ||
        type.contains(QLatin1String("TEXT")))
        return Affinity::Text;
    if (type.isEmpty() || type.contains(QLatin1String("BLOB")))
        return Affinity::None;
    if (type.contains(QLatin1String("REAL")) || type.contains(QLatin1String("FLOA")) ||
        type.contains(QLatin1String("DOUB")))
        return Affinity::Real;
    return Affinity::Numeric;
}

// Whether a column of `kind` declared as `type` keeps every value the store writes into it.
bool keepsValues(Kind kind, const QString& type)
{
    const Affinity affinity = affinityOf(type);
    switch (kind) {
    case Kind::RowId:
        return type.compare(QLatin1String("INTEGER"), Qt::CaseInsensitive) == 0;
    case Kind::Text:
        return affinity == Affinity::Text || affinity == Affinity::None;
    case Kind::Number:
        return affinity != Affinity::Text;
    case Kind::Any:
        return true;
    case Kind::FieldValue:
        return affinity == Affinity::None;
    }
    return false;
}

// Whether `column` of `table` is the table's row ID, as SQLite itself decides it: a read of the
// column that SQLite compiles into a read of the row ID. (A declared INTEGER PRIMARY KEY is not
// one with DESC in its column constraint, nor in a table WITHOUT ROWID.)
bool isRowIdAlias(const QString& table, const QString& column, SqlConnection& db)
{
    const auto quoted = [](QString name) {
        return QLatin1Char('"') + name.replace(QLatin1Char('"'), QLatin1String("\"\"")) +
               QLatin1Char('"');
    };
    SqlStatement statement = SQLiteHelper::prepareSql(
        QStringLiteral("EXPLAIN SELECT %1 FROM %2 NOT INDEXED").arg(quoted(column), quoted(table)),
        db);
    if (!statement)
        return false;
    bool rowId = false;
    while (statement.step() == SqlStatement::Step::Row) {
        const QString opcode = SQLiteHelper::stringFromColumn(1, statement);
        if (opcode == QLatin1String("Column"))
            return false;
        rowId = rowId || opcode == QLatin1String("Rowid");
    }
    return rowId;
}

// The columns of one table: those the store reads and writes only, stored, of types that keep
// what is written, with plain defaults, no NOT NULL and no key but the row ID.
Verdict checkColumns(const QString& table, SqlConnection& db)
{
    SqlStatement statement = SQLiteHelper::prepareSql(
        QStringLiteral("SELECT hidden, dflt_value IS NULL, dflt_value, name, type, \"notnull\", pk "
                       "FROM pragma_table_xinfo(?)"),
        db);
    if (!statement || !statement.bind(1, table))
        return Verdict::Failed;
    SqlStatement::Step step;
    bool rowId = false;
    while ((step = statement.step()) == SqlStatement::Step::Row) {
        if (SQLiteHelper::integer64FromColumn(0, statement) != 0)
            return Verdict::Foreign;
        if (SQLiteHelper::integer64FromColumn(1, statement) == 0 &&
            !isPlainLiteral(SQLiteHelper::stringFromColumn(2, statement)))
            return Verdict::Foreign;
        const Kind* kind = kindOf(table, SQLiteHelper::stringFromColumn(3, statement));
        if (!kind || !keepsValues(*kind, SQLiteHelper::stringFromColumn(4, statement)))
            return Verdict::Foreign;
        const bool key = SQLiteHelper::integer64FromColumn(6, statement) != 0;
        const bool notNull = SQLiteHelper::integer64FromColumn(5, statement) != 0;
        if (*kind == Kind::RowId) {
            if (SQLiteHelper::integer64FromColumn(6, statement) != 1 ||
                !isRowIdAlias(table, SQLiteHelper::stringFromColumn(3, statement), db))
                return Verdict::Foreign;
            rowId = true;
        } else if (key || notNull) {
            return Verdict::Foreign;
        }
    }
    if (step != SqlStatement::Step::Done)
        return Verdict::Failed;
    // Without its row ID the store could not name a record or a field it has just written.
    const Kind* id = kindOf(table, QStringLiteral("id"));
    return id && *id == Kind::RowId && !rowId ? Verdict::Foreign : Verdict::Own;
}

// A table's own text: no CHECK (an expression run on every write), no ON CONFLICT (which lets a
// write silently replace or drop rows), no UNIQUE (a second equal value refused), no foreign key
// or collation, and neither STRICT nor WITHOUT ROWID (a table whose writes and row IDs follow
// other rules than the store's).
bool plainTableText(const QString& sql)
{
    static const QStringList refused{QStringLiteral("CHECK"),   QStringLiteral("CONFLICT"),
                                     QStringLiteral("UNIQUE"),  QStringLiteral("STRICT"),
                                     QStringLiteral("WITHOUT"), QStringLiteral("REFERENCES"),
                                     QStringLiteral("COLLATE"), QStringLiteral("FOREIGN")};
    const QStringList words = keywordsOf(sql);
    for (const QString& word : refused)
        if (words.contains(word))
            return false;
    return true;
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
