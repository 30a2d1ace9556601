#include "LibraryEntryReader.h"

#include "ClosedBundle.h"
#include "LongRun.h"
#include "TileLookReader.h"

#include <QCoreApplication>
#include <QDir>
#include <QThread>
#include <QThreadPool>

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

DBEntry read(ClosedBundle& bundle, const QString& bundlePath, const QString& bundleName)
{
    DBEntry entry;
    entry.name = bundleName;
    bundle.openLazily(bundlePath); // a failed open leaves the getters at their fallbacks
    const DBManager& db = bundle.store();
    const QList<double> dates = db.datesAndIcon().getDates();
    entry.created = dates.value(0, -1);
    entry.edited = dates.value(1, -1);
    const AppearanceStore::LayoutReads reads(db.appearance()); // one connection for both
    entry.backgroundMode = int(db.appearance().getBackgroundMode());
    entry.backgroundColor = db.appearance().getBackgroundColor();
    return entry;
}

DBEntry readListed(ClosedBundle& bundle, const QString& bundlePath, const QString& bundleName)
{
    const std::optional<TileCache::Look> kept =
        TileCache::read(bundlePath, TileCache::stampOf(bundlePath), false);
    if (!kept)
        return read(bundle, bundlePath, bundleName);
    DBEntry entry;
    entry.name = bundleName;
    entry.created = kept->created;
    entry.edited = kept->edited;
    entry.backgroundMode = kept->backgroundMode;
    entry.backgroundColor = kept->backgroundColor;
    return entry;
}

Pictures readPictures(ClosedBundle& bundle, const QString& bundlePath, const QString& bundleName,
                      QByteArray* scratch)
{
    Pictures pictures;
    pictures.name = bundleName;
    auto take = [&pictures](TileCache::Look look) {
        pictures.backgroundMode = look.backgroundMode;
        pictures.backgroundColor = look.backgroundColor;
        pictures.icon = std::move(look.icon);
        pictures.background = std::move(look.background);
    };
    if (std::optional<TileCache::Look> kept =
            TileCache::read(bundlePath, TileCache::stampOf(bundlePath))) {
        take(std::move(*kept));
        return pictures;
    }
    bundle.openLazily(bundlePath);
    const DBManager& db = bundle.store();
    const TileCache::Stamp read = TileCache::stampOf(bundlePath); // the open may add columns
    QByteArray own;
    TileLookReader::TileLook look =
        TileLookReader::read(db, kBackgroundPixels, scratch ? *scratch : own);
    TileCache::Look shown;
    const QList<double> dates = db.datesAndIcon().getDates(); // kept for the listing
    shown.created = dates.value(0, -1);
    shown.edited = dates.value(1, -1);
    shown.backgroundMode = int(look.backgroundMode);
    shown.backgroundColor = look.backgroundColor;
    shown.icon = tileSizedIcon(look.icon);
    // Only a tile in picture mode draws the picture; a later change of mode reads it then.
    if (shown.backgroundMode == 2)
        shown.background = tileSizedBackground(look.background);
    // Kept only when nothing wrote the file while it was read.
    if (look.whole && read.isValid() && TileCache::stampOf(bundlePath) == read)
        TileCache::write(bundlePath, read, shown);
    take(std::move(shown));
    return pictures;
}

void readPicturesInBackground(const QStringList& names, const QList<int>& requests,
                              const QString& folder, std::shared_ptr<std::atomic<bool>> cancelled,
                              QObject* context, std::function<void(Pictures)> deliver)
{
    // Four workers at most, one core left to the window: each holds one picture's bytes at a
    // time. Each worker takes the next name, so the first tiles are served first.
    static QThreadPool* pool = [] {
        auto* p = new QThreadPool; // lives for the whole run
        p->setMaxThreadCount(std::clamp(QThread::idealThreadCount() - 1, 1, 4));
        // A read still under way when the program ends must not outlive the statics it uses.
        qAddPostRoutine([] { pool->waitForDone(); });
        return p;
    }();
    auto next = std::make_shared<std::atomic<int>>(0);
    const int workers = std::min<int>(pool->maxThreadCount(), int(names.size()));
    for (int w = 0; w < workers; ++w) {
        // Each worker has its own store object; its results reach `deliver` on the context's
        // thread as they come.
        Background::start(
            context,
            [names, requests, folder, cancelled, next, deliver](const Background::Steps& steps) {
                ClosedBundle bundle;
                QByteArray scratch; // one picture's bytes at a time
                for (int i = (*next)++; i < names.size() && !*cancelled; i = (*next)++) {
                    Pictures pictures =
                        readPictures(bundle, QDir(folder).filePath(names[i]), names[i], &scratch);
                    pictures.request = requests.value(i);
                    steps.report([deliver, pictures = std::move(pictures)] { deliver(pictures); });
                }
            },
            [] {}, pool);
    }
}

} // namespace LibraryEntryReader
