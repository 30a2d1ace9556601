#pragma once

#include <QByteArray>
#include <QImage>
#include <QString>

#include <functional>

// Picture decoding and encoding, and atomic picture files.
namespace Pictures {

// The most pixels a picture may have: one past it is refused from its header, before anything
// is decoded (a small file can hold a picture of many gigabytes). An icon container is judged by
// the headers of the pictures inside it, not by its own directory.
inline constexpr qint64 kMaxPixels = 64LL * 1024 * 1024;

// The longest one decode may take: a picture not read by then is none.
inline constexpr int kDecodeTimeMs = 10000;

// Still pictures (PNG, JPEG, GIF, TIFF, BMP, WebP and the icon containers); a null image when the
// bytes are no such picture, one past kMaxPixels, or one whose decoding would pass its bounds in
// frames, scans or time (kDecodeTimeMs). Away from the main thread only a few decodes run at
// once; the others wait their turn.
QImage decode(const QByteArray& bytes);
QImage decodeFile(const QString& path);
// Whether the file's headers give a picture of more than kMaxPixels (nothing is decoded).
bool isPastPixelBound(const QString& path);
// The picture for showing at most `pixels` wide and high, read at a fraction of its size where
// the format allows (at least twice `pixels` on each side): the TIFF this program writes every
// nth row and column, each strip that has none of those rows skipped; JPEG by its decoder's own
// scaling; any other picture decoded whole. Either way not made smaller here. Past kMaxPixels:
// null.
QImage decodeForSize(const QByteArray& bytes, int pixels);
QImage decodeFileForSize(const QString& path, int pixels);
// Reads `size` bytes at `offset` into `into`; false when it cannot.
using ByteReader = std::function<bool(qint64 offset, char* into, qint64 size)>;
// The same for the TIFF this program writes, read piece by piece through `read` from a source
// of `size` bytes, so that only what is kept is read at all. Null for any other picture and on
// any failure: the caller then reads the bytes whole.
QImage decodeOwnTiffForSize(qint64 size, const ByteReader& read, int pixels);

// A compression factor f in [0, 1] is JPEG quality round(f * 100).
QByteArray encodeJpeg(const QImage& image, double factor);
// TIFF whose strips are JPEG-compressed at factor f.
QByteArray encodeTiffJpeg(const QImage& image, double factor);
// Uncompressed TIFF: the picture's plain TIFF representation.
QByteArray encodeTiff(const QImage& image);

// Ends every decode under way and every later one with a null image: the program is ending.
void stopDecodes();

namespace TestHook {
void setDecodeTime(int ms);
void resumeDecodes();
// The decodes on the main thread since the last call.
int takeMainThreadDecodes();
// The most decodes that ran at the same time since the last reset.
int peakConcurrentDecodes();
void resetPeakConcurrentDecodes();
} // namespace TestHook

// Writes under a temporary name in the same folder, then renames: a failed write never leaves
// a half-written file under `path`, and the old file stays.
bool writeFileAtomically(const QString& path, const QByteArray& bytes);

} // namespace Pictures
