/*
 * Keeps decoded images in memory by file path, most recently used first, holding at most kCapacity
 * of them in one process-wide cache. A mutex guards the list, but decoding runs outside it. The
 * `releases_` counter lets a decode that overlapped any release return its image without caching
 * it, so a replaced file's stale picture is never kept. The class also writes temporary JPEG
 * copies of stored pictures, preferring the "_FR" file next to a path.
 */
#include "ImageCache.h"

#include "Pictures.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <algorithm>

namespace {
// The quality factor passed to encodeJpeg when a non-JPEG picture is converted for a temporary
// copy.
constexpr double kTemporaryJpegFactor = 0.75;
}

ImageCache& ImageCache::sharedCache()
{
    // The cache is created on first use and never deleted, so it lasts until the process exits;
    // static local initialisation runs once even with concurrent callers.
    static ImageCache* cache = new ImageCache;
    return *cache;
}

QImage ImageCache::getImage(const QString& path)
{
    quint64 releasesBefore = 0;
    {
        QMutexLocker lock(&mutex_);
        for (qsizetype i = 0; i < cache_.size(); ++i) {
            if (cache_.at(i).path == path) {
                // A hit moves to the front, which keeps the least recently used entry last.
                cache_.move(i, 0);
                return cache_.first().image;
            }
        }
        // The counter is read while still locked; comparing it after the decode shows whether any
        // release happened in between.
        releasesBefore = releases_;
    }
    // Decoding runs unlocked so other threads are not blocked; a file that fails to decode gives a
    // null image and is never cached.
    const QImage image = Pictures::decodeFile(path);
    if (image.isNull())
        return {};
    QMutexLocker lock(&mutex_);
    // The file may have been replaced meanwhile: what was read is returned but not kept.
    if (releases_ != releasesBefore)
        return image;
    for (qsizetype i = 0; i < cache_.size(); ++i) {
        if (cache_.at(i).path == path) { // read by another thread meanwhile
            cache_.move(i, 0);
            return cache_.first().image;
        }
    }
    // When the list grows past capacity, the last entry, the least recently used, is dropped.
    cache_.prepend({image, path});
    if (cache_.size() > kCapacity)
        cache_.removeLast();
    return image;
}

void ImageCache::releaseImage(const QString& path)
{
    // A null path does nothing; an empty but non-null path still counts as a release.
    if (path.isNull())
        return;
    QMutexLocker lock(&mutex_);
    // The count rises even when no entry matches, so a decode of any path in progress at that
    // moment is not cached.
    ++releases_;
    cache_.removeIf([&path](const Entry& e) { return e.path == path; });
}

void ImageCache::releaseImages()
{
    QMutexLocker lock(&mutex_);
    ++releases_;
    cache_.clear();
}

bool ImageCache::contains(const QString& path) const
{
    QMutexLocker lock(&mutex_);
    return std::any_of(cache_.cbegin(), cache_.cend(),
                       [&path](const Entry& e) { return e.path == path; });
}

QStringList ImageCache::cachedPaths() const
{
    QMutexLocker lock(&mutex_);
    QStringList paths;
    for (const Entry& e : cache_)
        paths.append(e.path);
    return paths;
}

QUrl ImageCache::temporaryImageURLFromPath(const QString& path)
{
    // Either the "_FR" file or the plain file must exist.
    if (!QFileInfo::exists(path + QStringLiteral("_FR")) && !QFileInfo::exists(path))
        return {};
    // The XXXXXX is replaced by random characters; auto-removal is off so the folder and copy
    // outlive this call for the returned URL.
    QTemporaryDir folder(QDir(QDir::tempPath()).filePath(QStringLiteral("cardexo-XXXXXX")));
    if (!folder.isValid()) {
        qWarning("Error getting temporary directory, %s", qUtf8Printable(folder.errorString()));
        return {};
    }
    folder.setAutoRemove(false);
    const QString copy = temporaryImageCopy(path, folder.path());
    return copy.isEmpty() ? QUrl() : QUrl::fromLocalFile(copy);
}

QString ImageCache::temporaryImageCopy(const QString& path, const QString& folder,
                                       bool preferFullResolution)
{
    // The "_FR" file is used only when it is preferred and exists; otherwise the plain file must
    // exist.
    QString source = path + QStringLiteral("_FR");
    if (!preferFullResolution || !QFileInfo::exists(source)) {
        source = path;
        if (!QFileInfo::exists(source))
            return {};
    }
    const QString target =
        QDir(folder).filePath(QFileInfo(source).fileName() + QStringLiteral(".jpeg"));

    QFile in(source);
    if (!in.open(QIODevice::ReadOnly)) {
        qWarning("Error saving temporary image file, %s", qUtf8Printable(in.errorString()));
        return {};
    }
    QByteArray bytes = in.readAll();
    // The copy is named ".jpeg": a picture stored in another format is converted.
    if (!bytes.startsWith("\xFF\xD8\xFF")) {
        const QImage picture = Pictures::decode(bytes);
        if (!picture.isNull()) {
            const QByteArray jpeg = Pictures::encodeJpeg(picture, kTemporaryJpegFactor);
            if (!jpeg.isEmpty())
                bytes = jpeg;
        }
    }
    QFile out(target);
    // A short write counts as a failure, like a failed open.
    if (!out.open(QIODevice::WriteOnly) || out.write(bytes) != bytes.size()) {
        qWarning("Error saving temporary image file, %s", qUtf8Printable(out.errorString()));
        return {};
    }
    return target;
}
