#include "BundleCopy.h"

#include "ClosedBundle.h"
#include "CopySide.h"
#include "FaultPoint.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <sqlite3.h>

#include <sys/stat.h>
#include <sys/statvfs.h>

namespace {

const QString kDatabase = QStringLiteral("database.db");
const QString kImages = QStringLiteral("images");

// The regular files of `folder` by name, links and everything else left out.
QStringList regularFilesOf(const QString& folder)
{
    QStringList names;
    for (const QFileInfo& entry : QDir(folder).entryInfoList(
             QDir::Files | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name))
        if (entry.isFile() && !entry.isSymLink())
            names << entry.fileName();
    return names;
}

qint64 freeSpaceAt(const QString& folder)
{
    struct statvfs info {};
    if (::statvfs(QFile::encodeName(folder).constData(), &info) != 0)
        return -1;
    return qint64(info.f_bavail) * qint64(info.f_frsize);
}

// What a database that is not the program's own may hold outside its file: records in its
// write-ahead log, or the journal of a transaction cut off (a hot journal). A copy of the file
// alone would lose the first and keep the second half applied. Both travel with the copy, and
// SQLite resolves them there, never in the source.
const char* const kJournals[] = {"-wal", "-journal"};

bool resolveJournals(const QString& source, const QString& target, FileCopy::Modes modes)
{
    const QString database = CopySide::join(target, kDatabase);
    bool carried = false;
    for (const char* suffix : kJournals) {
        const QString from = CopySide::join(source, kDatabase) + QLatin1String(suffix);
        const QFileInfo info(from);
        if (!info.isFile() || info.isSymLink() || info.size() == 0)
            continue;
        if (!FileCopy::copyFile(from, database + QLatin1String(suffix), modes))
            return false;
        carried = true;
    }
    if (!carried)
        return true;
    sqlite3* db = nullptr;
    const QByteArray name = QFile::encodeName(database);
    // The first read rolls a hot journal back; leaving the log's mode writes the log's records
    // into the file and removes the log.
    bool resolved =
        sqlite3_open_v2(name.constData(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX,
                        nullptr) == SQLITE_OK &&
        sqlite3_exec(db, "SELECT count(*) FROM sqlite_master", nullptr, nullptr, nullptr) ==
            SQLITE_OK &&
        sqlite3_exec(db, "PRAGMA journal_mode = DELETE", nullptr, nullptr, nullptr) == SQLITE_OK;
    resolved = sqlite3_close(db) == SQLITE_OK && resolved;
    FaultPoint::note(FaultPoint::Event::Written, database);
    for (const char* suffix : {"-wal", "-journal", "-shm"}) {
        const QString left = database + QLatin1String(suffix);
        if (LocalSteps::present(left))
            resolved = QFile::remove(left) && resolved;
        FaultPoint::note(FaultPoint::Event::Removed, left);
    }
    return resolved;
}

BundleCopy::Result copyInto(const QString& source, const QString& target,
                            const BundleCopy::Options& options)
{
    using Result = BundleCopy::Result;
    const QString database = CopySide::join(source, kDatabase);
    const QFileInfo databaseInfo(database);
    if (!databaseInfo.isFile() || databaseInfo.isSymLink() || !LocalSteps::makeFolder(target) ||
        !LocalSteps::makeFolder(CopySide::join(target, kImages)))
        return Result::Failed;
    const qint64 free = freeSpaceAt(target);
    if (free >= 0 && databaseInfo.size() > free)
        return Result::NoSpace;
    if (!FileCopy::copyFile(database, CopySide::join(target, kDatabase), options.modes) ||
        !resolveJournals(source, target, options.modes))
        return Result::Failed;

    // Which pictures the records name is read from the copy: the source is never opened for
    // writing, and a picture a save has not placed yet is no part of what the records hold.
    const QString images = CopySide::join(source, kImages);
    const QStringList present = regularFilesOf(images);
    QStringList named = present;
    {
        ClosedBundle copy;
        if (copy.openAsItIs(target))
            named = copy.store().usedPictures(present).value_or(present);
    }
    qint64 needed = 0;
    for (const QString& name : std::as_const(named)) {
        struct stat info {};
        if (::lstat(QFile::encodeName(CopySide::join(images, name)).constData(), &info) == 0)
            needed += info.st_size;
    }
    const qint64 left = freeSpaceAt(target);
    if (left >= 0 && needed > left)
        return Result::NoSpace;
    for (const QString& name : std::as_const(named)) {
        if (options.stopped && options.stopped())
            return Result::Stopped;
        if (!FileCopy::copyFile(CopySide::join(images, name),
                                CopySide::join(CopySide::join(target, kImages), name),
                                options.modes))
            return Result::Failed;
    }
    return Result::Copied;
}

} // namespace

namespace BundleCopy {

Result copy(const QString& source, const QString& target, const Options& options)
{
    const QFileInfo from(source);
    if (!from.isDir() || from.isSymLink() || LocalSteps::present(target))
        return Result::Failed;
    const Result result = copyInto(source, target, options);
    if (result != Result::Copied)
        LocalSteps::remove(target);
    return result;
}

} // namespace BundleCopy
