#pragma once

// How a copy of a record's row takes each value (RecordRowCopy::RowForm): shared by the copy,
// which checks the rows again as it copies them, and the load, which looks at them as it reads
// them. Inline: the load asks for every value of every row.
#include "FieldType.h"
#include "RecordRowCopy.h"
#include "RecordStore.h"
#include "SqliteRealText.h"

#include <sqlite3.h>

#include <cstdint>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace rowforms {

// Integers up to this size are the same as reals: the load reads some of them as reals.
inline constexpr qint64 kExactInteger = qint64(1) << 53;

// Where the first byte with its high bit stands in the first `size` bytes of `text` (a character
// boundary, every byte before it being ASCII), or `size` when there is none. Sixteen or eight
// bytes are looked at a time; the last few overlap bytes already looked at rather than go byte
// by byte.
inline int asciiPrefix(const unsigned char* text, int size)
{
    constexpr std::uint64_t kHighBits = 0x8080808080808080u;
    const auto eightAt = [text](int at) {
        std::uint64_t eight = 0;
        std::memcpy(&eight, text + at, 8);
        return eight;
    };
    int i = 0;
#if defined(__SSE2__)
    for (; i + 16 <= size; i += 16) {
        const __m128i sixteen = _mm_loadu_si128(reinterpret_cast<const __m128i*>(text + i));
        if (const int high = _mm_movemask_epi8(sixteen))
            return i + __builtin_ctz(unsigned(high));
    }
#endif
    for (; i + 8 <= size; i += 8)
        if (eightAt(i) & kHighBits)
            return i;
    if (i == size)
        return size;
    if (size >= 8)
        return eightAt(size - 8) & kHighBits ? i : size;
    for (; i < size; ++i)
        if (text[i] & 0x80)
            return i;
    return size;
}

// Strict UTF-8 that a text decoder gives back byte for byte: no overlong forms, surrogates or
// values past U+10FFFF, and no byte-order mark or noncharacter U+FFFE/U+FFFF.
inline bool plainUtf8(const unsigned char* text, int size)
{
    int i = asciiPrefix(text, size);
    while (i < size) {
        // Mostly plain ASCII: eight bytes at a time while none has its high bit.
        if (i + 8 <= size) {
            std::uint64_t eight = 0;
            std::memcpy(&eight, text + i, 8);
            if ((eight & 0x8080808080808080u) == 0) {
                i += 8;
                continue;
            }
        }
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

template <typename Value> bool plainText(const Value& value)
{
    const unsigned char* text = value.text();
    return text && plainUtf8(text, value.bytes());
}

// Whether `value`, of a field stored as `storage`, is one the statement's expression for that
// storage (columnExpression) stores as loading and adding it would.
template <typename Value> bool carriedBySql(FieldStorage storage, const Value& value)
{
    const int type = value.type();
    switch (storage) {
    case FieldStorage::Text:
        // A real is read as SQLite's text for it, written in plain digits where SQLite uses an
        // exponent.
        return type == SQLITE_NULL || type == SQLITE_INTEGER ||
               (type == SQLITE_FLOAT && value.plainReal()) ||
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
            const qint64 number = value.integer();
            return number > -kExactInteger && number < kExactInteger;
        }
        if (type != SQLITE_FLOAT)
            return false;
        const double real = value.real();
        return real == 0 ? !std::signbit(real) : value.plainReal();
    }
    case FieldStorage::TextPair: {
        // "a,b" is read as its two parts and written joined again; a third part would be lost.
        if (type == SQLITE_NULL)
            return true;
        if (type != SQLITE_TEXT || !plainText(value))
            return false;
        const auto* text = reinterpret_cast<const char*>(value.text());
        const auto size = std::size_t(value.bytes());
        const auto* comma = static_cast<const char*>(std::memchr(text, ',', size));
        return comma && !std::memchr(comma + 1, ',', size - std::size_t(comma + 1 - text));
    }
    case FieldStorage::Choice: {
        if (type == SQLITE_NULL)
            return true;
        if (type != SQLITE_INTEGER)
            return false;
        const qint64 number = value.integer();
        return number > -kExactInteger && number < kExactInteger;
    }
    case FieldStorage::Picture:
        // A picture comes in under a new ID: its record is added one by one.
        return value.integer() <= 0;
    case FieldStorage::None:
        return true;
    case FieldStorage::NumberPair:
        break;
    }
    return false;
}

// Whether the target may keep `value`, carried by SQL (carriedBySql), in the very form the source
// holds it: the statement's expression (columnExpression) gives it back unchanged, or gives what
// a load reads the same way (no picture; no value where a field keeps none).
template <typename Value> bool storedAsIs(FieldStorage storage, const Value& value)
{
    const int type = value.type();
    switch (storage) {
    case FieldStorage::Text:
    case FieldStorage::Password:
    case FieldStorage::TextPair:
        return type == SQLITE_TEXT;
    case FieldStorage::Number:
        return type == SQLITE_FLOAT;
    case FieldStorage::Choice:
        return type == SQLITE_INTEGER;
    case FieldStorage::Picture: // a picture's row is added one by one
        return type != SQLITE_BLOB;
    case FieldStorage::None:
        return type == SQLITE_NULL || (type == SQLITE_TEXT && value.bytes() == 0);
    case FieldStorage::NumberPair:
        break;
    }
    return false;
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

// A record time the target stores as the source holds it.
template <typename Value> bool timeAsIs(const Value& value)
{
    return value.type() == SQLITE_FLOAT && RecordStore::writtenTime(value.real()) == value.real();
}

// The form of a row's times, as the copy sorts a row, which then knows it holds the times that
// were read: its creation time 0 is the moment of its add.
template <typename Value>
RecordRowCopy::RowForm timesForm(const Value& created, const Value& modified)
{
    if (created.real() == 0)
        return RecordRowCopy::RowForm::ByItself;
    return timeAsIs(created) && timeAsIs(modified) ? RecordRowCopy::RowForm::AsHeld
                                                   : RecordRowCopy::RowForm::Otherwise;
}

} // namespace rowforms
