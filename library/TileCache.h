#pragma once

#include <QColor>
#include <QImage>
#include <QString>
#include <QStringList>

#include <optional>

// Small copies of what the library's tiles show, one file per bundle in the user's cache
// folder, so that a library shown again reads no pictures out of the databases. An entry
// answers only for the state of `database.db` it was made from.
namespace TileCache {

// One state of a bundle's `database.db`; any write to the file gives another.
struct Stamp {
    qint64 size = -1;
    qint64 modified = 0; // nanoseconds since 1970
    qint64 changed = 0;  // status change, nanoseconds since 1970
    quint64 inode = 0;
    bool isValid() const { return size >= 0; }
    bool operator==(const Stamp&) const = default;
};
Stamp stampOf(const QString& bundlePath); // invalid when the file is missing

struct Look {
    double created = -1; // as the library lists them
    double edited = -1;
    int backgroundMode = 0;
    QColor backgroundColor;
    QImage icon;       // at most kIconPixels, may be null
    QImage background; // at most kBackgroundPixels, may be null
};
constexpr int kIconPixels = 256;
constexpr int kBackgroundPixels = 192;
constexpr qint64 kMaxEntryBytes = 1024 * 1024;
// What the whole folder may hold; the entries used longest ago go first beyond it.
constexpr qint64 kMaxFolderBytes = 32 * 1024 * 1024;
// A file modified less than this long ago may be modified again within the same tick of its
// time stamp: its look is not kept, as the next state could carry the same stamp.
constexpr qint64 kQuietNanoseconds = 2'000'000'000;

QString folder(); // $XDG_CACHE_HOME/Tarsel/Cardexo/Tiles, read each time
QString entryPath(const QString& bundlePath);

// The kept look of the bundle when it was made from `stamp`; nothing for a missing, foreign,
// damaged or out-of-date entry. Without pictures, only the dates, mode and colour are read.
std::optional<Look> read(const QString& bundlePath, const Stamp& stamp, bool withPictures = true);
// Replaces the entry in one step. False (and nothing written) for a stamp too recent to be
// trusted, pictures larger than a tile shows, or an entry larger than kMaxEntryBytes.
bool write(const QString& bundlePath, const Stamp& stamp, const Look& look);
// Removes the entries of every bundle but `bundlePaths` (databases deleted, renamed or moved
// away) and anything else in the folder, then the entries read or written longest ago until
// the folder holds at most `maxBytes`.
void prune(const QStringList& bundlePaths, qint64 maxBytes = kMaxFolderBytes);

} // namespace TileCache
