#include "UnchangedCopies.h"

#include "BaseCosts.h"
#include "DBManager.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QList>

#include <algorithm>
#include <cstring>
#include <optional>
#include <utility>

namespace {

// A file of a bundle: its path within it, and its size.
using BundleFile = std::pair<QString, qint64>;

// The regular files of a bundle by path within it, sorted; nothing when it holds anything else
// (a link, a journal of SQLite's: the database is being written).
std::optional<QList<BundleFile>> filesOf(const QString& bundle)
{
    QList<BundleFile> files;
    QDirIterator it(bundle, QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System,
                    QDirIterator::Subdirectories);
    const QDir root(bundle);
    while (it.hasNext()) {
        it.next();
        const QFileInfo entry = it.fileInfo();
        if (entry.isSymLink())
            return std::nullopt;
        if (entry.isDir())
            continue;
        const QString name = root.relativeFilePath(entry.filePath());
        if (!entry.isFile() || name.endsWith(QLatin1String("-journal")) ||
            name.endsWith(QLatin1String("-wal")))
            return std::nullopt;
        files.append({name, entry.size()});
    }
    std::sort(files.begin(), files.end());
    return files;
}

// SQLite counts the writes to a database file in its header, and notes the version that made
// the last one: a file written and written back the same holds the same.
void maskWriteCounts(char* header, qint64 size)
{
    for (const auto& [from, to] : {std::pair{24, 28}, std::pair{92, 100}})
        for (int i = from; i < to && i < size; ++i)
            header[i] = 0;
}

// Two buffers of a comparison, kept for all the files of a bundle. Small reads into the same
// buffers: every page of a large new buffer is a page fault, which costs more than the reads.
class Buffers {
public:
    static constexpr qint64 kRead = 64 * 1024;

    // Both at least `size` bytes.
    void reserve(qint64 size)
    {
        if (first_.size() < size) {
            first_.resize(size);
            second_.resize(size);
        }
    }
    char* first() { return first_.data(); }
    char* second() { return second_.data(); }

private:
    QByteArray first_;
    QByteArray second_;
};

// Stops at the first read that differs: the first holds a database's header and all of a small
// picture.
bool sameBytes(const QString& a, const QString& b, bool databaseFile, Buffers& buffers)
{
    QFile first(a);
    QFile second(b);
    if (!first.open(QIODevice::ReadOnly | QIODevice::Unbuffered) ||
        !second.open(QIODevice::ReadOnly | QIODevice::Unbuffered) || first.size() != second.size())
        return false;
    for (qint64 at = 0, size = 0;; at += size) {
        // One byte more than is left, to see the end where the file has not grown.
        size = std::min(Buffers::kRead, first.size() - at + 1);
        buffers.reserve(size);
        char* const x = buffers.first();
        char* const y = buffers.second();
        const qint64 n = first.read(x, size);
        if (n < 0 || second.read(y, size) != n)
            return false;
        if (n == 0)
            return true;
        if (databaseFile && at == 0) {
            maskWriteCounts(x, n);
            maskWriteCounts(y, n);
        }
        if (std::memcmp(x, y, size_t(n)) != 0)
            return false;
    }
}

bool sameBase(const SyncBase& a, const SyncBase& b)
{
    if (a.creation != b.creation || a.syncDate != b.syncDate ||
        a.records.size() != b.records.size() || a.fields.size() != b.fields.size() ||
        a.groups.size() != b.groups.size())
        return false;
    for (qsizetype i = 0; i < a.records.size(); ++i)
        if (a.records.at(i).created != b.records.at(i).created ||
            a.records.at(i).modified != b.records.at(i).modified)
            return false;
    for (qsizetype i = 0; i < a.fields.size(); ++i)
        if (a.fields.at(i).id != b.fields.at(i).id || a.fields.at(i).name != b.fields.at(i).name ||
            a.fields.at(i).type != b.fields.at(i).type)
            return false;
    for (qsizetype i = 0; i < a.groups.size(); ++i) {
        const SyncBase::Group& x = a.groups.at(i);
        const SyncBase::Group& y = b.groups.at(i);
        if (x.name != y.name || x.smart != y.smart || x.match != y.match ||
            x.members != y.members || x.rules != y.rules)
            return false;
    }
    return true;
}

} // namespace

namespace UnchangedCopies {

bool sameAsBase(const QString& hereBundle, const QString& otherBundle, const SyncBase& base)
{
    const BaseCosts::Timer cost(BaseCosts::Kind::Unchanged);
    // A copy never synced carries no date of a meeting.
    if (base.syncDate <= 0)
        return false;
    // The database first: nearly every change shows there, and the comparison stops at the
    // first difference. Then every other name and size before the content of any.
    const QDir here(hereBundle);
    const QDir other(otherBundle);
    const QString database = DBManager::kDatabaseFileName;
    Buffers buffers;
    if (!sameBytes(here.filePath(database), other.filePath(database), true, buffers))
        return false;
    const std::optional<QList<BundleFile>> files = filesOf(hereBundle);
    if (!files || *files != filesOf(otherBundle))
        return false;
    for (const auto& [name, size] : *files)
        if (name != database &&
            !sameBytes(here.filePath(name), other.filePath(name), false, buffers))
            return false;
    const std::optional<SyncBase> now = SyncBase::fromBundle(hereBundle);
    return now && sameBase(*now, base);
}

} // namespace UnchangedCopies
