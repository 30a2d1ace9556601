#pragma once

// How a copy of a record's row takes each value (RecordRowCopy::RowForm): shared by the copy,
// which checks the rows again as it copies them, and the load, which looks at them as it reads
// them. Inline: the load asks for every value of every row.
#include "FieldType.h"
#include "RecordRowCopy.h"
#include "RecordStore.h"
#include "SqliteRealText.h"

#include <sqlite3.h>

namespace rowforms {

// A real whose text SQLite writes without an exponent: the load reads that text.
inline bool realWithPlainText(double value)
{
    char text[kSqliteRealTextRoom];
    return value == 0 || sqliteRealText(value, text) != 0;
}

// One value as a function argument or as a column of a row being read (sqlite3_column_value,
// asked on the connection's one thread).
// Its type is asked once: the checks ask it again and again.
struct ArgumentValue {
    explicit ArgumentValue(sqlite3_value* value)
        : value(value), sqliteType(sqlite3_value_type(value))
    {
    }
    sqlite3_value* value;
    int sqliteType;
    int type() const { return sqliteType; }
    double real() const { return sqlite3_value_double(value); }
    qint64 integer() const { return sqlite3_value_int64(value); }
    const unsigned char* text() const { return sqlite3_value_text(value); }
    int bytes() const { return sqlite3_value_bytes(value); }
    bool plainReal() const { return realWithPlainText(real()); }
};

// Whether `value`, of a field stored as `storage`, is one the statement's expression for that
// storage (columnExpression) carries: every value is carried as it is held, an empty one too,
// but for a picture, which comes in under a new ID with its record added one by one.
template <typename Value> bool carriedBySql(FieldStorage storage, const Value& value)
{
    return storage != FieldStorage::Picture || value.integer() <= 0;
}

// Whether the target keeps `value`, carried by SQL (carriedBySql), in the very form the source
// holds it: all but picture bytes, which stand for no picture.
template <typename Value> bool storedAsIs(FieldStorage storage, const Value& value)
{
    return storage != FieldStorage::Picture || value.type() != SQLITE_BLOB;
}

// How a copy takes one value: as it is held, by an add of its row, or stored otherwise.
// Flattened: the load asks it for most values of every row.
template <typename Value>
[[gnu::flatten]] RecordRowCopy::RowForm formOf(FieldStorage storage, const Value& value)
{
    if (!carriedBySql(storage, value))
        return RecordRowCopy::RowForm::ByItself;
    return storedAsIs(storage, value) ? RecordRowCopy::RowForm::AsHeld
                                      : RecordRowCopy::RowForm::Otherwise;
}

// The form of a row's times, as the copy sorts a row, which then knows it holds the times that
// were read: its creation time 0 is the moment of its add. Other times go over as they are
// held, every digit kept.
template <typename Value> RecordRowCopy::RowForm timesForm(const Value& created, const Value&)
{
    return created.real() == 0 ? RecordRowCopy::RowForm::ByItself : RecordRowCopy::RowForm::AsHeld;
}

} // namespace rowforms
