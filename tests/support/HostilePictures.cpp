/*
 * Builds small test pictures by hand, byte by byte: a GIF whose screen is far larger than its one
 * pixel, a progressive JPEG with as many refinement scans as asked, and a one-pixel MNG. Numbers
 * of more than one byte go in big-endian order. The MNG's chunks are framed as PNG chunks are:
 * length, four-letter type, data, then a CRC-32 over the type and data.
 */
#include "HostilePictures.h"

#include <QtEndian>

namespace hostilepictures {

namespace {

void append16(QByteArray& out, int value)
{
    out.append(char((value >> 8) & 0xff));
    out.append(char(value & 0xff));
}

void append32(QByteArray& out, quint32 value)
{
    char bytes[4];
    qToBigEndian(value, bytes);
    out.append(bytes, 4);
}

// Bitwise CRC-32 with the reflected polynomial that PNG chunks use: it starts from all ones,
// shifts each byte in low bit first, and inverts the result.
quint32 crc32(const QByteArray& bytes)
{
    quint32 crc = 0xffffffffu;
    for (const char c : bytes) {
        crc ^= uchar(c);
        for (int bit = 0; bit < 8; ++bit)
            crc = (crc >> 1) ^ (0xedb88320u & (0u - (crc & 1u)));
    }
    return ~crc;
}

void appendChunk(QByteArray& out, const char* type, const QByteArray& data)
{
    // The length counts the data alone, not the type or the CRC.
    append32(out, quint32(data.size()));
    const QByteArray body = QByteArray(type, 4) + data;
    out.append(body);
    append32(out, crc32(body));
}

} // namespace

QByteArray gifWithHugeScreen()
{
    QByteArray gif("GIF89a");
    gif.append("\x80\x3e\x80\x3e\x00\x00\x00", 7);              // 16000 x 16000, no colour table
    gif.append("\x2c\x00\x00\x00\x00\x01\x00\x01\x00\x00", 10); // one pixel at the corner
    gif.append("\x02\x02\x44\x01\x00", 5);                      // clear, 0, end of data
    gif.append(';');
    return gif;
}

QByteArray jpegWithScans(int side, int scans)
{
    QByteArray jpeg("\xff\xd8", 2);
    jpeg.append("\xff\xdb\x00\x43\x00", 5);
    jpeg.append(QByteArray(64, '\x01'));
    jpeg.append("\xff\xc2\x00\x0b\x08", 5); // progressive, 8 bits
    // The frame header takes height, then width, both `side`; append16 keeps only the low 16 bits.
    append16(jpeg, side);
    append16(jpeg, side);
    jpeg.append("\x01\x01\x11\x00", 4); // one component
    // One code of one bit in each table: DC difference 0, AC end of block.
    for (const char table : {'\x00', '\x10'}) {
        // Each table holds a count of one code of length one, fifteen zero counts for the longer
        // lengths, then that code's symbol, 0.
        jpeg.append("\xff\xc4\x00\x14", 4);
        jpeg.append(table);
        jpeg.append('\x01');
        jpeg.append(QByteArray(15, '\x00'));
        jpeg.append('\x00');
    }
    jpeg.append("\xff\xda\x00\x08\x01\x01\x00\x00\x00\x00", 10); // DC
    jpeg.append('\x00');
    // There are scans + 1 scans in all: the DC scan, then `scans` AC scans of eleven bytes each.
    for (int i = 0; i < scans; ++i) {
        jpeg.append("\xff\xda\x00\x08\x01\x01\x00\x01\x3f\x00", 10); // AC 1..63
        jpeg.append('\x00');
    }
    jpeg.append("\xff\xd9", 2);
    return jpeg;
}

QByteArray mng()
{
    QByteArray out("\x8aMNG\r\n\x1a\n", 8);
    QByteArray header;
    for (const quint32 value : {1u, 1u, 1u, 0u, 1u, 0u, 1u})
        append32(header, value);
    appendChunk(out, "MHDR", header);
    QByteArray image;
    append32(image, 1);
    append32(image, 1);
    image.append("\x08\x00\x00\x00\x00", 5); // 8-bit grey
    appendChunk(out, "IHDR", image);
    // qCompress puts a four-byte length before its zlib stream, and mid(4) drops it. The two zero
    // bytes are the one row's filter byte and its one grey pixel.
    appendChunk(out, "IDAT", qCompress(QByteArray(2, '\0')).mid(4)); // a zlib stream
    appendChunk(out, "IEND", {});
    appendChunk(out, "MEND", {});
    return out;
}

} // namespace hostilepictures
