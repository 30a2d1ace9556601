#pragma once

#include <QString>

struct sqlite3;

// An open `database.db` of one bundle, owned by one store operation. A layer operation that
// fails closes it before answering, so a caller that meets a failure only returns its own;
// whatever a transaction held is discarded with the close. The destructor closes what is still
// open, which abandons an uncommitted transaction too.
class SqlConnection {
public:
    SqlConnection() = default;
    ~SqlConnection();
    SqlConnection(SqlConnection&& other) noexcept;
    SqlConnection& operator=(SqlConnection&& other) noexcept;
    SqlConnection(const SqlConnection&) = delete;
    SqlConnection& operator=(const SqlConnection&) = delete;

    bool isOpen() const { return db_ != nullptr; }
    explicit operator bool() const { return isOpen(); }
    sqlite3* handle() const { return db_; }

    // Logs "Cannot close database" and answers false when closing fails.
    bool close();

private:
    friend class SQLiteHelper;
    friend class SqlStatement;
    explicit SqlConnection(sqlite3* db) : db_(db) {}
    // The failure path: close whatever the outcome.
    void closeAfterFailure();
    // A failure of the disk under `db` (full, read-only, gone) is recorded as a FileFailure.
    static void recordWriteFailure(sqlite3* db);

    sqlite3* db_ = nullptr;
    // Lent by a SQLiteHelper::HeldConnection: closing gives it back, a failure closes it there.
    bool lent_ = false;
};
