/*
 * Checks the process-wide image cache: loading pictures from files, a limit that drops the least
 * recently used path, entries kept after their file changes until released, and temporary JPEG
 * copies made from a path. Each test writes its pictures into its own temporary folder and uses
 * the one shared cache, which is emptied before and after each test so no entries cross between
 * tests.
 */
#include "ImageCache.h"
#include "Pictures.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

class ImageCacheTest : public ::testing::Test {
protected:
    void SetUp() override { ImageCache::sharedCache().releaseImages(); }
    void TearDown() override { ImageCache::sharedCache().releaseImages(); }

    // Uses EXPECT rather than ASSERT because gtest's fatal assertions only compile in functions
    // returning void; a failed open still returns the path.
    QString writePicture(const QString& name, const QByteArray& bytes)
    {
        const QString path = dir.filePath(name);
        QFile f(path);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
        return path;
    }
    // The tests tell versions of a file apart only by size: 8×8 first, then 4×4 or 40×30.
    static QImage picture(int w = 8, int h = 8)
    {
        QImage image(w, h, QImage::Format_RGB32);
        image.fill(Qt::darkCyan);
        return image;
    }

    QTemporaryDir dir;
    ImageCache& cache = ImageCache::sharedCache();
};

} // namespace

TEST_F(ImageCacheTest, keepsTheHundredMostRecentlyUsed)
{
    // Writes 101 files with the same bytes, named 1 to 101: one more than the hundred the test
    // name gives the cache.
    const QByteArray jpeg = Pictures::encodeJpeg(picture(), 0.75);
    QStringList paths;
    for (int i = 1; i <= 101; ++i)
        paths.append(writePicture(QString::number(i), jpeg));

    for (int i = 0; i < 100; ++i)
        ASSERT_FALSE(cache.getImage(paths.at(i)).isNull());
    EXPECT_FALSE(cache.getImage(paths.at(0)).isNull()); // the oldest, used again
    EXPECT_FALSE(cache.getImage(paths.at(100)).isNull());
    // Trace: after 100 loads, path 0 is the least recent; using it again makes path 1 the least
    // recent, so loading path 100 evicts path 1. The list runs from the most recent use down.
    const QStringList cached = cache.cachedPaths();
    EXPECT_EQ(cached.size(), ImageCache::kCapacity);
    EXPECT_EQ(cached.first(), paths.at(100));
    EXPECT_EQ(cached.at(1), paths.at(0));
    EXPECT_FALSE(cached.contains(paths.at(1))); // the next oldest went instead

    // 101 paths without a repeat leave the first out.
    cache.releaseImages();
    for (const QString& p : paths)
        cache.getImage(p);
    EXPECT_FALSE(cache.cachedPaths().contains(paths.first()));
}

TEST_F(ImageCacheTest, missingFilesAndReleasedEntries)
{
    // A failed load gives a null image and leaves no entry behind.
    EXPECT_TRUE(cache.getImage(dir.filePath("missing")).isNull());
    EXPECT_TRUE(cache.cachedPaths().isEmpty());

    const QString path = writePicture("1", Pictures::encodeJpeg(picture(8, 8), 0.75));
    EXPECT_EQ(cache.getImage(path).size(), QSize(8, 8));
    // Rewrites the same path with a smaller picture. The cache is keyed by path, so the 8×8 entry
    // still answers until releaseImage drops it.
    writePicture("1", Pictures::encodeJpeg(picture(4, 4), 0.75));
    EXPECT_EQ(cache.getImage(path).size(), QSize(8, 8)); // from the cache
    cache.releaseImage(path);
    EXPECT_EQ(cache.getImage(path).size(), QSize(4, 4)); // loaded again
}

TEST_F(ImageCacheTest, temporaryCopiesAreJpegNamedAfterTheirFile)
{
    EXPECT_TRUE(ImageCache::temporaryImageURLFromPath(dir.filePath("none")).isEmpty());

    const QString plain = writePicture("7", Pictures::encodeJpeg(picture(), 0.75));
    QUrl url = ImageCache::temporaryImageURLFromPath(plain);
    ASSERT_TRUE(url.isLocalFile());
    EXPECT_EQ(QFileInfo(url.toLocalFile()).fileName(), "7.jpeg");

    // With a full-resolution copy in TIFF, the copy is of that file, converted to JPEG.
    const QString base = writePicture("9", Pictures::encodeTiffJpeg(picture(), 0.8));
    // The `_FR` sibling shares the base name but is larger, so the decoded 40×30 size shows which
    // file the copy came from.
    writePicture("9_FR", Pictures::encodeTiffJpeg(picture(40, 30), 0.8));
    url = ImageCache::temporaryImageURLFromPath(base);
    ASSERT_TRUE(url.isLocalFile());
    EXPECT_EQ(QFileInfo(url.toLocalFile()).fileName(), "9_FR.jpeg");
    QFile copy(url.toLocalFile());
    ASSERT_TRUE(copy.open(QIODevice::ReadOnly));
    const QByteArray bytes = copy.readAll();
    EXPECT_TRUE(bytes.startsWith("\xFF\xD8\xFF"));
    EXPECT_EQ(Pictures::decode(bytes).size(), QSize(40, 30));
    QDir(QFileInfo(url.toLocalFile()).path()).removeRecursively();
}
