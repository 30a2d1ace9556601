// Copying records between two bundles' records tables in SQL, as the load and an add would.
#include "RecordRowCopy.h"

#include "RecordStore.h"
#include "SQLiteHelper.h"
#include "SqliteRealText.h"

#include <sqlite3.h>

#include <QStringList>

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace {

// SQLite takes no more arguments to a function: the ID, the two times and the values.
constexpr int kMostColumns = 120;
// Integers up to this size are the same as reals: the load reads some of them as reals.
constexpr qint64 kExactInteger = qint64(1) << 53;

// Strict UTF-8 that a text decoder gives back byte for byte: no overlong forms, surrogates or
// values past U+10FFFF, and no byte-order mark or noncharacter U+FFFE/U+FFFF.
bool plainUtf8(const unsigned char* text, int size)
{
    int i = 0;
    while (i < size) {
        const unsigned char c = text[i];
        if (c < 0x80) {
            ++i;
            continue;
        }
        int length = 0;
        char32_t code = 0;
        if (c >= 0xC2 && c <= 0xDF) {
            length = 2;
            code = c & 0x1F;
        } else if (c >= 0xE0 && c <= 0xEF) {
            length = 3;
            code = c & 0x0F;
        } else if (c >= 0xF0 && c <= 0xF4) {
            length = 4;
            code = c & 0x07;
        } else {
            return false;
        }
        if (i + length > size)
            return false;
        for (int k = 1; k < length; ++k) {
            const unsigned char next = text[i + k];
            if ((next & 0xC0) != 0x80)
                return false;
            code = (code << 6) | (next & 0x3F);
        }
        const char32_t smallest = length == 2 ? 0x80 : length == 3 ? 0x800 : 0x10000;
        if (code < smallest || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF) ||
            code == 0xFEFF || code == 0xFFFE || code == 0xFFFF)
            return false;
        i += length;
    }
    return true;
}

bool plainText(sqlite3_value* value)
{
    const unsigned char* text = sqlite3_value_text(value);
    return text && plainUtf8(text, sqlite3_value_bytes(value));
}

// A real whose text SQLite writes without an exponent: the load reads that text.
bool realWithPlainText(double value)
{
    char text[kSqliteRealTextRoom];
    return value == 0 || sqliteRealText(value, text) != 0;
}

// Whether `value`, of a field stored as `storage`, is one the statement's expression for that
// storage (columnExpression) stores as loading and adding it would.
bool carriedBySql(FieldStorage storage, sqlite3_value* value)
{
    const int type = sqlite3_value_type(value);
    switch (storage) {
    case FieldStorage::Text:
        // A real is read as SQLite's text for it, written in plain digits where SQLite uses an
        // exponent.
        return type == SQLITE_NULL || type == SQLITE_INTEGER ||
               (type == SQLITE_FLOAT && realWithPlainText(sqlite3_value_double(value))) ||
               (type == SQLITE_TEXT && plainText(value));
    case FieldStorage::Password: // read as SQLite's text, whatever it holds
        return type == SQLITE_NULL || type == SQLITE_INTEGER || type == SQLITE_FLOAT ||
               (type == SQLITE_TEXT && plainText(value));
    case FieldStorage::Number: {
        // Read as text and that text as a number again: the same number when its text holds
        // all of it. A text is read by the program's own rules.
        if (type == SQLITE_NULL)
            return true;
        if (type == SQLITE_INTEGER) {
            const qint64 number = sqlite3_value_int64(value);
            return number > -kExactInteger && number < kExactInteger;
        }
        if (type != SQLITE_FLOAT)
            return false;
        const double real = sqlite3_value_double(value);
        return real == 0 ? !std::signbit(real) : realWithPlainText(real);
    }
    case FieldStorage::TextPair: {
        // "a,b" is read as its two parts and written joined again; a third part would be lost.
        if (type == SQLITE_NULL)
            return true;
        if (type != SQLITE_TEXT || !plainText(value))
            return false;
        const auto* text = reinterpret_cast<const char*>(sqlite3_value_text(value));
        const int size = sqlite3_value_bytes(value);
        int commas = 0;
        for (int i = 0; i < size; ++i)
            commas += text[i] == ',';
        return commas == 1;
    }
    case FieldStorage::Choice:
        if (type == SQLITE_NULL)
            return true;
        if (type != SQLITE_INTEGER)
            return false;
        return sqlite3_value_int64(value) > -kExactInteger &&
               sqlite3_value_int64(value) < kExactInteger;
    case FieldStorage::Picture:
        // A picture comes in under a new ID: its record is added one by one.
        return sqlite3_value_int64(value) <= 0;
    case FieldStorage::None:
        return true;
    case FieldStorage::NumberPair:
        break;
    }
    return false;
}

// The value the target stores for a value of the source carried by SQL (carriedBySql).
QString columnExpression(FieldStorage storage, const QString& column)
{
    switch (storage) {
    case FieldStorage::Text:
    case FieldStorage::Password:
        return QStringLiteral("CASE WHEN %1 IS NULL THEN '' ELSE CAST(%1 AS TEXT) END").arg(column);
    case FieldStorage::Number:
        return QStringLiteral("CASE WHEN %1 IS NULL THEN 0.0 ELSE CAST(%1 AS REAL) END")
            .arg(column);
    case FieldStorage::TextPair:
        return QStringLiteral("CASE WHEN %1 IS NULL THEN ',' ELSE %1 END").arg(column);
    case FieldStorage::Choice:
        return QStringLiteral("CASE WHEN %1 IS NULL THEN 0 ELSE %1 END").arg(column);
    case FieldStorage::Picture:
        return QStringLiteral("0");
    case FieldStorage::None:
    case FieldStorage::NumberPair:
        break;
    }
    return QStringLiteral("NULL");
}

// What the statement's functions share: the rows asked for and what became of each.
struct Plan {
    enum class State : char { Unseen, Copied, Left };

    const QList<RecordRowCopy::Row>& rows; // rising source IDs
    QList<FieldStorage> storages;
    QList<State> states;
    qsizetype last = 0; // the row last found

    // The row of source ID `id`, or -1. The table is read in the rows' order: mostly the one
    // after the last.
    qsizetype find(qint64 id)
    {
        for (const qsizetype at : {last, last + 1})
            if (at < rows.size() && rows.at(at).fromId == id)
                return last = at;
        const auto it = std::lower_bound(
            rows.cbegin(), rows.cend(), id,
            [](const RecordRowCopy::Row& row, qint64 wanted) { return row.fromId < wanted; });
        if (it == rows.cend() || it->fromId != id)
            return -1;
        return last = it - rows.cbegin();
    }
};

// cx_take(id, created, modified, value...): 1 when the row is one asked for and is copied as it
// is, 0 otherwise. A row asked for that holds a value only an add writes the same way, or other
// times than were read, is left for the caller.
void takeRow(sqlite3_context* context, int count, sqlite3_value** values)
{
    auto* plan = static_cast<Plan*>(sqlite3_user_data(context));
    const qsizetype at = plan->find(sqlite3_value_int64(values[0]));
    if (at < 0) {
        sqlite3_result_int(context, 0);
        return;
    }
    Plan::State& state = plan->states[at];
    // Two rows of one ID: which of them was read cannot be told.
    if (state != Plan::State::Unseen) {
        sqlite3_result_error(context, "one record ID on two rows", -1);
        return;
    }
    const RecordRowCopy::Row& row = plan->rows.at(at);
    const double created = sqlite3_value_double(values[1]);
    // A creation time of 0 stands for the moment of the add.
    bool carried =
        created == row.created && created != 0 && sqlite3_value_double(values[2]) == row.modified;
    for (int i = 3; i < count && carried; ++i)
        carried = carriedBySql(plan->storages.at(i - 3), values[i]);
    state = carried ? Plan::State::Copied : Plan::State::Left;
    sqlite3_result_int(context, carried ? 1 : 0);
}

// cx_to_id(id): the target ID of a row asked for.
void targetId(sqlite3_context* context, int, sqlite3_value** values)
{
    auto* plan = static_cast<Plan*>(sqlite3_user_data(context));
    const qsizetype at = plan->find(sqlite3_value_int64(values[0]));
    if (at < 0)
        sqlite3_result_null(context);
    else
        sqlite3_result_int64(context, plan->rows.at(at).toId);
}

// cx_time(time): a record's time as an add writes it.
void writtenTime(sqlite3_context* context, int, sqlite3_value** values)
{
    sqlite3_result_double(context, RecordStore::writtenTime(sqlite3_value_double(values[0])));
}

} // namespace

std::optional<QList<qsizetype>> RecordRowCopy::copy(SqlConnection& db, const QString& sourceBundle,
                                                    const QList<Column>& columns,
                                                    const QList<Row>& rows)
{
    if (!db || columns.size() > kMostColumns)
        return std::nullopt;
    for (qsizetype i = 1; i < rows.size(); ++i)
        if (rows.at(i - 1).fromId >= rows.at(i).fromId)
            return std::nullopt;
    Plan plan{rows, {}, QList<Plan::State>(rows.size(), Plan::State::Unseen)};

    QStringList targets{QStringLiteral("id")};
    QStringList expressions{QStringLiteral("cx_to_id(s.id)")};
    QStringList taken{QStringLiteral("s.id"), QStringLiteral("s.create_date"),
                      QStringLiteral("s.edit_date")};
    for (const Column& column : columns) {
        const FieldStorage storage = fieldTypeTraits(column.type).storage;
        const QString from = QStringLiteral("s.") + SQLiteHelper::fieldColumn(column.fromFieldId);
        plan.storages.append(storage);
        targets.append(SQLiteHelper::fieldColumn(column.toFieldId));
        expressions.append(columnExpression(storage, from));
        taken.append(from);
    }
    targets << QStringLiteral("create_date") << QStringLiteral("edit_date");
    expressions << QStringLiteral("cx_time(s.create_date)")
                << QStringLiteral("cx_time(s.edit_date)");

    sqlite3* handle = db.handle();
    const int flags = SQLITE_UTF8 | SQLITE_DIRECTONLY;
    if (sqlite3_create_function(handle, "cx_take", int(taken.size()), flags, &plan, takeRow,
                                nullptr, nullptr) != SQLITE_OK ||
        sqlite3_create_function(handle, "cx_to_id", 1, flags, &plan, targetId, nullptr, nullptr) !=
            SQLITE_OK ||
        sqlite3_create_function(handle, "cx_time", 1, flags | SQLITE_DETERMINISTIC, nullptr,
                                writtenTime, nullptr, nullptr) != SQLITE_OK)
        return std::nullopt;
    const auto forget = [handle, &taken] {
        sqlite3_create_function(handle, "cx_take", int(taken.size()), SQLITE_UTF8, nullptr, nullptr,
                                nullptr, nullptr);
        sqlite3_create_function(handle, "cx_to_id", 1, SQLITE_UTF8, nullptr, nullptr, nullptr,
                                nullptr);
        sqlite3_create_function(handle, "cx_time", 1, SQLITE_UTF8, nullptr, nullptr, nullptr,
                                nullptr);
    };

    // In the source's order, which is the order of the target IDs: each row goes at the end of
    // the target's table.
    const QString sql =
        QStringLiteral("INSERT INTO main.data_table (%1) SELECT %2 FROM cx_source.data_table AS s "
                       "WHERE cx_take(%3) ORDER BY s.rowid")
            .arg(targets.join(QStringLiteral(", ")), expressions.join(QStringLiteral(", ")),
                 taken.join(QStringLiteral(", ")));
    // A failed step closes the connection, and the transaction goes with it.
    const bool copied =
        SQLiteHelper::attachForReading(db, sourceBundle, QStringLiteral("cx_source")) &&
        SQLiteHelper::executeSql(QStringLiteral("BEGIN"), db) &&
        SQLiteHelper::executeSql(sql, db) && SQLiteHelper::commitTransactionForDatabase(db);
    if (db)
        forget();
    if (!copied)
        return std::nullopt;
    QList<qsizetype> left;
    for (qsizetype i = 0; i < rows.size(); ++i)
        if (plan.states.at(i) != Plan::State::Copied)
            left.append(i);
    return left;
}
