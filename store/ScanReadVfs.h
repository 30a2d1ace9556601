#pragma once

// A way for SQLite to open a database file that reads ahead while a read walks the file's pages
// in order, as a scan of a table written in one go does: a few larger reads instead of one call
// to the kernel per page. Pages are served from what was read ahead only while the connection
// holds its shared lock, under which no writer changes the file, and never for a file kept in
// write-ahead-log mode (whose checkpoints write the file beside readers). Nothing is mapped: a
// file another program truncates meanwhile gives a failed read, never a crash.
class ScanReadVfs {
public:
    ScanReadVfs() = delete;

    // The name to open a connection with (sqlite3_open_v2), registered on first use; null when
    // it cannot be registered (the default way is then used).
    static const char* name();

    struct TestHook {
        // Reads served from what was read ahead, and reads that went to the file, since the
        // program started.
        static long long servedAhead();
        static long long readFromFile();
    };
};
