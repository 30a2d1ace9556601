// Whole blocks read for a pass over every page of a database file, in either direction.
#include "BlockReadVfs.h"

#include <sqlite3.h>

#include <algorithm>
#include <atomic>
#include <cstring>

namespace {

// A block holds 64 pages of 4 KiB: one call to the kernel instead of 64, each of which costs
// more than copying its page. Two are held, so that a look at a parent page elsewhere in the
// file does not cost the block of the pages around it.
constexpr int kBlock = 256 << 10;

std::atomic<long long> g_served{0};
std::atomic<long long> g_blocks{0};

sqlite3_vfs* g_base = nullptr;
sqlite3_vfs g_vfs;

struct Block {
    char* bytes = nullptr;
    sqlite3_int64 start = 0;
    int size = 0; // 0: nothing held
};

struct BlockFile {
    sqlite3_file base; // first: SQLite sees this
    sqlite3_file* real;
    bool mainDatabase;
    bool writeAheadLog;
    int lock;
    sqlite3_int64 fileSize; // under the current shared lock; -1 unknown
    Block blocks[2];
    int newest; // the block read last; the other goes first
};

BlockFile* of(sqlite3_file* file)
{
    return reinterpret_cast<BlockFile*>(file);
}

sqlite3_file* real(sqlite3_file* file)
{
    return of(file)->real;
}

void forget(sqlite3_file* file)
{
    BlockFile* f = of(file);
    for (Block& block : f->blocks)
        block.size = 0;
    f->fileSize = -1;
}

bool sharesMemory(sqlite3_file* file)
{
    const sqlite3_io_methods* methods = real(file)->pMethods;
    return methods->iVersion >= 2 && methods->xShmMap;
}

int blockRead(sqlite3_file* file, void* into, int amount, sqlite3_int64 offset)
{
    BlockFile* f = of(file);
    const auto readAlone = [&] { return f->real->pMethods->xRead(f->real, into, amount, offset); };
    if (!f->mainDatabase || f->writeAheadLog || f->lock < SQLITE_LOCK_SHARED)
        return readAlone();
    for (const Block& block : f->blocks) {
        if (block.size > 0 && offset >= block.start &&
            offset + amount <= block.start + block.size) {
            std::memcpy(into, block.bytes + (offset - block.start), size_t(amount));
            g_served.fetch_add(1, std::memory_order_relaxed);
            return SQLITE_OK;
        }
    }
    if (f->fileSize < 0 && f->real->pMethods->xFileSize(f->real, &f->fileSize) != SQLITE_OK)
        f->fileSize = -1;
    const sqlite3_int64 start = offset / kBlock * kBlock;
    const auto size = int(std::min<sqlite3_int64>(kBlock, f->fileSize - start));
    // Past the end, or a block no larger than the page: as SQLite would read it.
    if (f->fileSize < 0 || size <= amount || offset + amount > start + size)
        return readAlone();
    const int slot = 1 - f->newest;
    Block& block = f->blocks[slot];
    if (!block.bytes)
        block.bytes = static_cast<char*>(sqlite3_malloc(kBlock));
    if (!block.bytes)
        return readAlone();
    if (f->real->pMethods->xRead(f->real, block.bytes, size, start) != SQLITE_OK) {
        // The file changed size under the read (another program), or failed: the page alone.
        forget(file);
        return readAlone();
    }
    g_blocks.fetch_add(1, std::memory_order_relaxed);
    block.start = start;
    block.size = size;
    f->newest = slot;
    std::memcpy(into, block.bytes + (offset - start), size_t(amount));
    return SQLITE_OK;
}

// Every call but the reads goes to the base's file; whatever may change the file, or lets a
// writer in, drops the blocks held.
const sqlite3_io_methods kMethods = {
    2,
    [](sqlite3_file* file) {
        const int rc = real(file)->pMethods ? real(file)->pMethods->xClose(real(file)) : SQLITE_OK;
        for (Block& block : of(file)->blocks) {
            sqlite3_free(block.bytes);
            block.bytes = nullptr;
        }
        return rc;
    },
    blockRead,
    [](sqlite3_file* file, const void* from, int amount, sqlite3_int64 offset) {
        forget(file);
        return real(file)->pMethods->xWrite(real(file), from, amount, offset);
    },
    [](sqlite3_file* file, sqlite3_int64 size) {
        forget(file);
        return real(file)->pMethods->xTruncate(real(file), size);
    },
    [](sqlite3_file* file, int flags) { return real(file)->pMethods->xSync(real(file), flags); },
    [](sqlite3_file* file, sqlite3_int64* size) {
        return real(file)->pMethods->xFileSize(real(file), size);
    },
    [](sqlite3_file* file, int level) {
        const int rc = real(file)->pMethods->xLock(real(file), level);
        if (rc == SQLITE_OK)
            of(file)->lock = std::max(of(file)->lock, level);
        return rc;
    },
    [](sqlite3_file* file, int level) {
        forget(file);
        of(file)->lock = std::min(of(file)->lock, level);
        return real(file)->pMethods->xUnlock(real(file), level);
    },
    [](sqlite3_file* file, int* reserved) {
        return real(file)->pMethods->xCheckReservedLock(real(file), reserved);
    },
    [](sqlite3_file* file, int op, void* arg) {
        forget(file);
        return real(file)->pMethods->xFileControl(real(file), op, arg);
    },
    [](sqlite3_file* file) { return real(file)->pMethods->xSectorSize(real(file)); },
    [](sqlite3_file* file) { return real(file)->pMethods->xDeviceCharacteristics(real(file)); },
    [](sqlite3_file* file, int region, int size, int extend, void volatile** memory) {
        // Write-ahead-log mode: checkpoints write the file while readers hold their locks.
        of(file)->writeAheadLog = true;
        forget(file);
        return sharesMemory(file)
                   ? real(file)->pMethods->xShmMap(real(file), region, size, extend, memory)
                   : SQLITE_IOERR_SHMMAP;
    },
    [](sqlite3_file* file, int offset, int n, int flags) {
        return sharesMemory(file) ? real(file)->pMethods->xShmLock(real(file), offset, n, flags)
                                  : SQLITE_IOERR_SHMLOCK;
    },
    [](sqlite3_file* file) {
        if (sharesMemory(file))
            real(file)->pMethods->xShmBarrier(real(file));
    },
    [](sqlite3_file* file, int deleteFlag) {
        return sharesMemory(file) ? real(file)->pMethods->xShmUnmap(real(file), deleteFlag)
                                  : SQLITE_OK;
    },
    nullptr,
    nullptr,
};

int blockOpen(sqlite3_vfs*, sqlite3_filename name, sqlite3_file* file, int flags, int* outFlags)
{
    BlockFile* f = new (file) BlockFile{};
    f->real = reinterpret_cast<sqlite3_file*>(f + 1);
    f->mainDatabase = (flags & SQLITE_OPEN_MAIN_DB) != 0;
    f->lock = SQLITE_LOCK_NONE;
    f->fileSize = -1;
    const int rc = g_base->xOpen(g_base, name, f->real, flags, outFlags);
    if (rc == SQLITE_OK && f->real->pMethods)
        f->base.pMethods = &kMethods;
    return rc;
}

} // namespace

const char* BlockReadVfs::name()
{
    static const char* const registered = []() -> const char* {
        g_base = sqlite3_vfs_find(nullptr);
        if (!g_base || g_base->iVersion < 1)
            return nullptr;
        g_vfs = *g_base;
        g_vfs.szOsFile = int(sizeof(BlockFile)) + g_base->szOsFile;
        g_vfs.pNext = nullptr;
        g_vfs.zName = "cardexo-block";
        g_vfs.xOpen = blockOpen;
        // The base's other calls (delete, access, full name, time, ...) take the base itself.
        return sqlite3_vfs_register(&g_vfs, 0) == SQLITE_OK ? g_vfs.zName : nullptr;
    }();
    return registered;
}

long long BlockReadVfs::TestHook::servedFromBlocks()
{
    return g_served.load();
}

long long BlockReadVfs::TestHook::blocksRead()
{
    return g_blocks.load();
}
