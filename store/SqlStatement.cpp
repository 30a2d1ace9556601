/*
 * Owns one prepared sqlite3 statement and points at the connection it was prepared on, without
 * owning that connection. Binding, stepping, resetting and finalizing each answer false or Failed
 * on a null statement. A failing SQLite call also finalizes the statement and closes the
 * connection through its failure path. After any failure the statement is null, so every later
 * call fails at once.
 */
#include "SqlStatement.h"

#include "SqlConnection.h"

#include <sqlite3.h>

SqlStatement::~SqlStatement()
{
    if (stmt_)
        sqlite3_finalize(stmt_);
}

SqlStatement::SqlStatement(SqlStatement&& other) noexcept
    : stmt_(other.stmt_), connection_(other.connection_)
{
    other.stmt_ = nullptr;
    other.connection_ = nullptr;
}

SqlStatement& SqlStatement::operator=(SqlStatement&& other) noexcept
{
    if (this != &other) {
        if (stmt_)
            sqlite3_finalize(stmt_);
        stmt_ = other.stmt_;
        connection_ = other.connection_;
        other.stmt_ = nullptr;
        other.connection_ = nullptr;
    }
    return *this;
}

int SqlStatement::columnCount() const
{
    return stmt_ ? sqlite3_column_count(stmt_) : 0;
}

void SqlStatement::fail()
{
    // The statement goes first, so that the close releases the connection (and with it any
    // transaction) at once.
    if (stmt_) {
        sqlite3_finalize(stmt_);
        stmt_ = nullptr;
    }
    if (connection_)
        connection_->closeAfterFailure();
}

bool SqlStatement::bindText(int index, QByteArrayView utf8)
{
    if (!stmt_)
        return false;
    // A null data pointer would make SQLite bind NULL, so "" keeps an empty view as empty text.
    // With SQLITE_STATIC, SQLite reads the caller's bytes rather than a copy.
    const char* const text = utf8.isEmpty() ? "" : utf8.data();
    if (sqlite3_bind_text64(stmt_, index, text, sqlite3_uint64(utf8.size()), SQLITE_STATIC,
                            SQLITE_UTF8) != SQLITE_OK) {
        fail();
        return false;
    }
    return true;
}

bool SqlStatement::bind(int index, const QVariant& value)
{
    if (!stmt_)
        return false;
    int rc = SQLITE_OK;
    if (!value.isValid() || value.isNull()) {
        rc = sqlite3_bind_null(stmt_, index);
    } else {
        switch (value.typeId()) {
        case QMetaType::QByteArray: {
            // The blob and the UTF-8 text below are local copies, so SQLITE_TRANSIENT is needed to
            // make SQLite copy them before they go out of scope.
            const QByteArray bytes = value.toByteArray();
            rc = sqlite3_bind_blob64(stmt_, index, bytes.constData(), sqlite3_uint64(bytes.size()),
                                     SQLITE_TRANSIENT);
            break;
        }
        case QMetaType::Double:
        case QMetaType::Float:
            rc = sqlite3_bind_double(stmt_, index, value.toDouble());
            break;
        case QMetaType::Bool:
        case QMetaType::Int:
        case QMetaType::UInt:
        case QMetaType::Long:
        case QMetaType::LongLong:
        case QMetaType::Short:
        case QMetaType::UShort:
            rc = sqlite3_bind_int64(stmt_, index, value.toLongLong());
            break;
        // Any other type, QString included, binds as the UTF-8 of its toString text.
        default: {
            const QByteArray utf8 = value.toString().toUtf8();
            rc = sqlite3_bind_text64(stmt_, index, utf8.constData(), sqlite3_uint64(utf8.size()),
                                     SQLITE_TRANSIENT, SQLITE_UTF8);
            break;
        }
        }
    }
    if (rc != SQLITE_OK) {
        fail();
        return false;
    }
    return true;
}

SqlStatement::Step SqlStatement::step()
{
    if (!stmt_)
        return Step::Failed;
    const int rc = sqlite3_step(stmt_);
    if (rc == SQLITE_ROW)
        return Step::Row;
    if (rc == SQLITE_DONE)
        return Step::Done;
    fail();
    return Step::Failed;
}

bool SqlStatement::finalize()
{
    if (!stmt_)
        return false;
    const int rc = sqlite3_finalize(stmt_);
    stmt_ = nullptr;
    // The statement is already null here, so fail() is not used; only the connection is closed.
    if (rc != SQLITE_OK) {
        if (connection_)
            connection_->closeAfterFailure();
        return false;
    }
    return true;
}

bool SqlStatement::reset()
{
    if (!stmt_)
        return false;
    if (sqlite3_reset(stmt_) != SQLITE_OK) {
        fail();
        return false;
    }
    // Clearing the bindings means a parameter that is not bound again runs as NULL rather than as
    // its last value.
    sqlite3_clear_bindings(stmt_);
    return true;
}
