/*
 * Checks how ImageScaling makes a thumbnail and an optional full-size copy from a picture, first
 * from images built in memory and then from files. The cases expect each longer side to be at most
 * 640 for a thumbnail and at most 1000 for a full-size copy, with fractions dropped. They expect
 * no full-size copy when full resolution is not kept, or when the source already fits as a
 * thumbnail. The file tests compare reading a file with decoding it whole, and expect null results
 * for unreadable or missing files.
 */
#include "ImageScaling.h"

#include "Pictures.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace ImageScaling;

struct ScalingCase {
    QSize source;
    bool keepFullResolution;
    QSize thumbnail;
    QSize fullSize; // empty: no full-size copy
};

class ImageScalingTest : public ::testing::TestWithParam<ScalingCase> {};

TEST_P(ImageScalingTest, thumbnailAndFullSizeCopy)
{
    const ScalingCase& c = GetParam();
    QImage source(c.source, QImage::Format_RGB32);
    source.fill(Qt::darkCyan);
    EXPECT_EQ(thumbnailFromImage(source).size(), c.thumbnail);
    const QImage full = fullSizeFromImage(source, c.keepFullResolution);
    // A null QImage reports a size of 0×0, while QSize() is invalid, so a missing copy is mapped
    // to QSize() to match a case's empty fullSize.
    EXPECT_EQ(full.isNull() ? QSize() : full.size(), c.fullSize);
    const PicturePair pair = picturePairFromImage(source, c.keepFullResolution);
    EXPECT_EQ(pair.thumbnail.size(), c.thumbnail);
    EXPECT_EQ(pair.fullSize.isNull() ? QSize() : pair.fullSize.size(), c.fullSize);
}

// Sides are scaled to fit with the fraction dropped: 2000·640/3000 = 426.7 gives 640×426, and
// 1001·640/1500 = 427.1 gives 427.
INSTANTIATE_TEST_SUITE_P(Sizes, ImageScalingTest,
                         ::testing::Values(ScalingCase{{3000, 2000}, true, {640, 426}, {1000, 666}},
                                           ScalingCase{{800, 600}, true, {640, 480}, {800, 600}},
                                           ScalingCase{{500, 400}, true, {500, 400}, {}},
                                           ScalingCase{{641, 10}, true, {640, 9}, {641, 10}},
                                           ScalingCase{{1500, 1001}, true, {640, 427}, {1000, 667}},
                                           ScalingCase{{3000, 2000}, false, {640, 426}, {}},
                                           ScalingCase{
                                               {2000, 3000}, true, {426, 640}, {666, 1000}}),
                         [](const ::testing::TestParamInfo<ScalingCase>& info) {
                             // Test names must be unique, so the second 3000×2000 case, which does
                             // not keep full resolution, gets the _mobile suffix.
                             return std::to_string(info.param.source.width()) + "x" +
                                    std::to_string(info.param.source.height()) +
                                    (info.param.keepFullResolution ? "" : "_mobile");
                         });

TEST(ImageScalingFiles, readsTiffWithJpegStripsAndRefusesOtherFiles)
{
    QTemporaryDir dir;
    QImage source(1200, 900, QImage::Format_RGB32);
    source.fill(Qt::darkYellow);
    const QString tiff = dir.filePath(QStringLiteral("photo.tiff"));
    // 1200×900 is exactly 4:3, so both scaled sizes come out whole: 640×480 and 1000×750.
    ASSERT_TRUE(Pictures::writeFileAtomically(tiff, Pictures::encodeTiffJpeg(source, 0.8)));
    const PicturePair pair = picturePairFromFile(tiff, true);
    EXPECT_EQ(pair.thumbnail.size(), QSize(640, 480));
    EXPECT_EQ(pair.fullSize.size(), QSize(1000, 750));

    const QString text = dir.filePath(QStringLiteral("notes.png"));
    // A .png name with text inside shows that the content, not the extension, decides whether the
    // file is taken.
    ASSERT_TRUE(Pictures::writeFileAtomically(text, "not a picture"));
    EXPECT_TRUE(picturePairFromFile(text, true).isNull());
    EXPECT_TRUE(thumbnailFromFile(dir.filePath(QStringLiteral("missing.jpg"))).isNull());
}

TEST(ImageScalingFiles, aLargeJpegReadAtItsKeptSizeMatchesTheFullReading)
{
    QTemporaryDir dir;
    // Sides such as 3001 and 1001 make the scaling divisions inexact, so both reading paths must
    // drop the same fraction.
    for (const QSize size : {QSize(3000, 2000), QSize(2000, 3001), QSize(1001, 1000)}) {
        QImage source(size, QImage::Format_RGB32);
        source.fill(QColor(200, 40, 90));
        const QString path = dir.filePath(QStringLiteral("photo.jpg"));
        // JPEG is lossy, so the centre colour is checked only to within 6, and each pass writes
        // over the same path.
        ASSERT_TRUE(source.save(path, "JPEG", 90));
        for (bool keep : {true, false}) {
            const PicturePair read = picturePairFromFile(path, keep);
            const PicturePair whole = picturePairFromImage(Pictures::decodeFile(path), keep);
            EXPECT_EQ(read.thumbnail.size(), whole.thumbnail.size()) << size.width() << keep;
            EXPECT_EQ(read.fullSize.size(), whole.fullSize.size()) << size.width() << keep;
            const QColor centre = read.thumbnail.pixelColor(read.thumbnail.rect().center());
            EXPECT_NEAR(centre.red(), 200, 6);
            EXPECT_NEAR(centre.blue(), 90, 6);
        }
    }
}

TEST(ImageScalingFiles, rectScaledByScalesOriginAndSize)
{
    // Both corner and size are multiplied: (10, 20, 30, 40) × 0.5 = (5, 10, 15, 20).
    EXPECT_EQ(rectScaledBy(QRectF(10, 20, 30, 40), 0.5), QRectF(5, 10, 15, 20));
}
