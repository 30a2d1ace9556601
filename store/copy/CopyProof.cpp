#include "CopyProof.h"

#include "BlockReadVfs.h"
#include "SQLiteHelper.h"
#include "WorkPools.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QHash>

#include <sqlite3.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <memory>

namespace CopyProof {

QList<CopyFile> filesOf(const QString& folder)
{
    const QFileInfo top(folder);
    if (top.isSymLink())
        return {};
    if (top.isFile())
        return {{top.fileName(), top.size()}};
    QList<CopyFile> files;
    if (!top.isDir())
        return files;
    const QDir root(folder);
    QDirIterator it(folder, QDir::Files | QDir::Hidden | QDir::System | QDir::NoSymLinks,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QFileInfo info = it.nextFileInfo();
        if (info.isFile() && !info.isSymLink())
            files.append({root.relativeFilePath(info.filePath()), info.size()});
    }
    std::sort(files.begin(), files.end(),
              [](const CopyFile& a, const CopyFile& b) { return a.path < b.path; });
    return files;
}

bool holdsAll(const QList<CopyFile>& actual, const QList<CopyFile>& expected)
{
    if (expected.isEmpty())
        return false;
    QHash<QString, qint64> sizes;
    sizes.reserve(actual.size());
    for (const CopyFile& file : actual)
        sizes.insert(file.path, file.size);
    return std::all_of(expected.begin(), expected.end(), [&](const CopyFile& file) {
        const auto found = sizes.constFind(file.path);
        return found != sizes.constEnd() && *found == file.size;
    });
}

namespace {

// SQLite's quick check answers "ok" for an empty file, which it takes for a new database: a
// copy holds a database only when the file begins as one does.
bool beginsAsADatabase(const QString& path)
{
    static constexpr char kHeader[] = "SQLite format 3";
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Unbuffered))
        return false;
    const QByteArray start = file.read(sizeof kHeader);
    return start.size() == qsizetype(sizeof kHeader) &&
           std::memcmp(start.constData(), kHeader, sizeof kHeader) == 0;
}

} // namespace

bool databaseIsSound(const QString& path)
{
    if (!QFileInfo(path).isFile() || !beginsAsADatabase(path))
        return false;
    sqlite3* db = nullptr;
    const QByteArray name = QFile::encodeName(path);
    bool sound = false;
    // The check walks every page, each tree backwards and then each table forwards: pages are
    // read in whole blocks around them rather than one call to the kernel each.
    if (sqlite3_open_v2(name.constData(), &db, SQLITE_OPEN_READONLY | SQLITE_OPEN_NOMUTEX,
                        BlockReadVfs::name()) == SQLITE_OK) {
        // The check visits each page once or twice, each time in one pass: a small cache, used
        // over and over, is faster than filling a large one with pages not read again soon.
        sqlite3_exec(db, "PRAGMA cache_size = -256", nullptr, nullptr, nullptr);
        sqlite3_stmt* statement = nullptr;
        if (sqlite3_prepare_v2(db, "PRAGMA quick_check", -1, &statement, nullptr) == SQLITE_OK) {
            // One row "ok" is the only sound answer; anything else lists what is wrong.
            if (sqlite3_step(statement) == SQLITE_ROW) {
                const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(statement, 0));
                sound = text && qstrcmp(text, "ok") == 0 && sqlite3_step(statement) == SQLITE_DONE;
            }
        }
        sqlite3_finalize(statement);
    }
    sqlite3_close_v2(db);
    return sound;
}

bool sameBytes(const QString& a, const QString& b)
{
    QFile first(a);
    QFile second(b);
    if (!first.open(QIODevice::ReadOnly | QIODevice::Unbuffered) ||
        !second.open(QIODevice::ReadOnly | QIODevice::Unbuffered) || first.size() != second.size())
        return false;
    // Small reads into buffers that stay put: every page of a large new buffer is a page fault,
    // which costs more than the reads themselves.
    constexpr qint64 kChunk = 64 * 1024;
    const std::unique_ptr<char[]> one(new char[kChunk]);
    const std::unique_ptr<char[]> two(new char[kChunk]);
    const qint64 size = first.size();
    for (qint64 done = 0;;) {
        // One byte more than is left: a file still growing is no copy.
        const qint64 want = std::min(kChunk, size - done + 1);
        const qint64 got = first.read(one.get(), want);
        if (got < 0 || second.read(two.get(), want) != got)
            return false;
        if (got == 0)
            return done == size;
        done += got;
        if (done > size || std::memcmp(one.get(), two.get(), size_t(got)) != 0)
            return false;
    }
}

namespace {

// Whether the copy `path` of a database, whose source is `source` (empty: none named), is
// whole as `rule` asks of it.
bool databaseIsWhole(const QString& path, const QString& source, Whole rule)
{
    switch (rule) {
    case Whole::Sizes:
        return true;
    case Whole::Databases:
        return databaseIsSound(path);
    case Whole::Mirror:
        // The same bytes pass the quick check in both or in neither, so the check is not needed.
        return (!source.isEmpty() && sameBytes(path, source)) || databaseIsSound(path) ||
               (!source.isEmpty() && !databaseIsSound(source));
    case Whole::CopyOfProven:
        // Comparing reads both files once; the quick check works through every page as well.
        return (!source.isEmpty() && sameBytes(path, source)) || databaseIsSound(path);
    }
    return false;
}

bool databasesAreSound(const QString& folder, const QList<CopyFile>& files,
                       Whole rule = Whole::Databases, const SourceOf& sourceOf = {})
{
    const bool single = QFileInfo(folder).isFile();
    QStringList databases;
    for (const CopyFile& file : files)
        if (file.path.endsWith(QStringLiteral(".db")))
            databases << file.path;
    // Each check reads a whole file and waits on nothing else.
    std::atomic<bool> sound = true;
    Background::inParallel(databases.size(), [&](qsizetype i) {
        const QString& path = databases[i];
        if (!databaseIsWhole(single ? folder : folder + QLatin1Char('/') + path,
                             sourceOf ? sourceOf(path) : QString(), rule))
            sound = false;
    });
    return sound;
}

} // namespace

bool isWhole(const QString& folder, const QList<CopyFile>& expected, Whole rule,
             const SourceOf& sourceOf)
{
    QList<CopyFile> actual = filesOf(folder);
    // A file copied on its own is recorded by its final name, whatever name it is staged under.
    if (QFileInfo(folder).isFile() && actual.size() == 1 && expected.size() == 1)
        actual.first().path = expected.first().path;
    if (SQLiteHelper::isUnflushed(folder) || !holdsAll(actual, expected))
        return false;
    return rule == Whole::Sizes || databasesAreSound(folder, expected, rule, sourceOf);
}

bool isSound(const QString& folder)
{
    // A copy still written without flushes may not be on disk as it reads.
    if (SQLiteHelper::isUnflushed(folder))
        return false;
    const QList<CopyFile> files = filesOf(folder);
    return !files.isEmpty() && databasesAreSound(folder, files);
}

} // namespace CopyProof
