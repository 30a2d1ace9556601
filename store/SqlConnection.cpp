/*
 * Owns one sqlite3 handle, or none, and moves it between owners without copying. Closing either
 * hands a lent handle back to SQLiteHelper or closes it with sqlite3_close_v2. The failure path
 * first records a disk failure as a FileFailure, then closes the same way. After any close the
 * handle is null, so a second close or the destructor does nothing.
 */
#include "SqlConnection.h"

#include "FileFailure.h"
#include "SQLiteHelper.h"

#include <QDebug>

#include <cerrno>
#include <utility>

#include <sqlite3.h>

SqlConnection::~SqlConnection()
{
    if (db_)
        close();
}

SqlConnection::SqlConnection(SqlConnection&& other) noexcept : db_(other.db_), lent_(other.lent_)
{
    other.db_ = nullptr;
    other.lent_ = false;
}

SqlConnection& SqlConnection::operator=(SqlConnection&& other) noexcept
{
    if (this != &other) {
        if (db_)
            close();
        db_ = other.db_;
        lent_ = other.lent_;
        other.db_ = nullptr;
        other.lent_ = false;
    }
    return *this;
}

bool SqlConnection::close()
{
    if (!db_)
        return true;
    if (lent_) {
        // The handle is cleared before it is given back, so this object no longer refers to it
        // whatever giveBack answers.
        sqlite3* lent = std::exchange(db_, nullptr);
        lent_ = false;
        return SQLiteHelper::giveBack(lent, false);
    }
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
    if (!db_)
        return;
    // This runs before the close, because the error codes it reads live on the handle and are gone
    // once it closes.
    recordWriteFailure(db_);
    if (lent_) {
        sqlite3* lent = std::exchange(db_, nullptr);
        lent_ = false;
        SQLiteHelper::giveBack(lent, true);
        return;
    }
    close();
}

void SqlConnection::recordWriteFailure(sqlite3* db)
{
    // Only the failures of the disk itself; the system's own word first, else SQLite's.
    int error = sqlite3_system_errno(db);
    switch (sqlite3_errcode(db)) {
    case SQLITE_FULL:
        error = error != 0 ? error : ENOSPC;
        break;
    case SQLITE_READONLY:
        error = error != 0 ? error : EACCES;
        break;
    case SQLITE_IOERR:
    case SQLITE_CANTOPEN:
        break;
    default:
        return;
    }
    const char* file = sqlite3_db_filename(db, "main");
    if (file && *file)
        FileFailure::recordForFile(QString::fromUtf8(file), error);
}
