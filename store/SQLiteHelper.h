#pragma once

#include "SqlCondition.h"
#include "SqlConnection.h"
#include "SqlStatement.h"

#include <QDateTime>
#include <QImage>
#include <QPair>
#include <QStringList>

#include <optional>

// Column names with the values to set, in statement order.
using SqlAssignments = QList<QPair<QString, SqlValue>>;

// The store's only road to a bundle's `database.db`. Every operation that fails closes the
// connection it was given before it answers (invalid statement, false, nullopt); the connection
// type makes that hold on every path. Bound values of generated statements are bound in the
// order they stand in the text.
class SQLiteHelper {
public:
    SQLiteHelper() = delete;

    // Connection and transactions. Opening never makes a file: a bundle without its
    // `database.db` answers an invalid connection. Only creation paths call createDbAtPath,
    // which makes the file in an existing folder.
    static SqlConnection openDbAtPath(const QString& bundlePath);
    static SqlConnection createDbAtPath(const QString& bundlePath);
    // For a connection that only the calling thread ever uses, as a long read does: SQLite then
    // takes no lock around every call.
    static SqlConnection openDbAtPathForThisThread(const QString& bundlePath);
    // The same, for reads that walk the records table: the file is read ahead while the read
    // goes through its pages in order (ScanReadVfs).
    static SqlConnection openDbToScanForThisThread(const QString& bundlePath);
    static bool closeDatabase(SqlConnection& db);
    // Attaches another bundle's `database.db` under `schema`, for reading only: nothing written
    // there, and no file made when it is missing. False (the connection closed) when it cannot.
    static bool attachForReading(SqlConnection& db, const QString& bundlePath,
                                 const QString& schema);
    static SqlConnection beginTransactionForDbAtPath(const QString& bundlePath);
    static bool commitTransactionForDatabase(SqlConnection& db);

    // A new bundle that nobody trusts yet (a copy still to be proven and swapped in), never a
    // live one. While it is marked, the connections opened on it leave out SQLite's flushes at
    // every commit, and it is never proven whole (CopyProof). makeDurable() flushes the whole
    // bundle once (its database, pictures and folder entries) and lifts the mark; a bundle
    // never made durable stays marked, so nothing trusts what may not be on disk.
    class UnflushedBundle {
    public:
        explicit UnflushedBundle(const QString& bundlePath);

        // False, with the mark kept, when the flush fails.
        bool makeDurable();

    private:
        QString key_;
    };
    // True while `bundlePath` is marked by an UnflushedBundle.
    static bool isUnflushed(const QString& bundlePath);

    // While it lives, the connections this thread opens on `bundlePath` are one connection,
    // lent to each operation in turn, for a writer that runs many operations on one bundle: each
    // keeps its own transactions and commits. Closing gives it back as a new one would be (no
    // transaction, nothing attached); a failure closes it, and the next operation opens it anew,
    // as it does when the file was replaced meanwhile. One lent already: a connection of its own.
    class HeldConnection {
    public:
        explicit HeldConnection(const QString& bundlePath);
        ~HeldConnection();
        HeldConnection(const HeldConnection&) = delete;
        HeldConnection& operator=(const HeldConnection&) = delete;

        // How many times the connection was opened.
        int opens() const { return opens_; }

    private:
        friend class SQLiteHelper;
        QString key_;
        sqlite3* db_ = nullptr;
        quint64 device_ = 0; // of the file it was opened on
        quint64 inode_ = 0;
        int cacheSize_ = 0; // as opened
        bool lent_ = false;
        int opens_ = 0;
    };

    // Statements.
    static SqlStatement prepareSql(const QString& sql, SqlConnection& db);
    // An invalid statement answers false and closes nothing (its preparation already did).
    static bool finalizeStatement(SqlStatement& statement, bool doStep = true);
    static bool executeSql(const QString& sql, SqlConnection& db);
    // The row ID of the connection's last successful INSERT.
    static qint64 lastInsertRowId(const SqlConnection& db);

    // Schema.
    static std::optional<QStringList> tablesInDatabase(SqlConnection& db);
    static std::optional<QStringList> columnsOfTable(const QString& table, SqlConnection& db);
    static qint64 userVersionForDatabase(SqlConnection& db);
    static bool setUserVersion(qint64 version, SqlConnection& db);

    // Clause builders.
    static QString fieldsListFromArray(const std::optional<QStringList>& fields);
    static QString setExpressionFromFieldsAndValues(const SqlAssignments& assignments);
    static QString whereExpressionFromConditions(const std::optional<SqlConditions>& conditions);
    // "`%ld`": the column of a field; any other name is back-quoted with quotes doubled.
    static QString fieldColumn(qint64 fieldId);
    static QString quotedName(const QString& name);

    // Statement builders: prepared with their bound values bound.
    static SqlStatement prepareSelectSqlInTable(const QString& table,
                                                const std::optional<QStringList>& fields,
                                                const std::optional<SqlConditions>& conditions,
                                                SqlConnection& db);
    // False as well when the statement cannot be prepared or stepped.
    static bool recordExistsInTable(const QString& table,
                                    const std::optional<SqlConditions>& conditions,
                                    SqlConnection& db);
    static SqlStatement prepareDeleteSqlInTable(const QString& table,
                                                const std::optional<SqlConditions>& conditions,
                                                SqlConnection& db);
    static SqlStatement prepareDeleteSqlForRecID(qint64 recId, const QString& table,
                                                 SqlConnection& db);
    static SqlStatement prepareInsertInTable(const QString& table, const QStringList& fields,
                                             const QList<SqlValue>& values, SqlConnection& db);
    static SqlStatement prepareUpdateSqlInTable(const QString& table,
                                                const SqlAssignments& assignments,
                                                const std::optional<SqlConditions>& conditions,
                                                SqlConnection& db);
    static SqlStatement prepareUpdateSqlForRecID(qint64 recId, const QString& table,
                                                 const SqlAssignments& assignments,
                                                 SqlConnection& db);

    // Run at once.
    static bool deleteRecordsInTable(const QString& table,
                                     const std::optional<SqlConditions>& conditions,
                                     SqlConnection& db);
    static bool deleteRecordWithID(qint64 recId, const QString& table, SqlConnection& db);
    static bool insertRecordsInTable(const QString& table, const QStringList& fields,
                                     const QList<SqlValue>& values, SqlConnection& db);
    static bool updateRecordsInTable(const QString& table, const SqlAssignments& assignments,
                                     const std::optional<SqlConditions>& conditions,
                                     SqlConnection& db);
    static bool updateRecordWithID(qint64 recId, const QString& table,
                                   const SqlAssignments& assignments, SqlConnection& db);
    // One column of one row; `column` is a column name (see fieldColumn for a field).
    static bool updateRecordWithID(qint64 recId, const QString& table, const QString& column,
                                   const SqlValue& value, SqlConnection& db);

    // Column readers; the statement stands on a row, columns count from 0.
    static int integerFromColumn(int column, const SqlStatement& statement);
    static qint64 integer64FromColumn(int column, const SqlStatement& statement);
    static double doubleFromColumn(int column, const SqlStatement& statement);
    static QVariant numberFromColumn(int column, const SqlStatement& statement);     // int
    static QVariant longNumberFromColumn(int column, const SqlStatement& statement); // qint64
    // The whole part of a column's number as longNumberFromColumn gives it; 0 out of range.
    static qint64 longNumberFromValue(double value);
    // Invalid when the value is 0 or less.
    static QDateTime dateFromColumn(int column, const SqlStatement& statement);
    // NULL gives "".
    static QString stringFromColumn(int column, const SqlStatement& statement);
    static int bytesFromColumn(int column, const SqlStatement& statement);
    static const void* blobFromColumn(int column, const SqlStatement& statement);
    // nullopt when the value has no bytes (NULL).
    static std::optional<QByteArray> dataFromColumn(int column, const SqlStatement& statement);
    // Null when the bytes are missing or are no picture.
    static QImage imageFromColumn(int column, const SqlStatement& statement);
    // nullopt when there are no bytes or they are no property list.
    static std::optional<QVariant> propertyListFromColumn(int column,
                                                          const SqlStatement& statement);

    // Every connection runs none of the file's triggers; tests that make the file refuse a
    // statement do it with a trigger of their own, and turn them on for their connections.
    struct TestHook {
        static void setTriggersRun(bool run);
        static bool triggersRun();
        // Triggers run on the connections opened while it lives.
        class TriggersRun {
        public:
            TriggersRun() { setTriggersRun(true); }
            ~TriggersRun() { setTriggersRun(false); }
            TriggersRun(const TriggersRun&) = delete;
            TriggersRun& operator=(const TriggersRun&) = delete;
        };
    };

private:
    friend class SqlConnection;
    static SqlConnection openFile(const QString& bundlePath, int flags, const char* vfs = nullptr);
    static SqlConnection openNew(const QString& bundlePath, int flags, const char* vfs = nullptr);
    static SqlConnection lend(HeldConnection& held, const QString& bundlePath, int flags);
    // `db`, lent by a HeldConnection of this thread, back from its operation; closed instead
    // when the operation failed or there is none.
    static bool giveBack(sqlite3* db, bool failed);
};
