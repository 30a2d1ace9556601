#pragma once

#include <QByteArrayView>
#include <QString>
#include <QVariant>

struct sqlite3_stmt;
class SqlConnection;

// A prepared statement on a SqlConnection; finalized by its destructor at the latest. A bind or
// step that fails closes the connection, as every failing layer operation does.
class SqlStatement {
public:
    enum class Step { Row, Done, Failed };

    SqlStatement() = default;
    ~SqlStatement();
    SqlStatement(SqlStatement&& other) noexcept;
    SqlStatement& operator=(SqlStatement&& other) noexcept;
    SqlStatement(const SqlStatement&) = delete;
    SqlStatement& operator=(const SqlStatement&) = delete;

    bool isValid() const { return stmt_ != nullptr; }
    explicit operator bool() const { return isValid(); }
    sqlite3_stmt* handle() const { return stmt_; }
    int columnCount() const;

    // Parameters count from 1; see SqlValue::bound for the kinds.
    bool bind(int index, const QVariant& value);
    // UTF-8 text, not copied: the bytes must stay until the statement has run, or the
    // parameter is bound again. Empty bytes bind an empty text, not NULL.
    bool bindText(int index, QByteArrayView utf8);

    // Row, Done, or Failed: the connection is then closed.
    Step step();
    // Finalizes; false, with the connection closed, when the last step failed.
    bool finalize();
    // Makes the statement ready to run again with new bindings; false (connection closed)
    // when its last run failed.
    bool reset();

private:
    friend class SQLiteHelper;
    SqlStatement(sqlite3_stmt* stmt, SqlConnection* connection)
        : stmt_(stmt), connection_(connection)
    {
    }
    void fail();

    sqlite3_stmt* stmt_ = nullptr;
    SqlConnection* connection_ = nullptr;
};
