#include "UnchangedCopies.h"

#include "DBManager.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QStringList>

#include <algorithm>
#include <cstring>
#include <optional>
#include <utility>

namespace {

// The regular files of a bundle by path within it, sorted; nothing when it holds anything else
// (a link, a journal of SQLite's: the database is being written).
std::optional<QStringList> filesOf(const QString& bundle)
{
    QStringList files;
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
        files.append(name);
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

bool sameBytes(const QString& a, const QString& b, bool databaseFile)
{
    QFile first(a);
    QFile second(b);
    if (!first.open(QIODevice::ReadOnly) || !second.open(QIODevice::ReadOnly) ||
        first.size() != second.size())
        return false;
    constexpr qint64 kChunk = 1 << 20;
    QByteArray x(kChunk, Qt::Uninitialized);
    QByteArray y(kChunk, Qt::Uninitialized);
    for (qint64 at = 0;; at += kChunk) {
        const qint64 n = first.read(x.data(), kChunk);
        if (n < 0 || second.read(y.data(), kChunk) != n)
            return false;
        if (n == 0)
            return true;
        if (databaseFile && at == 0) {
            maskWriteCounts(x.data(), n);
            maskWriteCounts(y.data(), n);
        }
        if (std::memcmp(x.constData(), y.constData(), size_t(n)) != 0)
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
    // A copy never synced carries no date of a meeting.
    if (base.syncDate <= 0)
        return false;
    const std::optional<QStringList> files = filesOf(hereBundle);
    if (!files || *files != filesOf(otherBundle))
        return false;
    for (const QString& name : *files)
        if (!sameBytes(QDir(hereBundle).filePath(name), QDir(otherBundle).filePath(name),
                       name == DBManager::kDatabaseFileName))
            return false;
    const std::optional<SyncBase> now = SyncBase::fromBundle(hereBundle);
    return now && sameBase(*now, base);
}

} // namespace UnchangedCopies
