#include "Pictures.h"

#include "MainThread.h"
#include "OnDemandLibrary.h"

#include <QBuffer>
#include <QElapsedTimer>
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
// A picture file is read whole before it is decoded: the largest an uncompressed picture of
// kMaxPixels takes, and some.
constexpr qint64 kMaxPictureFileBytes = 512 * 1024 * 1024;
// No GIF of a person's has more frames; only the first is shown.
constexpr int kMaxGifFrames = 10000;
// A progressive JPEG has about ten scans; a picture of kMaxPixels at most 32.
constexpr qint64 kMaxJpegScans = 100;
constexpr qint64 kMaxJpegScanPixels = 32 * kMaxPixels;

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
std::atomic<int> mainThreadDecodes{0};

// Holds one of the decode slots while it lives; the main thread never waits for one.
class DecodeSlot {
public:
    DecodeSlot() : waited_(!MainThread::isCurrent())
    {
        if (waited_)
            decodeSlots().acquire();
        else
            ++mainThreadDecodes;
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

// The formats pictures come in: still pictures only. An animation format (MNG) runs loops of the
// file's making, and a vector one draws at any size.
bool isReadFormat(const QByteArray& format)
{
    static const QList<QByteArray> formats{"bmp", "cur", "gif", "icns", "ico", "jpeg",
                                           "jpg", "png", "tif", "tiff", "webp"};
    return formats.contains(format.toLower());
}

quint16 bigEndian16(const QByteArray& bytes, qsizetype at)
{
    const auto* p = reinterpret_cast<const uchar*>(bytes.constData()) + at;
    return quint16((p[0] << 8) | p[1]);
}

quint16 littleEndian16(const QByteArray& bytes, qsizetype at)
{
    const auto* p = reinterpret_cast<const uchar*>(bytes.constData()) + at;
    return quint16(p[0] | (p[1] << 8));
}

// A GIF's reader makes room for the whole logical screen, whatever its frames hold, and walks
// every frame to count them: the screen and each frame within the bound, and not too many frames.
bool gifWithinBounds(const QByteArray& bytes)
{
    const qsizetype n = bytes.size();
    if (n < 13)
        return true; // no picture: the reader says so
    if (qint64(littleEndian16(bytes, 6)) * littleEndian16(bytes, 8) > kMaxPixels)
        return false;
    const auto colorTable = [&](qsizetype at) {
        return (uchar(bytes[at]) & 0x80) ? qsizetype(3) << ((uchar(bytes[at]) & 7) + 1) : 0;
    };
    // Skips sub-blocks from `at`; -1 past the end.
    const auto skipBlocks = [&](qsizetype at) -> qsizetype {
        while (at < n) {
            const int length = uchar(bytes[at]);
            at += 1 + length;
            if (length == 0)
                return at;
        }
        return -1;
    };
    qsizetype at = 13 + colorTable(10);
    int frames = 0;
    while (at >= 0 && at < n) {
        const uchar block = uchar(bytes[at]);
        if (block == 0x3b)
            break;
        if (block == 0x21) {
            at = at + 2 < n ? skipBlocks(at + 2) : -1;
        } else if (block == 0x2c) {
            if (at + 10 > n || ++frames > kMaxGifFrames)
                return frames <= kMaxGifFrames;
            if (qint64(littleEndian16(bytes, at + 5)) * littleEndian16(bytes, at + 7) > kMaxPixels)
                return false;
            at += 10 + colorTable(at + 9);
            at = at + 1 < n ? skipBlocks(at + 1) : -1;
        } else {
            break; // damaged: the reader stops there too
        }
    }
    return true;
}

// A progressive JPEG is decoded scan by scan over the whole picture, and a scan may be a few bytes
// long: the scans, and the scans times the pixels, are bounded.
bool jpegWithinBounds(const QByteArray& bytes)
{
    const qsizetype n = bytes.size();
    const auto* p = reinterpret_cast<const uchar*>(bytes.constData());
    qint64 pixels = 0;
    qint64 scans = 0;
    qsizetype at = 2;
    while (at + 1 < n) {
        if (p[at] != 0xff) {
            ++at;
            continue;
        }
        const uchar marker = p[at + 1];
        if (marker == 0xff) {
            ++at; // fill byte
            continue;
        }
        at += 2;
        if (marker == 0xd9)
            break;
        if (marker == 0x01 || marker == 0x00 || (marker >= 0xd0 && marker <= 0xd8))
            continue;
        if (at + 2 > n)
            break;
        const qsizetype segment = bigEndian16(bytes, at);
        const bool frame =
            marker >= 0xc0 && marker <= 0xcf && marker != 0xc4 && marker != 0xc8 && marker != 0xcc;
        if (frame && at + 7 <= n)
            pixels = std::max<qint64>(pixels, qint64(bigEndian16(bytes, at + 3)) *
                                                  bigEndian16(bytes, at + 5));
        at += segment;
        if (marker == 0xda) {
            if (++scans > kMaxJpegScans || scans * pixels > kMaxJpegScanPixels)
                return false;
            // The scan's coded data runs to the next marker that is no stuffed byte or restart.
            while (at + 1 < n) {
                const void* next = std::memchr(p + at, 0xff, size_t(n - at));
                if (!next)
                    return true;
                at = static_cast<const uchar*>(next) - p;
                if (at + 1 < n && (p[at + 1] == 0x00 || (p[at + 1] >= 0xd0 && p[at + 1] <= 0xd7)))
                    at += 2;
                else
                    break;
            }
        }
    }
    return true;
}

// Whether the decoder of `format` is within its bounds on `bytes`, as far as the file tells
// before decoding.
bool withinStructuralBounds(const QByteArray& bytes, const QByteArray& format)
{
    if (format == "gif")
        return gifWithinBounds(bytes);
    if (format == "jpeg" || format == "jpg")
        return jpegWithinBounds(bytes);
    return true;
}

std::atomic<bool> decodesStopped{false};
std::atomic<int> decodeTimeMs{kDecodeTimeMs};

// Hands a decoder the bytes of `source` until its time is up or decodes are stopped, then reads
// as the end of a damaged file: a decoder busy on little input still asks for more now and then.
class BoundedReadDevice : public QIODevice {
public:
    explicit BoundedReadDevice(QIODevice& source) : source_(source)
    {
        clock_.start();
        open(QIODevice::ReadOnly | QIODevice::Unbuffered);
    }
    bool isSequential() const override { return source_.isSequential(); }
    qint64 size() const override { return source_.size(); }
    bool seek(qint64 pos) override { return QIODevice::seek(pos) && source_.seek(pos); }
    bool cutOff() const { return cutOff_; }

protected:
    qint64 readData(char* data, qint64 maxSize) override
    {
        // The end of the data, not an error: libtiff takes a -1 as a count and clears the
        // buffer from one byte before it.
        if (decodesStopped || clock_.elapsed() >= decodeTimeMs) {
            cutOff_ = true;
            return 0;
        }
        return source_.read(data, maxSize);
    }
    qint64 writeData(const char*, qint64) override { return -1; }

private:
    QIODevice& source_;
    QElapsedTimer clock_;
    bool cutOff_ = false;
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

// The picture in `bytes` read by a reader on them, in a format of isReadFormat, within its time,
// and an icon container only once every picture inside is within the bound. A picture cut off
// by the time or a stop is none.
QImage readBoundedBytes(const QByteArray& bytes, int fitPixels, bool autoTransform)
{
    QBuffer buffer;
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    BoundedReadDevice device(buffer);
    QImageReader reader(&device);
    reader.setAutoTransform(autoTransform);
    const QByteArray format = reader.format();
    if (!isReadFormat(format) || !withinStructuralBounds(bytes, format))
        return {};
    if (isIconContainer(format)) {
        const qint64 pixels = containerPixels(bytes, format);
        if (pixels < 0 || pixels > kMaxPixels)
            return {};
    }
    device.seek(0);
    reader.setDevice(&device);
    reader.setFormat(format);
    const QImage image = readBounded(reader, fitPixels);
    return device.cutOff() ? QImage() : image;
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
    // Read whole, then checked, from the very bytes that are decoded; only a plain file (a pipe
    // would hold the read).
    QFile file(path);
    if (!QFileInfo(path).isFile() || !file.open(QIODevice::ReadOnly) ||
        file.size() > kMaxPictureFileBytes)
        return {};
    const QByteArray bytes = file.read(kMaxPictureFileBytes);
    if (QImage own = decodeOwnTiff(bytes, fitPixels); !own.isNull())
        return own;
    return readBoundedBytes(bytes, fitPixels, true);
}

} // namespace

bool isPastPixelBound(const QString& path)
{
    QImageReader reader(path);
    // Asked before the size: once the header is read, the reader no longer recognises an icon.
    const QByteArray format = reader.format();
    if (!isReadFormat(format))
        return false; // not read at all: the size would be decoded to be told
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

void stopDecodes()
{
    decodesStopped = true;
}

void TestHook::setDecodeTime(int ms)
{
    decodeTimeMs = ms;
}

void TestHook::resumeDecodes()
{
    decodesStopped = false;
}

int TestHook::takeMainThreadDecodes()
{
    return mainThreadDecodes.exchange(0);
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
