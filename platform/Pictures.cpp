#include "Pictures.h"

#include "MainThread.h"
#include "OnDemandLibrary.h"

#include <QBuffer>
#include <QFile>
#include <QFileInfo>
#include <QImageReader>
#include <QImageWriter>
#include <QSaveFile>
#include <QScopeGuard>
#include <QSemaphore>

#include <tiffio.h>

#include <atomic>
#include <cmath>
#include <cstring>

namespace Pictures {

static int qualityFor(double factor)
{
    return int(std::lround(std::clamp(factor, 0.0, 1.0) * 100.0));
}

QByteArray encodeJpeg(const QImage& image, double factor)
{
    if (image.isNull())
        return {};
    QByteArray out;
    QBuffer buffer(&out);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, "jpeg");
    writer.setQuality(qualityFor(factor));
    if (!writer.write(image.convertToFormat(QImage::Format_RGB888)))
        return {};
    return out;
}

namespace {

#define PICTURES_TIFF_FUNCTIONS(F)                                                                 \
    F(TIFFClientOpen)                                                                              \
    F(TIFFClose)                                                                                   \
    F(TIFFComputeStrip)                                                                            \
    F(TIFFDefaultStripSize)                                                                        \
    F(TIFFGetField)                                                                                \
    F(TIFFGetFieldDefaulted)                                                                       \
    F(TIFFIsTiled)                                                                                 \
    F(TIFFReadEncodedStrip)                                                                        \
    F(TIFFSetErrorHandler)                                                                         \
    F(TIFFSetField)                                                                                \
    F(TIFFSetWarningHandler)                                                                       \
    F(TIFFWriteDirectory)                                                                          \
    F(TIFFWriteScanline)

CARDEXO_ON_DEMAND_LIBRARY(Libtiff, libtiff, CARDEXO_LIBTIFF, PICTURES_TIFF_FUNCTIONS)

void silentHandler(const char*, const char*, va_list) {}

// libtiff's functions, silenced; null, said once, where it cannot be loaded.
const Libtiff* tiffLibrary()
{
    static const Libtiff* usable = [] {
        const Libtiff& tiff = libtiff();
        if (!tiff.error.isEmpty()) {
            qWarning("TIFF pictures are left to Qt: %s", qUtf8Printable(tiff.error));
            return static_cast<const Libtiff*>(nullptr);
        }
        tiff.TIFFSetErrorHandler(silentHandler);
        tiff.TIFFSetWarningHandler(silentHandler);
        return &tiff;
    }();
    return usable;
}

// libtiff writes through these callbacks into a growing byte array, and reads from one or,
// with `reader`, from a source of `readerSize` bytes.
struct MemoryFile {
    QByteArray bytes;
    toff_t pos = 0;
    const ByteReader* reader = nullptr;
    toff_t readerSize = 0;
    toff_t size() const { return reader ? readerSize : toff_t(bytes.size()); }
};

tsize_t memRead(thandle_t h, tdata_t buf, tsize_t size)
{
    auto* f = static_cast<MemoryFile*>(h);
    const tsize_t n =
        f->pos >= f->size() ? 0 : std::min<tsize_t>(size, tsize_t(f->size() - f->pos));
    if (n <= 0)
        return 0;
    if (f->reader) {
        if (!(*f->reader)(qint64(f->pos), static_cast<char*>(buf), qint64(n)))
            return -1;
    } else {
        std::memcpy(buf, f->bytes.constData() + f->pos, size_t(n));
    }
    f->pos += toff_t(n);
    return n;
}

tsize_t memWrite(thandle_t h, tdata_t buf, tsize_t size)
{
    auto* f = static_cast<MemoryFile*>(h);
    const toff_t end = f->pos + toff_t(size);
    if (end > toff_t(f->bytes.size()))
        f->bytes.resize(qsizetype(end));
    std::memcpy(f->bytes.data() + f->pos, buf, size_t(size));
    f->pos = end;
    return size;
}

toff_t memSeek(thandle_t h, toff_t off, int whence)
{
    auto* f = static_cast<MemoryFile*>(h);
    toff_t base = 0;
    if (whence == SEEK_CUR)
        base = f->pos;
    else if (whence == SEEK_END)
        base = f->size();
    f->pos = base + off;
    return f->pos;
}

int memClose(thandle_t)
{
    return 0;
}
toff_t memSize(thandle_t h)
{
    return static_cast<MemoryFile*>(h)->size();
}
int memMap(thandle_t, tdata_t*, toff_t*)
{
    return 0;
}
void memUnmap(thandle_t, tdata_t, toff_t) {}

bool isTiff(const QByteArray& head)
{
    return head.startsWith(QByteArrayView("II*\0", 4)) ||
           head.startsWith(QByteArrayView("MM\0*", 4));
}

// The TIFF this program writes (8-bit RGB strips, plain or JPEG-compressed, top-left origin)
// read straight with libtiff: Qt's reader loads every image plugin to recognise a file named
// without a suffix, and converts pixel by pixel. Null for any other TIFF, or on any error.
QImage decodeOwnTiffFrom(MemoryFile& file, int fitPixels)
{
    const Libtiff* tiff = tiffLibrary();
    if (!tiff)
        return {};
    TIFF* tif = tiff->TIFFClientOpen("memory", "rm", &file, memRead, memWrite, memSeek, memClose,
                                     memSize, memMap, memUnmap);
    if (!tif)
        return {};
    const auto close = qScopeGuard([tiff, tif] { tiff->TIFFClose(tif); });
    uint32_t width = 0;
    uint32_t height = 0;
    uint32_t rowsPerStrip = 0;
    uint16_t bits = 0;
    uint16_t samples = 0;
    uint16_t photometric = 0;
    uint16_t compression = 0;
    uint16_t planar = 0;
    uint16_t orientation = 0;
    uint16_t sampleFormat = 0;
    if (tiff->TIFFIsTiled(tif) || !tiff->TIFFGetField(tif, TIFFTAG_IMAGEWIDTH, &width) ||
        !tiff->TIFFGetField(tif, TIFFTAG_IMAGELENGTH, &height) ||
        !tiff->TIFFGetField(tif, TIFFTAG_PHOTOMETRIC, &photometric) ||
        !tiff->TIFFGetFieldDefaulted(tif, TIFFTAG_BITSPERSAMPLE, &bits) ||
        !tiff->TIFFGetFieldDefaulted(tif, TIFFTAG_SAMPLESPERPIXEL, &samples) ||
        !tiff->TIFFGetFieldDefaulted(tif, TIFFTAG_COMPRESSION, &compression) ||
        !tiff->TIFFGetFieldDefaulted(tif, TIFFTAG_PLANARCONFIG, &planar) ||
        !tiff->TIFFGetFieldDefaulted(tif, TIFFTAG_ORIENTATION, &orientation) ||
        !tiff->TIFFGetFieldDefaulted(tif, TIFFTAG_SAMPLEFORMAT, &sampleFormat) ||
        !tiff->TIFFGetFieldDefaulted(tif, TIFFTAG_ROWSPERSTRIP, &rowsPerStrip))
        return {};
    if (bits != 8 || samples != 3 || photometric != PHOTOMETRIC_RGB ||
        planar != PLANARCONFIG_CONTIG || orientation != ORIENTATION_TOPLEFT ||
        sampleFormat != SAMPLEFORMAT_UINT ||
        (compression != COMPRESSION_JPEG && compression != COMPRESSION_NONE) || width == 0 ||
        height == 0 || rowsPerStrip == 0)
        return {};
    // The same bounds as Qt's reader.
    const qint64 limit = qint64(QImageReader::allocationLimit()) * 1024 * 1024;
    if (qint64(width) * height > kMaxPixels || (limit > 0 && qint64(width) * height * 4 > limit))
        return {};
    // Every `step`th row and column; 1 reads the whole picture.
    const uint32_t step =
        fitPixels > 0 ? std::max<uint32_t>(1, std::min(width, height) / (2 * uint32_t(fitPixels)))
                      : 1;
    QImage image(int((width + step - 1) / step), int((height + step - 1) / step),
                 QImage::Format_RGB32);
    if (image.isNull())
        return {};
    const qsizetype rowBytes = qsizetype(width) * 3;
    QByteArray strip;
    for (uint32_t top = 0; top < height; top += rowsPerStrip) {
        const uint32_t rows = std::min(rowsPerStrip, height - top);
        const uint32_t first = (top + step - 1) / step * step; // the first row kept
        if (first >= top + rows)
            continue;
        strip.resize(rowBytes * rows);
        const tstrip_t index = tiff->TIFFComputeStrip(tif, top, 0);
        if (tiff->TIFFReadEncodedStrip(tif, index, strip.data(), strip.size()) != strip.size())
            return {};
        for (uint32_t row = first; row < top + rows; row += step) {
            const auto* in =
                reinterpret_cast<const uchar*>(strip.constData()) + (row - top) * rowBytes;
            auto* out = reinterpret_cast<QRgb*>(image.scanLine(int(row / step)));
            for (uint32_t x = 0; x < width; x += step, in += 3 * step)
                out[x / step] = qRgb(in[0], in[1], in[2]);
        }
    }
    return image;
}

QImage decodeOwnTiff(const QByteArray& bytes, int fitPixels = 0)
{
    if (!isTiff(bytes))
        return {};
    MemoryFile file;
    file.bytes = bytes;
    return decodeOwnTiffFrom(file, fitPixels);
}

QByteArray encodeTiffWith(const QImage& source, uint16_t compression, int quality)
{
    if (source.isNull())
        return {};
    // JPEG inside TIFF carries no alpha; plain TIFF keeps it.
    const bool alpha = compression == COMPRESSION_NONE && source.hasAlphaChannel();
    const QImage image =
        source.convertToFormat(alpha ? QImage::Format_RGBA8888 : QImage::Format_RGB888);
    const Libtiff* tiff = tiffLibrary();
    if (!tiff)
        return {};
    MemoryFile file;
    TIFF* tif = tiff->TIFFClientOpen("memory", "w", &file, memRead, memWrite, memSeek, memClose,
                                     memSize, memMap, memUnmap);
    if (!tif)
        return {};
    const uint16_t samples = alpha ? 4 : 3;
    tiff->TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, uint32_t(image.width()));
    tiff->TIFFSetField(tif, TIFFTAG_IMAGELENGTH, uint32_t(image.height()));
    tiff->TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, uint16_t(8));
    tiff->TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, samples);
    tiff->TIFFSetField(tif, TIFFTAG_PLANARCONFIG, uint16_t(PLANARCONFIG_CONTIG));
    tiff->TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, uint16_t(PHOTOMETRIC_RGB));
    tiff->TIFFSetField(tif, TIFFTAG_ORIENTATION, uint16_t(ORIENTATION_TOPLEFT));
    if (alpha) {
        const uint16_t extra = EXTRASAMPLE_UNASSALPHA;
        tiff->TIFFSetField(tif, TIFFTAG_EXTRASAMPLES, uint16_t(1), &extra);
    }
    tiff->TIFFSetField(tif, TIFFTAG_COMPRESSION, compression);
    if (compression == COMPRESSION_JPEG) {
        tiff->TIFFSetField(tif, TIFFTAG_JPEGQUALITY, quality);
        tiff->TIFFSetField(tif, TIFFTAG_ROWSPERSTRIP, uint32_t(16)); // JPEG strips: multiples of 8
    } else {
        tiff->TIFFSetField(tif, TIFFTAG_ROWSPERSTRIP, tiff->TIFFDefaultStripSize(tif, 0));
    }
    bool ok = true;
    for (int y = 0; y < image.height() && ok; ++y) {
        ok = tiff->TIFFWriteScanline(tif, const_cast<uchar*>(image.constScanLine(y)), uint32_t(y),
                                     0) == 1;
    }
    ok = ok && tiff->TIFFWriteDirectory(tif) == 1;
    tiff->TIFFClose(tif);
    return ok ? file.bytes : QByteArray();
}

quint32 bigEndian32(const QByteArray& bytes, qsizetype at)
{
    const auto* p = reinterpret_cast<const uchar*>(bytes.constData()) + at;
    return (quint32(p[0]) << 24) | (quint32(p[1]) << 16) | (quint32(p[2]) << 8) | p[3];
}

quint32 littleEndian32(const QByteArray& bytes, qsizetype at)
{
    const auto* p = reinterpret_cast<const uchar*>(bytes.constData()) + at;
    return (quint32(p[3]) << 24) | (quint32(p[2]) << 16) | (quint32(p[1]) << 8) | p[0];
}

constexpr char kPngMagic[] = "\x89PNG\r\n\x1a\n";

// The pixels of an embedded picture by its own header, when it is a PNG (or a JPEG 2000 that Qt
// can decode here, whose size is not read: too many); 0 for anything else.
qint64 embeddedPixels(const QByteArray& bytes, qsizetype at, qsizetype size)
{
    const QByteArrayView part = QByteArrayView(bytes).sliced(at, size);
    if (part.startsWith(QByteArrayView(kPngMagic, 8))) {
        if (size < 24)
            return -1;
        return qint64(bigEndian32(bytes, at + 16)) * bigEndian32(bytes, at + 20);
    }
    const bool jpeg2000 = part.startsWith(QByteArrayView("\0\0\0\x0cjP  ", 8)) ||
                          part.startsWith(QByteArrayView("\xff\x4f\xff\x51", 4));
    if (jpeg2000 && QImageReader::supportedImageFormats().contains("jp2"))
        return -1;
    return 0;
}

// Icon containers give each picture's size in their own directory, and decode whatever picture
// the entry holds: the largest picture they hold by that picture's own header; -1 when the
// container cannot be read.
qint64 containerPixels(const QByteArray& bytes, const QByteArray& format)
{
    qint64 largest = 0;
    const qsizetype n = bytes.size();
    if (format == "ico" || format == "cur") {
        if (n < 6)
            return -1;
        const int count = uchar(bytes[4]) | (uchar(bytes[5]) << 8);
        for (int i = 0; i < count; ++i) {
            const qsizetype entry = 6 + qsizetype(i) * 16;
            if (entry + 16 > n)
                return -1;
            const quint32 size = littleEndian32(bytes, entry + 8);
            const quint32 offset = littleEndian32(bytes, entry + 12);
            if (offset >= quint32(n))
                continue; // no picture there: Qt reads none
            const qint64 pixels =
                embeddedPixels(bytes, offset, std::min<qint64>(size, n - qint64(offset)));
            if (pixels < 0)
                return -1;
            // A bitmap entry is one the reader itself keeps within 256 x 256.
            largest = std::max({largest, pixels, qint64(256 * 256)});
        }
        return largest;
    }
    if (format == "icns") {
        for (qsizetype at = 8; at + 8 <= n;) {
            const quint32 length = bigEndian32(bytes, at + 4);
            if (length < 8)
                return -1;
            const qint64 pixels =
                embeddedPixels(bytes, at + 8, std::min<qint64>(length - 8, n - at - 8));
            if (pixels < 0)
                return -1;
            largest = std::max(largest, pixels);
            at += qsizetype(length);
        }
        return largest;
    }
    return 0;
}

bool isIconContainer(const QByteArray& format)
{
    return format == "ico" || format == "cur" || format == "icns";
}

// An icon container is read whole before it is decoded; one larger than this is no icon.
constexpr qint64 kMaxContainerBytes = 64 * 1024 * 1024;

// Decodes at most this many pictures at once away from the main thread: each may take up to
// kMaxPixels, and a pool of readers would otherwise multiply that.
constexpr int kConcurrentDecodes = 2;

QSemaphore& decodeSlots()
{
    static QSemaphore available(kConcurrentDecodes);
    return available;
}

std::atomic<int> decodesNow{0};
std::atomic<int> decodesPeak{0};

// Holds one of the decode slots while it lives; the main thread never waits for one.
class DecodeSlot {
public:
    DecodeSlot() : waited_(!MainThread::isCurrent())
    {
        if (waited_)
            decodeSlots().acquire();
        const int now = ++decodesNow;
        int peak = decodesPeak.load();
        while (now > peak && !decodesPeak.compare_exchange_weak(peak, now)) {
        }
    }
    ~DecodeSlot()
    {
        --decodesNow;
        if (waited_)
            decodeSlots().release();
    }
    DecodeSlot(const DecodeSlot&) = delete;
    DecodeSlot& operator=(const DecodeSlot&) = delete;

private:
    bool waited_;
};

// Reads through `reader` only a picture whose size is within kMaxPixels, by its header and, for
// an icon container (whose directory may understate what an entry holds), by the header of every
// picture inside; with `fitPixels`, at a fraction of its size as decodeOwnTiffFrom does, where the
// decoder can. Whatever the headers said, a decoded picture past the bound is dropped.
QImage readBounded(QImageReader& reader, int fitPixels)
{
    const auto bounded = [](QImage image) {
        return qint64(image.width()) * image.height() > kMaxPixels ? QImage() : image;
    };
    const QSize size = reader.size();
    if (!size.isValid()) {
        // A format that tells no size before decoding: Qt's allocation limit bounds the read.
        return bounded(reader.read());
    }
    if (qint64(size.width()) * size.height() > kMaxPixels)
        return {};
    // Only where the decoder itself scales (JPEG, by its DCT): any other format is decoded whole
    // and scaled after, which saves nothing.
    if (fitPixels > 0 && reader.format() == "jpeg") {
        const int step = std::min(size.width(), size.height()) / (2 * fitPixels);
        if (step > 1)
            reader.setScaledSize(
                QSize(std::max(1, size.width() / step), std::max(1, size.height() / step)));
    }
    return bounded(reader.read());
}

// The picture in `bytes` read by a reader on them, an icon container only once every picture
// inside is within the bound.
QImage readBoundedBytes(const QByteArray& bytes, int fitPixels, bool autoTransform)
{
    QBuffer buffer;
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    reader.setAutoTransform(autoTransform);
    if (isIconContainer(reader.format())) {
        const qint64 pixels = containerPixels(bytes, reader.format());
        if (pixels < 0 || pixels > kMaxPixels)
            return {};
        buffer.seek(0);
    }
    return readBounded(reader, fitPixels);
}

QImage decodeBytes(const QByteArray& bytes, int fitPixels)
{
    const DecodeSlot slot;
    if (QImage own = decodeOwnTiff(bytes, fitPixels); !own.isNull())
        return own;
    return readBoundedBytes(bytes, fitPixels, false);
}

QImage decodePath(const QString& path, int fitPixels)
{
    const DecodeSlot slot;
    QFile file(path);
    if (file.open(QIODevice::ReadOnly) && isTiff(file.peek(4)))
        if (QImage own = decodeOwnTiff(file.readAll(), fitPixels); !own.isNull())
            return own;
    file.close();
    QImageReader reader(path);
    reader.setAutoTransform(true);
    if (isIconContainer(reader.format())) {
        // Read whole, then checked inside, from the very bytes that are decoded.
        if (!file.open(QIODevice::ReadOnly) || file.size() > kMaxContainerBytes)
            return {};
        return readBoundedBytes(file.read(kMaxContainerBytes), fitPixels, true);
    }
    return readBounded(reader, fitPixels);
}

} // namespace

bool isPastPixelBound(const QString& path)
{
    QImageReader reader(path);
    // Asked before the size: once the header is read, the reader no longer recognises an icon.
    const QByteArray format = reader.format();
    const QSize size = reader.size();
    if (size.isValid() && qint64(size.width()) * size.height() > kMaxPixels)
        return true;
    if (!isIconContainer(format))
        return false;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly) || file.size() > kMaxContainerBytes)
        return true;
    const qint64 pixels = containerPixels(file.read(kMaxContainerBytes), format);
    return pixels < 0 || pixels > kMaxPixels;
}

int TestHook::peakConcurrentDecodes()
{
    return decodesPeak.load();
}

void TestHook::resetPeakConcurrentDecodes()
{
    decodesPeak = decodesNow.load();
}

QImage decode(const QByteArray& bytes)
{
    return decodeBytes(bytes, 0);
}

QImage decodeForSize(const QByteArray& bytes, int pixels)
{
    return decodeBytes(bytes, pixels);
}

QImage decodeFileForSize(const QString& path, int pixels)
{
    return decodePath(path, pixels);
}

QImage decodeOwnTiffForSize(qint64 size, const ByteReader& read, int pixels)
{
    QByteArray head(4, Qt::Uninitialized);
    if (size < head.size() || !read(0, head.data(), head.size()) || !isTiff(head))
        return {};
    const DecodeSlot slot;
    MemoryFile file;
    file.reader = &read;
    file.readerSize = toff_t(size);
    return decodeOwnTiffFrom(file, pixels);
}

QImage decodeFile(const QString& path)
{
    return decodePath(path, 0);
}

QByteArray encodeTiffJpeg(const QImage& image, double factor)
{
    return encodeTiffWith(image, COMPRESSION_JPEG, qualityFor(factor));
}

QByteArray encodeTiff(const QImage& image)
{
    return encodeTiffWith(image, COMPRESSION_NONE, 0);
}

bool writeFileAtomically(const QString& path, const QByteArray& bytes)
{
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    if (file.write(bytes) != bytes.size()) {
        file.cancelWriting();
        return false;
    }
    return file.commit();
}

} // namespace Pictures
