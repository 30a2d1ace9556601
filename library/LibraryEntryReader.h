#pragma once

#include "DBEntry.h"
#include "TileCache.h"

#include "ClosedBundle.h"

#include <QList>

#include <atomic>
#include <functional>
#include <memory>

class QObject;

// Builds library entries from bundles through a store object.
namespace LibraryEntryReader {

// Binds `bundle` lazily to the bundle's folder and reads its dates and look, without the
// pictures. A bundle that cannot be read still gives an entry, with what the store answers then
// (dates -1, the default look).
DBEntry read(ClosedBundle& bundle, const QString& bundlePath, const QString& bundleName);
// The same from the tile cache when it holds this state of the database (`bundle` is then left
// as it was), else by `read`.
DBEntry readListed(ClosedBundle& bundle, const QString& bundlePath, const QString& bundleName);

// The look of one bundle with its pictures, as small as a tile shows them.
struct Pictures {
    QString name; // "DBName"
    int request = 0;
    int backgroundMode = 0;
    QColor backgroundColor;
    QImage icon;
    QImage background;
};
// From the tile cache when it holds this state of the database, else from the database (kept
// in the cache for next time). `scratch`, when given, is reused for the picture's bytes.
Pictures readPictures(ClosedBundle& bundle, const QString& bundlePath, const QString& bundleName,
                      QByteArray* scratch = nullptr);

// Reads the pictures of `names` (in that order, as far as the threads allow) on four workers at
// most and hands each result, tagged with the name's request number, to `deliver` on the
// thread of `context`, while it lives; stops early once `cancelled` is set.
void readPicturesInBackground(const QStringList& names, const QList<int>& requests,
                              const QString& folder, std::shared_ptr<std::atomic<bool>> cancelled,
                              QObject* context, std::function<void(Pictures)> deliver);

// A picture as small as the tile can show it: the library keeps one per database. The
// background is stretched over the document shape, so it needs fewer pixels than the icon.
QImage tileSizedIcon(const QImage& image);
QImage tileSizedBackground(const QImage& image);
constexpr int kIconPixels = TileCache::kIconPixels;
constexpr int kBackgroundPixels = TileCache::kBackgroundPixels;

} // namespace LibraryEntryReader
