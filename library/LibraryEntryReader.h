#pragma once

#include "DBEntry.h"

class DBManager;

// Builds library entries from bundles through a store object.
namespace LibraryEntryReader {

// Binds `db` lazily to the bundle and reads its dates, look and icon. A bundle that cannot be
// read still gives an entry, with what the store answers then (dates -1, default icon and look).
DBEntry read(DBManager& db, const QString& bundlePath, const QString& bundleName);

// A picture as small as the tile can show it: the library keeps one per database.
QImage tileSized(const QImage& image, bool keepAspect);
constexpr int kTilePixels = 256;

} // namespace LibraryEntryReader
