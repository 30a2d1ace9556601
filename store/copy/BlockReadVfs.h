#pragma once

// A way for SQLite to open a database file for a pass over all its pages, such as the quick
// check, which walks each tree backwards page by page and then the tables forwards: each read
// takes the whole aligned block around the page, and the pages after it and before it are
// served from there. Blocks are trusted only while the connection holds its shared lock (no
// writer changes the file meanwhile) and never for a file kept in write-ahead-log mode. Nothing
// is mapped: a file another program truncates meanwhile gives a failed read, never a crash.
class BlockReadVfs {
public:
    BlockReadVfs() = delete;

    // The name to open a connection with (sqlite3_open_v2), registered on first use; null when
    // it cannot be registered (the default way is then used).
    static const char* name();

    struct TestHook {
        // Reads served from a block held, and blocks read from the file, since the program
        // started.
        static long long servedFromBlocks();
        static long long blocksRead();
    };
};
