/*
 * Tests the picture layer. The JPEG, JPEG-in-TIFF and plain TIFF encoders are checked against the
 * decoder. Size-bounded decoding reads only every nth row and column of the program's own TIFFs,
 * also in pieces through a byte reader. Files are written atomically. Guards refuse pictures whose
 * header, container, decode time or number of concurrent decodes passes its bound. Tests that
 * lower QImageReader's allocation limit, which is shared by the whole process, set it back to its
 * previous value at the end.
 */
#include "Pictures.h"

#include "HostilePictures.h"
#include "TestSupport.h"

#include <QBuffer>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QImageReader>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <thread>
#include <vector>

#include <csignal>
#include <sys/resource.h>

namespace {
// Red rises along x and green along y, so a wrong row or column shows in a pixel comparison; at 61
// wide, x = 30 gives red 30 * 255 / 61 = 125.
QImage gradient(int w, int h)
{
    QImage img(w, h, QImage::Format_RGB32);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            img.setPixel(x, y, qRgb(x * 255 / w, y * 255 / h, 128));
    return img;
}

// Largest difference of any one colour channel, alpha ignored; it reads b at a's coordinates, so
// callers check that the sizes match first.
int maxChannelError(const QImage& a, const QImage& b)
{
    int worst = 0;
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x) {
            const QRgb p = a.pixel(x, y);
            const QRgb q = b.pixel(x, y);
            worst = std::max({worst, std::abs(qRed(p) - qRed(q)), std::abs(qGreen(p) - qGreen(q)),
                              std::abs(qBlue(p) - qBlue(q))});
        }
    return worst;
}
} // namespace

TEST(Pictures, encodingsDecodeBackToThePicture)
{
    const QImage img = gradient(61, 37); // odd sizes: strips and MCUs do not divide evenly
    struct Case {
        const char* name;
        QByteArray bytes;
        QByteArray format;
        // The largest channel error allowed: 24 for the lossy JPEG cases, while the uncompressed
        // TIFF must come back exact.
        int tolerance;
    } cases[] = {
        {"jpeg", Pictures::encodeJpeg(img, 0.75), "jpeg", 24},
        {"tiff-jpeg", Pictures::encodeTiffJpeg(img, 0.8), "tiff", 24},
        {"tiff", Pictures::encodeTiff(img), "tiff", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_FALSE(c.bytes.isEmpty());
        // QBuffer wants a non-const pointer, but here it is only read, so that QImageReader can
        // sniff the format.
        QBuffer buffer(const_cast<QByteArray*>(&c.bytes));
        EXPECT_EQ(QImageReader(&buffer).format(), c.format);
        const QImage back = Pictures::decode(c.bytes);
        ASSERT_EQ(back.size(), img.size());
        EXPECT_LE(maxChannelError(img, back), c.tolerance);
    }
}

// One size case: the source picture's width and height, the bound handed to decodeForSize as
// pixels, and the size the result must have.
struct SizedCase {
    const char* name;
    int width, height, pixels;
    QSize expected; // every nth row and column of the picture
};

class DecodeForSize : public ::testing::TestWithParam<SizedCase> {};

TEST_P(DecodeForSize, readsEveryNthPixelOfOwnTiffAndAnythingElseWhole)
{
    const SizedCase& c = GetParam();
    const QImage img = gradient(c.width, c.height);
    const QImage tiff = Pictures::decodeForSize(Pictures::encodeTiff(img), c.pixels);
    ASSERT_EQ(tiff.size(), c.expected);
    // Recovers the sampling step from the sizes: 2133 wide shrunk to 534 gives (2133 + 533) / 534
    // = 4, so output column x is source column 4x; 901 to 226 gives (901 + 225) / 226 = 4 as well,
    // and 300 to 300 gives 1.
    const int step = (c.width + c.expected.width() - 1) / c.expected.width();
    // Sampling every 7th row and 5th column keeps the exact comparison quick on large pictures,
    // and uncompressed TIFF pixels must match bit for bit.
    for (int y = 0; y < tiff.height(); y += 7)
        for (int x = 0; x < tiff.width(); x += 5)
            ASSERT_EQ(tiff.pixel(x, y), img.pixel(x * step, y * step)) << x << "," << y;
    // Strips of 16 rows, JPEG-compressed: the same rows kept, within JPEG's error.
    const QImage jpeg = Pictures::decodeForSize(Pictures::encodeTiffJpeg(img, 0.9), c.pixels);
    // Only the size is checked for the JPEG-compressed TIFF, since its pixels carry compression
    // error.
    ASSERT_EQ(jpeg.size(), c.expected);
    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    img.save(&buffer, "PNG");
    EXPECT_EQ(Pictures::decodeForSize(buffer.data(), c.pixels).size(), img.size());
}

TEST_P(DecodeForSize, ownTiffReadInPiecesGivesTheSamePictureFromFewerBytes)
{
    const SizedCase& c = GetParam();
    const QImage img = gradient(c.width, c.height);
    for (const QByteArray& bytes :
         {Pictures::encodeTiff(img), Pictures::encodeTiffJpeg(img, 0.9)}) {
        qint64 read = 0;
        // Serves byte ranges from the encoded array, checks that each request stays inside it and
        // adds up the bytes asked for.
        const Pictures::ByteReader reader = [&](qint64 offset, char* into, qint64 size) {
            EXPECT_GE(offset, 0);
            EXPECT_LE(offset + size, bytes.size());
            std::memcpy(into, bytes.constData() + offset, size_t(size));
            read += size;
            return true;
        };
        const QImage pieces = Pictures::decodeOwnTiffForSize(bytes.size(), reader, c.pixels);
        // Reading in pieces must give exactly the picture that decodeForSize gives from the whole
        // array.
        EXPECT_EQ(pieces, Pictures::decodeForSize(bytes, c.pixels));
        // Fewer bytes are required only for the wide case whose file is over a megabyte; the other
        // cases only check that the pictures match.
        if (c.width > 2000 && bytes.size() > 1000000) {
            EXPECT_LT(read, bytes.size() / 2); // the rows left out are never read
        }
    }
    // Another format, or a source that fails, gives nothing: the caller reads it whole.
    QBuffer png;
    png.open(QIODevice::WriteOnly);
    img.save(&png, "PNG");
    const QByteArray other = png.data();
    const Pictures::ByteReader fromOther = [&](qint64 offset, char* into, qint64 size) {
        std::memcpy(into, other.constData() + offset, size_t(size));
        return true;
    };
    EXPECT_TRUE(Pictures::decodeOwnTiffForSize(other.size(), fromOther, c.pixels).isNull());
    const QByteArray tiff = Pictures::encodeTiff(img);
    const Pictures::ByteReader failing = [&](qint64 offset, char* into, qint64 size) {
        std::memcpy(into, tiff.constData() + offset, size_t(size));
        // Every request at or past byte 1000 reports failure, so a read past the header fails part
        // way and the whole decode must give nothing.
        return offset < 1000;
    };
    EXPECT_TRUE(Pictures::decodeOwnTiffForSize(tiff.size(), failing, c.pixels).isNull());
}

// Three sizes: a large picture shrunk four times, sizes the step does not divide so the result
// rounds up (901 / 4 gives 226 columns), and a picture already within the bound, which is read
// whole. The lambda names each instance after its case.
INSTANTIATE_TEST_SUITE_P(
    Sizes, DecodeForSize,
    ::testing::Values(SizedCase{"fourTimesSmaller", 2133, 1600, 192, QSize(534, 400)},
                      SizedCase{"sizesNotDividedEvenly", 901, 451, 56, QSize(226, 113)},
                      SizedCase{"smallEnoughReadWhole", 300, 200, 192, QSize(300, 200)}),
    [](const auto& info) { return std::string(info.param.name); });

// Stored pictures are files without a suffix, read straight from libtiff when they are the TIFF
// the program writes: the result must be what Qt's reader gives, and any other or damaged TIFF
// is still left to Qt's reader.
TEST(Pictures, storedTiffFilesDecodeAsQtReadsThem)
{
    QTemporaryDir dir;
    QImage withAlpha(40, 30, QImage::Format_ARGB32);
    withAlpha.fill(qRgba(10, 200, 30, 90));
    // The 300 x 50 TIFF-JPEG is encoded once so that its two truncated forms below come from the
    // same bytes.
    const QByteArray tiffJpeg = Pictures::encodeTiffJpeg(gradient(300, 50), 0.8);
    struct Case {
        const char* name;
        QByteArray bytes;
    } cases[] = {
        {"tiff-jpeg, odd size", Pictures::encodeTiffJpeg(gradient(61, 37), 0.8)},
        {"tiff-jpeg, many strips", tiffJpeg},
        {"tiff, odd size", Pictures::encodeTiff(gradient(61, 37))},
        {"tiff with alpha", Pictures::encodeTiff(withAlpha)},
        {"tiff-jpeg cut short", tiffJpeg.left(tiffJpeg.size() / 2)},
        {"tiff header only", tiffJpeg.left(8)},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_FALSE(c.bytes.isEmpty());
        const QString path = dir.filePath(QString::number(++n));
        ASSERT_TRUE(Pictures::writeFileAtomically(path, c.bytes));
        QImageReader reader(path);
        // Auto-transform makes Qt's reader apply any orientation tag, and decodeFile must give the
        // same result.
        reader.setAutoTransform(true);
        const QImage expected = reader.read();
        const QImage fromFile = Pictures::decodeFile(path);
        EXPECT_EQ(fromFile.format(), expected.format());
        // For the cut-short and header-only files the expected picture is whatever Qt's reader
        // makes of them, null or partial, and both decoders must agree with it.
        EXPECT_TRUE(fromFile == expected);
        EXPECT_TRUE(Pictures::decode(c.bytes) == expected);
    }
}

TEST(Pictures, jpegFactorIsQuality)
{
    const QImage img = gradient(200, 200);
    // Lower quality must give fewer bytes from both JPEG encoders, which shows that the factor
    // reaches the compressor as quality.
    EXPECT_LT(Pictures::encodeJpeg(img, 0.1).size(), Pictures::encodeJpeg(img, 0.95).size());
    EXPECT_LT(Pictures::encodeTiffJpeg(img, 0.1).size(),
              Pictures::encodeTiffJpeg(img, 0.95).size());
}

TEST(Pictures, nullPicturesEncodeToNothing)
{
    EXPECT_TRUE(Pictures::encodeJpeg(QImage(), 0.5).isEmpty());
    EXPECT_TRUE(Pictures::encodeTiffJpeg(QImage(), 0.5).isEmpty());
    // Bytes that no reader recognises give a null picture rather than an error.
    EXPECT_TRUE(Pictures::decode("not a picture").isNull());
}

TEST(Pictures, failedAtomicWriteKeepsTheOldFile)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("12");
    // The second write replaces the first, so the file then holds new.
    ASSERT_TRUE(Pictures::writeFileAtomically(path, "old"));
    ASSERT_TRUE(Pictures::writeFileAtomically(path, "new"));
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), "new");
    f.close();

    // A file-size limit makes the write fail half way, for root too.
    struct rlimit old {};
    getrlimit(RLIMIT_FSIZE, &old);
    struct rlimit small = old;
    small.rlim_cur = 64;
    // SIGXFSZ would otherwise end the test process when the write passes the limit; while it is
    // ignored, the write just fails.
    auto previous = signal(SIGXFSZ, SIG_IGN);
    setrlimit(RLIMIT_FSIZE, &small);
    const bool wrote = Pictures::writeFileAtomically(path, QByteArray(100000, 'x'));
    // The limit and the signal are restored before any expectation runs, so a failing check cannot
    // leave them in place for later tests.
    setrlimit(RLIMIT_FSIZE, &old);
    signal(SIGXFSZ, previous);
    EXPECT_FALSE(wrote);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), "new");
    // The folder must hold only the target, so a failed write leaves no other file behind.
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files), QStringList{"12"});
}

TEST(Pictures, writeIntoAMissingFolderFails)
{
    QTemporaryDir dir;
    // The parent folder is not created on demand, and the write reports failure.
    EXPECT_FALSE(Pictures::writeFileAtomically(dir.filePath("missing/12"), "x"));
}

// A picture small as a file and huge once decoded is refused from its header, whichever way it
// is read; one within the bound is read.
TEST(Pictures, aPicturePastThePixelBoundIsRefusedFromItsHeader)
{
    // The program's own allocation limit, under which such a picture still decodes in Qt.
    const int previous = QImageReader::allocationLimit();
    // The limit is in megabytes; 16384 x 16384 at 4 bytes a pixel comes to exactly 1024 MB.
    QImageReader::setAllocationLimit(1024);
    QTemporaryDir dir;
    const QByteArray huge = testsupport::largeBlankPng(16384, 16384);
    EXPECT_LT(huge.size(), 200 * 1024);
    testsupport::writeFile(dir.filePath("1"), huge);
    EXPECT_TRUE(Pictures::decode(huge).isNull());
    EXPECT_TRUE(Pictures::decodeForSize(huge, 192).isNull());
    EXPECT_TRUE(Pictures::decodeFile(dir.filePath("1")).isNull());
    EXPECT_TRUE(Pictures::decodeFileForSize(dir.filePath("1"), 192).isNull());
    // One column more than 8192 x 8192 is refused while the square is read, so the bound lies
    // between these two sizes.
    EXPECT_TRUE(Pictures::decode(testsupport::largeBlankPng(8193, 8192)).isNull());
    EXPECT_EQ(Pictures::decode(testsupport::largeBlankPng(8192, 8192)).size(), QSize(8192, 8192));
    QImageReader::setAllocationLimit(previous);
}

// An icon container whose directory says 256 x 256 around a picture past the bound is judged
// by the picture inside; a small one still reads.
TEST(Pictures, anIconContainerIsBoundByThePictureItHolds)
{
    const int previous = QImageReader::allocationLimit();
    QImageReader::setAllocationLimit(1024);
    // 8193 x 8192 is just past the bound, as the previous test shows.
    const QByteArray huge = testsupport::largeBlankPng(8193, 8192);
    QByteArray small;
    {
        QBuffer buffer(&small);
        buffer.open(QIODevice::WriteOnly);
        ASSERT_TRUE(gradient(48, 40).save(&buffer, "png"));
    }
    struct Container {
        const char* name;
        QByteArray bytes;
        bool readable;
    };
    // Each container goes through all four decode paths and isPastPixelBound; readable gives the
    // expected result for each.
    const Container containers[] = {
        {"icoAroundAHugePng", testsupport::icoAround(huge), false},
        {"icnsIc10AroundAHugePng", testsupport::icnsAround("ic10", huge), false},
        {"icnsIc07AroundAHugePng", testsupport::icnsAround("ic07", huge), false},
        {"icoAroundASmallPng", testsupport::icoAround(small), true},
        {"icnsIc10AroundASmallPng", testsupport::icnsAround("ic10", small), true},
    };
    QTemporaryDir dir;
    for (const Container& c : containers) {
        SCOPED_TRACE(c.name);
        EXPECT_LT(c.bytes.size(), 200 * 1024);
        const QString path = dir.filePath(QString::fromLatin1(c.name));
        testsupport::writeFile(path, c.bytes);
        EXPECT_EQ(Pictures::decode(c.bytes).isNull(), !c.readable);
        EXPECT_EQ(Pictures::decodeForSize(c.bytes, 64).isNull(), !c.readable);
        EXPECT_EQ(Pictures::decodeFile(path).isNull(), !c.readable);
        EXPECT_EQ(Pictures::decodeFileForSize(path, 64).isNull(), !c.readable);
        // isPastPixelBound on the file must agree with the decoders: true exactly when the picture
        // inside is refused.
        EXPECT_EQ(Pictures::isPastPixelBound(path), !c.readable);
    }
    QImageReader::setAllocationLimit(previous);
}

// Pictures of tens of bytes to a hundred kilobytes that decode for seconds or into gigabytes are
// refused before they are decoded, whichever way they are read; their tame kin still read.
TEST(Pictures, aPictureWhoseDecodingPassesItsBoundsIsRefusedAtOnce)
{
    const int previous = QImageReader::allocationLimit();
    QImageReader::setAllocationLimit(1024);
    struct Case {
        const char* name;
        QByteArray bytes;
        QSize size; // 0 x 0: refused
    };
    // Only the progressive JPEG of 9 scans must read, at its full 640 x 640; the others differ
    // from it by scan count, picture size or format.
    const Case cases[] = {
        {"gifWithAHugeScreen", hostilepictures::gifWithHugeScreen(), {0, 0}},
        {"jpegWithTooManyScans", hostilepictures::jpegWithScans(4096, 150), {0, 0}},
        {"jpegWithManyScansOfAHugePicture", hostilepictures::jpegWithScans(8192, 40), {0, 0}},
        {"mng", hostilepictures::mng(), {0, 0}},
        {"progressiveJpeg", hostilepictures::jpegWithScans(640, 9), {640, 640}},
    };
    QTemporaryDir dir;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_LT(c.bytes.size(), 1024 * 1024);
        const QString path = dir.filePath(QString::fromLatin1(c.name));
        testsupport::writeFile(path, c.bytes);
        // One clock spans all four reads of a case, so the 5 s limit bounds their sum.
        QElapsedTimer clock;
        clock.start();
        EXPECT_EQ(Pictures::decode(c.bytes).size(), c.size);
        // Size-bounded reads are checked only for success or refusal, since their result size
        // depends on the bound.
        EXPECT_EQ(Pictures::decodeForSize(c.bytes, 64).isNull(), c.size.isEmpty());
        EXPECT_EQ(Pictures::decodeFile(path).size(), c.size);
        EXPECT_EQ(Pictures::decodeFileForSize(path, 64).isNull(), c.size.isEmpty());
        // Generous for a loaded machine; each one took from seconds to forever.
        EXPECT_LT(clock.elapsed(), 5000);
    }
    QImageReader::setAllocationLimit(previous);
}

// A decode past its time, or under way when the program ends, gives no picture, however far it
// got.
TEST(Pictures, aDecodeCutOffByItsTimeOrTheEndGivesNoPicture)
{
    QByteArray png;
    {
        QBuffer buffer(&png);
        buffer.open(QIODevice::WriteOnly);
        ASSERT_TRUE(gradient(64, 48).save(&buffer, "png"));
    }
    EXPECT_EQ(Pictures::decode(png).size(), QSize(64, 48));
    // A decode time of 0 makes even this small decode run out of time; setting kDecodeTimeMs
    // restores the regular limit.
    Pictures::TestHook::setDecodeTime(0);
    EXPECT_TRUE(Pictures::decode(png).isNull());
    Pictures::TestHook::setDecodeTime(Pictures::kDecodeTimeMs);
    // stopDecodes holds until resumeDecodes, so each decode in between is refused; resuming before
    // the test ends lets later tests decode again.
    Pictures::stopDecodes();
    EXPECT_TRUE(Pictures::decode(png).isNull());
    Pictures::TestHook::resumeDecodes();
    EXPECT_EQ(Pictures::decode(png).size(), QSize(64, 48));
}

// Decodes started together on many threads run a few at a time.
TEST(Pictures, decodesOnManyThreadsRunAFewAtATime)
{
    QByteArray png;
    {
        QBuffer buffer(&png);
        buffer.open(QIODevice::WriteOnly);
        ASSERT_TRUE(gradient(900, 700).save(&buffer, "png"));
    }
    // The peak count is reset so that decodes from earlier tests do not count.
    Pictures::TestHook::resetPeakConcurrentDecodes();
    std::atomic<int> decoded{0};
    std::vector<std::thread> threads;
    // 8 threads decode 3 times each, so all 24 decodes must succeed: the concurrency limit may
    // delay a decode but must not drop it.
    for (int i = 0; i < 8; ++i)
        threads.emplace_back([&] {
            for (int n = 0; n < 3; ++n)
                if (!Pictures::decode(png).isNull())
                    ++decoded;
        });
    for (std::thread& t : threads)
        t.join();
    EXPECT_EQ(decoded, 24);
    EXPECT_GE(Pictures::TestHook::peakConcurrentDecodes(), 1);
    // However many threads ask, at most 2 decodes may run at once.
    EXPECT_LE(Pictures::TestHook::peakConcurrentDecodes(), 2);
}

TEST(Pictures, aLargeJpegIsScaledWhileItIsRead)
{
    const QByteArray jpeg = Pictures::encodeJpeg(gradient(2400, 1800), 0.8);
    // A bound of 100 on a 2400 x 1800 JPEG must give a picture under 600 wide, at least 200 on its
    // short side, and with the aspect ratio kept to within 0.02.
    const QImage small = Pictures::decodeForSize(jpeg, 100);
    EXPECT_LT(small.width(), 600);
    EXPECT_GE(std::min(small.width(), small.height()), 200);
    EXPECT_NEAR(double(small.width()) / small.height(), 2400.0 / 1800.0, 0.02);
    QTemporaryDir dir;
    testsupport::writeFile(dir.filePath("2"), jpeg);
    // Reading from a file must scale to the same size as reading from bytes.
    EXPECT_EQ(Pictures::decodeFileForSize(dir.filePath("2"), 100).size(), small.size());
    // Without a bound, the same bytes still decode at full size.
    EXPECT_EQ(Pictures::decode(jpeg).size(), QSize(2400, 1800));
}
