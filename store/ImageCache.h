#pragma once

#include <QImage>
#include <QList>
#include <QMutex>
#include <QString>
#include <QUrl>

// The shared cache of pictures last loaded from picture files, most recently used first.
class ImageCache {
public:
    static constexpr int kCapacity = 100;

    // Created on first use, kept for the life of the program.
    static ImageCache& sharedCache();

    // From the cache or newly loaded; null when the file cannot be read as a picture.
    // Safe on any thread. A picture released while it was being read is not kept.
    QImage getImage(const QString& path);
    bool contains(const QString& path) const;
    void releaseImage(const QString& path);
    void releaseImages();
    // The cached paths, most recently used first.
    QStringList cachedPaths() const;

    // A fresh temporary copy of a stored picture (its "_FR" file when there is one), named
    // after the file with ".jpeg" added and holding JPEG; empty when there is no such file or
    // the copy fails.
    static QUrl temporaryImageURLFromPath(const QString& path);
    // The same copy in a folder the caller owns; its path, or empty. Without
    // `preferFullResolution` the file at `path` itself is copied.
    static QString temporaryImageCopy(const QString& path, const QString& folder,
                                      bool preferFullResolution = true);

private:
    ImageCache() = default;

    struct Entry {
        QImage image; // "I"
        QString path; // "F"
    };
    mutable QMutex mutex_;
    QList<Entry> cache_;
    quint64 releases_ = 0;
};
