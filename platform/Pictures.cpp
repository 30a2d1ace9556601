#include "Pictures.h"

#include <QBuffer>
#include <QFileInfo>
#include <QImageReader>
#include <QImageWriter>
#include <QSaveFile>

#include <tiffio.h>

#include <cmath>
#include <cstring>

namespace Pictures {

QImage decode(const QByteArray& bytes)
{
    QImage image;
    image.loadFromData(bytes);
    return image;
}

QImage decodeFile(const QString& path)
{
    QImageReader reader(path);
    reader.setAutoTransform(true);
    return reader.read();
}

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

// libtiff writes through these callbacks into a growing byte array.
struct MemoryFile {
    QByteArray bytes;
    toff_t pos = 0;
};

tsize_t memRead(thandle_t h, tdata_t buf, tsize_t size)
{
    auto* f = static_cast<MemoryFile*>(h);
    const tsize_t n = std::max<tsize_t>(0, std::min<tsize_t>(size, f->bytes.size() - tsize_t(f->pos)));
    std::memcpy(buf, f->bytes.constData() + f->pos, size_t(n));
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
        base = toff_t(f->bytes.size());
    f->pos = base + off;
    return f->pos;
}

int memClose(thandle_t) { return 0; }
toff_t memSize(thandle_t h) { return toff_t(static_cast<MemoryFile*>(h)->bytes.size()); }
int memMap(thandle_t, tdata_t*, toff_t*) { return 0; }
void memUnmap(thandle_t, tdata_t, toff_t) {}

void silentHandler(const char*, const char*, va_list) {}

QByteArray encodeTiffWith(const QImage& source, uint16_t compression, int quality)
{
    if (source.isNull())
        return {};
    // JPEG inside TIFF carries no alpha; plain TIFF keeps it.
    const bool alpha = compression == COMPRESSION_NONE && source.hasAlphaChannel();
    const QImage image =
        source.convertToFormat(alpha ? QImage::Format_RGBA8888 : QImage::Format_RGB888);
    TIFFSetErrorHandler(silentHandler);
    TIFFSetWarningHandler(silentHandler);

    MemoryFile file;
    TIFF* tif = TIFFClientOpen("memory", "w", &file, memRead, memWrite, memSeek, memClose,
                               memSize, memMap, memUnmap);
    if (!tif)
        return {};
    const uint16_t samples = alpha ? 4 : 3;
    TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, uint32_t(image.width()));
    TIFFSetField(tif, TIFFTAG_IMAGELENGTH, uint32_t(image.height()));
    TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, uint16_t(8));
    TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, samples);
    TIFFSetField(tif, TIFFTAG_PLANARCONFIG, uint16_t(PLANARCONFIG_CONTIG));
    TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, uint16_t(PHOTOMETRIC_RGB));
    TIFFSetField(tif, TIFFTAG_ORIENTATION, uint16_t(ORIENTATION_TOPLEFT));
    if (alpha) {
        const uint16_t extra = EXTRASAMPLE_UNASSALPHA;
        TIFFSetField(tif, TIFFTAG_EXTRASAMPLES, uint16_t(1), &extra);
    }
    TIFFSetField(tif, TIFFTAG_COMPRESSION, compression);
    if (compression == COMPRESSION_JPEG) {
        TIFFSetField(tif, TIFFTAG_JPEGQUALITY, quality);
        TIFFSetField(tif, TIFFTAG_ROWSPERSTRIP, uint32_t(16)); // JPEG strips: multiples of 8
    } else {
        TIFFSetField(tif, TIFFTAG_ROWSPERSTRIP, TIFFDefaultStripSize(tif, 0));
    }
    bool ok = true;
    for (int y = 0; y < image.height() && ok; ++y) {
        ok = TIFFWriteScanline(tif, const_cast<uchar*>(image.constScanLine(y)), uint32_t(y), 0) ==
             1;
    }
    ok = ok && TIFFWriteDirectory(tif) == 1;
    TIFFClose(tif);
    return ok ? file.bytes : QByteArray();
}

} // namespace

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
