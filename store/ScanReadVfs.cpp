// Read-ahead for database files walked page by page in file order.
#include "ScanReadVfs.h"

#include <sqlite3.h>

#include <algorithm>
#include <atomic>
#include <cstring>

namespace {

// How much is read at once while the read goes on in order: the first size, doubled up to the
// most while each read ahead is read through to its end. A table whose rows were changed after
// it was written holds its pages in runs here and there, and a read jumps between them: read
// ahead at the most size each time, it read its pages eight times over.
constexpr int kFirstAhead = 32 << 10;
constexpr int kMostAhead = 256 << 10;

std::atomic<long long> g_servedAhead{0};
std::atomic<long long> g_readFromFile{0};

sqlite3_vfs* g_base = nullptr;

struct ScanFile {
    sqlite3_file base; // first: SQLite sees this
    sqlite3_file* real;
    bool mainDatabase;
    bool writeAheadLog;
    int lock;
    char* ahead;   // what was read ahead, `aheadSize` bytes from `aheadStart`
    int aheadRoom; // bytes allocated at `ahead`
    int aheadSize; // 0: nothing held
    sqlite3_int64 aheadStart;
    sqlite3_int64 nextOffset; // where the last read from the file ended
    sqlite3_int64 fileSize;   // under the current shared lock; -1 unknown
};

ScanFile* scan(sqlite3_file* file)
{
    return reinterpret_cast<ScanFile*>(file);
}

void forget(ScanFile* f)
{
    f->aheadSize = 0;
    f->fileSize = -1;
}

int scanClose(sqlite3_file* file)
{
    ScanFile* f = scan(file);
    const int rc = f->real->pMethods ? f->real->pMethods->xClose(f->real) : SQLITE_OK;
    sqlite3_free(f->ahead);
    f->ahead = nullptr;
    return rc;
}

// A read from what is held, or from the file with more read ahead when it goes on where the
// last one ended. Held bytes are only trusted under a shared lock (or a stronger one), taken
// after they were read: every unlock forgets them.
int scanRead(sqlite3_file* file, void* into, int amount, sqlite3_int64 offset)
{
    ScanFile* f = scan(file);
    const bool mayHold = f->mainDatabase && !f->writeAheadLog && f->lock >= SQLITE_LOCK_SHARED;
    if (!mayHold)
        return f->real->pMethods->xRead(f->real, into, amount, offset);
    if (f->aheadSize > 0 && offset >= f->aheadStart &&
        offset + amount <= f->aheadStart + f->aheadSize) {
        std::memcpy(into, f->ahead + (offset - f->aheadStart), size_t(amount));
        g_servedAhead.fetch_add(1, std::memory_order_relaxed);
        return SQLITE_OK;
    }
    const bool inOrder = offset == f->nextOffset;
    f->nextOffset = offset + amount;
    g_readFromFile.fetch_add(1, std::memory_order_relaxed);
    if (inOrder && f->fileSize < 0) {
        sqlite3_int64 size = -1;
        if (f->real->pMethods->xFileSize(f->real, &size) == SQLITE_OK)
            f->fileSize = size;
    }
    if (!inOrder || f->fileSize < 0)
        return f->real->pMethods->xRead(f->real, into, amount, offset);
    const bool readThrough = f->aheadSize > 0 && offset == f->aheadStart + f->aheadSize;
    const int wanted = readThrough ? std::min(f->aheadSize * 2, kMostAhead) : kFirstAhead;
    const auto available = std::min<sqlite3_int64>(wanted, f->fileSize - offset);
    if (available <= amount)
        return f->real->pMethods->xRead(f->real, into, amount, offset);
    if (!f->ahead) {
        f->ahead = static_cast<char*>(sqlite3_malloc(kMostAhead));
        f->aheadRoom = f->ahead ? kMostAhead : 0;
    }
    if (available > f->aheadRoom)
        return f->real->pMethods->xRead(f->real, into, amount, offset);
    const int rc = f->real->pMethods->xRead(f->real, f->ahead, int(available), offset);
    if (rc != SQLITE_OK) {
        // The file changed size under the read (another program), or failed: the page alone,
        // as SQLite would read it.
        forget(f);
        return f->real->pMethods->xRead(f->real, into, amount, offset);
    }
    f->aheadStart = offset;
    f->aheadSize = int(available);
    f->nextOffset = offset + available;
    std::memcpy(into, f->ahead, size_t(amount));
    return SQLITE_OK;
}

int scanWrite(sqlite3_file* file, const void* from, int amount, sqlite3_int64 offset)
{
    ScanFile* f = scan(file);
    forget(f);
    return f->real->pMethods->xWrite(f->real, from, amount, offset);
}

int scanTruncate(sqlite3_file* file, sqlite3_int64 size)
{
    ScanFile* f = scan(file);
    forget(f);
    return f->real->pMethods->xTruncate(f->real, size);
}

int scanSync(sqlite3_file* file, int flags)
{
    return scan(file)->real->pMethods->xSync(scan(file)->real, flags);
}

int scanFileSize(sqlite3_file* file, sqlite3_int64* size)
{
    return scan(file)->real->pMethods->xFileSize(scan(file)->real, size);
}

int scanLock(sqlite3_file* file, int level)
{
    ScanFile* f = scan(file);
    const int rc = f->real->pMethods->xLock(f->real, level);
    if (rc == SQLITE_OK)
        f->lock = std::max(f->lock, level);
    return rc;
}

int scanUnlock(sqlite3_file* file, int level)
{
    ScanFile* f = scan(file);
    // What was held may be changed by the next writer.
    forget(f);
    f->lock = std::min(f->lock, level);
    return f->real->pMethods->xUnlock(f->real, level);
}

int scanCheckReservedLock(sqlite3_file* file, int* reserved)
{
    return scan(file)->real->pMethods->xCheckReservedLock(scan(file)->real, reserved);
}

int scanFileControl(sqlite3_file* file, int op, void* arg)
{
    ScanFile* f = scan(file);
    // A rollback or a change of the file behind SQLite's back: nothing held is trusted.
    forget(f);
    return f->real->pMethods->xFileControl(f->real, op, arg);
}

int scanSectorSize(sqlite3_file* file)
{
    return scan(file)->real->pMethods->xSectorSize(scan(file)->real);
}

int scanDeviceCharacteristics(sqlite3_file* file)
{
    return scan(file)->real->pMethods->xDeviceCharacteristics(scan(file)->real);
}

bool sharesMemory(const ScanFile* f)
{
    return f->real->pMethods->iVersion >= 2 && f->real->pMethods->xShmMap;
}

int scanShmMap(sqlite3_file* file, int region, int size, int extend, void volatile** memory)
{
    ScanFile* f = scan(file);
    // Write-ahead-log mode: checkpoints write the file while readers hold their locks.
    f->writeAheadLog = true;
    forget(f);
    if (!sharesMemory(f))
        return SQLITE_IOERR_SHMMAP;
    return f->real->pMethods->xShmMap(f->real, region, size, extend, memory);
}

int scanShmLock(sqlite3_file* file, int offset, int n, int flags)
{
    ScanFile* f = scan(file);
    return sharesMemory(f) ? f->real->pMethods->xShmLock(f->real, offset, n, flags)
                           : SQLITE_IOERR_SHMLOCK;
}

void scanShmBarrier(sqlite3_file* file)
{
    ScanFile* f = scan(file);
    if (sharesMemory(f))
        f->real->pMethods->xShmBarrier(f->real);
}

int scanShmUnmap(sqlite3_file* file, int deleteFlag)
{
    ScanFile* f = scan(file);
    return sharesMemory(f) ? f->real->pMethods->xShmUnmap(f->real, deleteFlag) : SQLITE_OK;
}

// No file is mapped: SQLite reads through scanRead.
int scanFetch(sqlite3_file*, sqlite3_int64, int, void** pages)
{
    *pages = nullptr;
    return SQLITE_OK;
}

int scanUnfetch(sqlite3_file*, sqlite3_int64, void*)
{
    return SQLITE_OK;
}

const sqlite3_io_methods kScanMethods = {
    3,
    scanClose,
    scanRead,
    scanWrite,
    scanTruncate,
    scanSync,
    scanFileSize,
    scanLock,
    scanUnlock,
    scanCheckReservedLock,
    scanFileControl,
    scanSectorSize,
    scanDeviceCharacteristics,
    scanShmMap,
    scanShmLock,
    scanShmBarrier,
    scanShmUnmap,
    scanFetch,
    scanUnfetch,
};

int scanOpen(sqlite3_vfs*, sqlite3_filename name, sqlite3_file* file, int flags, int* outFlags)
{
    ScanFile* f = scan(file);
    f->base.pMethods = nullptr;
    f->real = reinterpret_cast<sqlite3_file*>(f + 1);
    f->mainDatabase = (flags & SQLITE_OPEN_MAIN_DB) != 0;
    f->writeAheadLog = false;
    f->lock = SQLITE_LOCK_NONE;
    f->ahead = nullptr;
    f->aheadRoom = 0;
    f->aheadSize = 0;
    f->aheadStart = 0;
    f->nextOffset = -1;
    f->fileSize = -1;
    const int rc = g_base->xOpen(g_base, name, f->real, flags, outFlags);
    if (rc == SQLITE_OK && f->real->pMethods)
        f->base.pMethods = &kScanMethods;
    return rc;
}

sqlite3_vfs g_scanVfs;

} // namespace

const char* ScanReadVfs::name()
{
    static const char* const registered = []() -> const char* {
        g_base = sqlite3_vfs_find(nullptr);
        if (!g_base || g_base->iVersion < 1)
            return nullptr;
        g_scanVfs = *g_base;
        g_scanVfs.szOsFile = int(sizeof(ScanFile)) + g_base->szOsFile;
        g_scanVfs.pNext = nullptr;
        g_scanVfs.zName = "cardexo-scan";
        g_scanVfs.pAppData = g_base->pAppData;
        g_scanVfs.xOpen = scanOpen;
        // The base's other calls (delete, access, full name, time, ...) take the base itself.
        return sqlite3_vfs_register(&g_scanVfs, 0) == SQLITE_OK ? g_scanVfs.zName : nullptr;
    }();
    return registered;
}

long long ScanReadVfs::TestHook::servedAhead()
{
    return g_servedAhead.load();
}

long long ScanReadVfs::TestHook::readFromFile()
{
    return g_readFromFile.load();
}
