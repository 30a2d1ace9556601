#include "SqlConnection.h"

#include <QDebug>

#include <sqlite3.h>

SqlConnection::~SqlConnection()
{
    if (db_)
        close();
}

SqlConnection::SqlConnection(SqlConnection&& other) noexcept : db_(other.db_)
{
    other.db_ = nullptr;
}

SqlConnection& SqlConnection::operator=(SqlConnection&& other) noexcept
{
    if (this != &other) {
        if (db_)
            close();
        db_ = other.db_;
        other.db_ = nullptr;
    }
    return *this;
}

bool SqlConnection::close()
{
    if (!db_)
        return true;
    // close_v2 defers the release to the last statement's finalize instead of failing.
    const int rc = sqlite3_close_v2(db_);
    db_ = nullptr;
    if (rc != SQLITE_OK) {
        qWarning("Cannot close database");
        return false;
    }
    return true;
}

void SqlConnection::closeAfterFailure()
{
    close();
}
