#include "LibraryEntryReader.h"

#include "DBManager.h"

#include <QDir>
#include <QThread>
#include <QThreadPool>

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
    return entry;
}

Pictures readPictures(DBManager& db, const QString& bundlePath, const QString& bundleName)
{
    Pictures pictures;
    pictures.name = bundleName;
    db.openDBLazy(bundlePath);
    pictures.icon = tileSized(db.getIcon(), true);
    return pictures;
}

void readPicturesInBackground(const QStringList& names, const QList<int>& requests,
                              const QString& folder, std::shared_ptr<std::atomic<bool>> cancelled,
                              std::function<void(Pictures)> deliver)
{
    // Each worker takes the next name: the first tiles are served first.
    auto next = std::make_shared<std::atomic<int>>(0);
    const int workers = std::max(1, std::min<int>(QThread::idealThreadCount(), int(names.size())));
    for (int w = 0; w < workers; ++w) {
        QThreadPool::globalInstance()->start([names, requests, folder, cancelled, deliver, next] {
            DBManager db;
            for (int i = (*next)++; i < names.size() && !*cancelled; i = (*next)++) {
                Pictures pictures = readPictures(db, QDir(folder).filePath(names[i]), names[i]);
                pictures.request = requests.value(i);
                deliver(std::move(pictures));
            }
        });
    }
}

} // namespace LibraryEntryReader
