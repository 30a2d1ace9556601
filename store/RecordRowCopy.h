#pragma once

#include "FieldType.h"

#include <QList>
#include <QString>

#include <optional>

class SqlConnection;
struct sqlite3;
struct sqlite3_stmt;
struct sqlite3_value;

// Records of another bundle's records table copied into this one in one statement, rather than
// loaded and added one by one: each row goes under an ID the caller gives, with every value
// stored exactly as the load and an add would have stored it. A row holding a value in a form
// only that road writes the same way (a picture, a creation time of 0, a number kept as text,
// a text that is no plain UTF-8, ...) is left for the caller to add as a record, and so is a
// row that no longer holds what the caller read.
class RecordRowCopy {
public:
    // One field of the target: where its values come from in the source. Both fields are of
    // the same type, with the same items or formula.
    struct Column {
        qint64 fromFieldId = 0;
        qint64 toFieldId = 0;
        FieldType type = FieldType::SmallText;
    };
    // One record of the source, as the caller read it.
    struct Row {
        qint64 fromId = 0;  // its ID in the source
        qint64 toId = 0;    // its ID in the target
        double created = 0; // its times as read: a row that holds others is left out
        double modified = 0;
    };

    // A database file as it stood: a file that still stands so holds the same rows (every commit
    // moves the header's change counter, and any other write the file's times).
    struct FileStamp {
        bool known = false;
        quint64 device = 0;
        quint64 inode = 0;
        qint64 size = 0;
        qint64 modified = 0; // nanoseconds
        qint64 changed = 0;
        quint32 changeCounter = 0;
        bool operator==(const FileStamp&) const = default;
    };
    // Only while a transaction of the caller's reads the file: then nobody commits to it.
    static FileStamp stampOf(const QString& databaseFile);
    // The same for the file of `schema` of `db`, read through SQLite's own handle, for a
    // transaction that goes on reading it: a descriptor of our own, once closed, would drop the
    // process's locks on the file.
    static FileStamp stampOf(sqlite3* db, const char* schema);
    // What a load of the source saw while it read it: the rows a copy leaves for the caller to
    // add and those it would store otherwise than they are held (rising IDs of each), how many
    // rows it read, and the file then.
    struct SourceRead {
        QList<qint64> byThemselves;
        QList<qint64> otherwise;
        qsizetype rows = 0;
        FileStamp file;
    };
    // How a copy takes a row: as it is held, added by itself, or stored otherwise. A row takes
    // the latest of its times' and values' forms in this order.
    enum class RowForm { AsHeld, Otherwise, ByItself };
    // The form of the times of the row `s` stands on (ID, creation and modification time, ...).
    static RowForm timesForm(sqlite3_stmt* s);
    // The form of a value of a field stored as `storage`.
    static RowForm valueForm(FieldStorage storage, sqlite3_value* value);
    // The same for a value its reader has already looked at: its SQLite type, and what it holds
    // of that type (`plainReal`: SQLite's text of the real has no exponent).
    struct HeldValue {
        int sqliteType = 0;
        double realValue = 0;
        qint64 integerValue = 0;
        const unsigned char* utf8 = nullptr;
        int size = 0;
        bool plainRealText = false;
        int type() const { return sqliteType; }
        double real() const { return realValue; }
        qint64 integer() const { return integerValue; }
        const unsigned char* text() const { return utf8; }
        int bytes() const { return size; }
        bool plainReal() const { return plainRealText; }
    };
    static RowForm valueForm(FieldStorage storage, const HeldValue& value);

    // `db`: the target, in no transaction (the copy is one of its own); `columns`: every field of
    // the target, in its order; `rows`: in rising order of their source IDs; `read`, when given:
    // the load the rows come from. The indices into `rows` of the rows left out, or nothing when
    // the copy cannot be made at all (nothing is then copied).
    static std::optional<QList<qsizetype>> copy(SqlConnection& db, const QString& sourceBundle,
                                                const QList<Column>& columns,
                                                const QList<Row>& rows,
                                                const SourceRead* read = nullptr);

    // The rows `rows` the caller added by themselves (a record with a picture, say) given back
    // the values they hold in the source, field by field as `columns` says but for pictures, and
    // their times, as they are held there: an add stores some otherwise (an empty number as 0).
    // A row that no longer holds the times the caller read keeps what the caller added.
    // `db`: the target, in no transaction. False when it fails.
    static bool restoreAsHeld(SqlConnection& db, const QString& sourceBundle,
                              const QList<Column>& columns, const QList<Row>& rows);

    // Where the target holds no record yet and has the source's schema, and the rows keep their
    // IDs and fields and every value as the source holds it, the source's file is copied page by
    // page instead and takes the target's other tables. Tests compare the two roads.
    struct TestHook {
        static void setPageCopy(bool on);
        // How many copies went by the source's file.
        static int pageCopies();
        // How many took the source's load's word for its rows instead of checking them again.
        static int readsTrusted();
    };
};
