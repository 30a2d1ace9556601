#include "LibraryEntryReader.h"

#include "DBManager.h"

namespace LibraryEntryReader {

QImage tileSized(const QImage& image, bool keepAspect)
{
    if (image.isNull() || (image.width() <= kTilePixels && image.height() <= kTilePixels))
        return image;
    // The background is stretched over the tile anyway; an icon keeps its proportions.
    return image.scaled(kTilePixels, kTilePixels,
                        keepAspect ? Qt::KeepAspectRatio : Qt::IgnoreAspectRatio,
                        Qt::SmoothTransformation);
}

DBEntry read(DBManager& db, const QString& bundlePath, const QString& bundleName)
{
    DBEntry entry;
    entry.name = bundleName;
    db.openDBLazy(bundlePath); // a failed open leaves the getters at their fallbacks
    const QList<double> dates = db.getDates();
    entry.created = dates.value(0, -1);
    entry.edited = dates.value(1, -1);
    entry.icon = tileSized(db.getIcon(), true);
    return entry;
}

} // namespace LibraryEntryReader
