#include "LibraryEntryReader.h"

#include "DBManager.h"

#include <QDir>
#include <QFutureWatcher>
#include <QPromise>
#include <QThread>
#include <QThreadPool>
#include <QtConcurrent>

namespace LibraryEntryReader {

namespace {
QImage atMost(const QImage& image, int pixels, Qt::AspectRatioMode mode)
{
    if (image.isNull() || (image.width() <= pixels && image.height() <= pixels))
        return image;
    return image.scaled(pixels, pixels, mode, Qt::SmoothTransformation);
}
} // namespace

QImage tileSizedIcon(const QImage& image)
{
    return atMost(image, kIconPixels, Qt::KeepAspectRatio);
}

QImage tileSizedBackground(const QImage& image)
{
    // Stretched over the whole tile anyway.
    return atMost(image, kBackgroundPixels, Qt::IgnoreAspectRatio);
}

DBEntry read(DBManager& db, const QString& bundlePath, const QString& bundleName)
{
    DBEntry entry;
    entry.name = bundleName;
    db.openDBLazy(bundlePath); // a failed open leaves the getters at their fallbacks
    const QList<double> dates = db.getDates();
    entry.created = dates.value(0, -1);
    entry.edited = dates.value(1, -1);
    entry.backgroundMode = int(db.getBackgroundMode());
    entry.backgroundColor = db.getBackgroundColor();
    return entry;
}

Pictures readPictures(DBManager& db, const QString& bundlePath, const QString& bundleName)
{
    Pictures pictures;
    pictures.name = bundleName;
    db.openDBLazy(bundlePath);
    pictures.backgroundMode = int(db.getBackgroundMode());
    pictures.backgroundColor = db.getBackgroundColor();
    pictures.icon = tileSizedIcon(db.getIcon());
    // Only a tile in picture mode draws the picture; a later change of mode reads it then.
    if (pictures.backgroundMode == 2)
        pictures.background = tileSizedBackground(db.getBackgroundImageForSize(kBackgroundPixels));
    return pictures;
}

void readPicturesInBackground(const QStringList& names, const QList<int>& requests,
                              const QString& folder, std::shared_ptr<std::atomic<bool>> cancelled,
                              QObject* context, std::function<void(Pictures)> deliver)
{
    // Two workers at most, one on a two-core machine: a picture is decoded whole before it is
    // made small, and the window must stay quick. Each worker takes the next name, so the
    // first tiles are served first.
    static QThreadPool* pool = [] {
        auto* p = new QThreadPool; // lives for the whole run
        p->setMaxThreadCount(std::clamp(QThread::idealThreadCount() - 1, 1, 2));
        return p;
    }();
    auto next = std::make_shared<std::atomic<int>>(0);
    const int workers = std::min<int>(pool->maxThreadCount(), int(names.size()));
    for (int w = 0; w < workers; ++w) {
        // Each worker has its own store object; its results reach `deliver` on the context's
        // thread as they come.
        auto* watcher = new QFutureWatcher<Pictures>(context);
        QObject::connect(watcher, &QFutureWatcher<Pictures>::resultReadyAt, context,
                         [watcher, deliver](int index) { deliver(watcher->resultAt(index)); });
        QObject::connect(watcher, &QFutureWatcher<Pictures>::finished, watcher,
                         &QObject::deleteLater);
        watcher->setFuture(QtConcurrent::run(
            pool, [names, requests, folder, cancelled, next](QPromise<Pictures>& promise) {
                DBManager db;
                for (int i = (*next)++; i < names.size() && !*cancelled; i = (*next)++) {
                    Pictures pictures = readPictures(db, QDir(folder).filePath(names[i]), names[i]);
                    pictures.request = requests.value(i);
                    promise.addResult(std::move(pictures));
                }
            }));
    }
}

} // namespace LibraryEntryReader
