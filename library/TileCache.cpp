/*
 * Keeps one small binary entry per database bundle, named by the SHA-256 of the bundle's cleaned
 * absolute path. An entry holds a tag, a format number, the path and the stat stamp of
 * database.db, then the dates, background mode and colour, and then two raw 32-bit pictures. read
 * rejects an entry unless its path and stamp equal the caller's, so a changed database reads as a
 * miss. write builds the whole entry in memory first, and prune bounds the folder by bundle and by
 * size.
 */
#include "TileCache.h"

#include "Pictures.h"

#include <QCryptographicHash>
#include <QDataStream>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSet>

#include <algorithm>

#include <sys/stat.h>

namespace TileCache {

namespace {

constexpr quint32 kMagic = 0x43445854; // "CDXT"
// readEntry refuses any other value, so an entry in another layout reads as missing.
constexpr quint32 kFormat = 1;
// Everything before the pictures, whatever the bundle's path.
constexpr qint64 kMaxHeadBytes = 16 * 1024;

qint64 nanoseconds(const timespec& time)
{
    return qint64(time.tv_sec) * 1'000'000'000 + time.tv_nsec;
}

QString cleanBundlePath(const QString& bundlePath)
{
    // Relative paths resolve against the current directory, and "." and ".." are removed, so
    // different spellings of one folder share a hash and a kept path.
    return QDir::cleanPath(QDir(bundlePath).absolutePath());
}

// Pixels as they are: a tile's picture is small, and reading it back must cost next to nothing.
void writePicture(QDataStream& out, const QImage& image)
{
    if (image.isNull()) {
        // readPicture returns this triple as a null image rather than a failure.
        out << qint32(0) << qint32(0) << qint32(QImage::Format_Invalid);
        return;
    }
    const QImage pixels =
        image.format() == QImage::Format_RGB32 ||
                image.format() == QImage::Format_ARGB32_Premultiplied
            ? image
            : image.convertToFormat(image.hasAlphaChannel() ? QImage::Format_ARGB32_Premultiplied
                                                            : QImage::Format_RGB32);
    out << qint32(pixels.width()) << qint32(pixels.height()) << qint32(pixels.format());
    for (int y = 0; y < pixels.height(); ++y)
        out.writeRawData(reinterpret_cast<const char*>(pixels.constScanLine(y)),
                         pixels.width() * 4);
}

// Never larger than `pixels` either way, in one of the two formats written.
std::optional<QImage> readPicture(QDataStream& in, int pixels)
{
    qint32 width = -1;
    qint32 height = -1;
    qint32 format = -1;
    in >> width >> height >> format;
    if (in.status() != QDataStream::Ok)
        return std::nullopt;
    if (width == 0 && height == 0 && format == QImage::Format_Invalid)
        return QImage();
    // The size is bounded before the image is allocated; e.g. with kIconPixels, a header that
    // gives a width of 300 fails.
    if (width <= 0 || height <= 0 || width > pixels || height > pixels ||
        (format != QImage::Format_RGB32 && format != QImage::Format_ARGB32_Premultiplied))
        return std::nullopt;
    QImage image(width, height, QImage::Format(format));
    if (image.isNull())
        return std::nullopt;
    for (int y = 0; y < height; ++y) {
        if (in.readRawData(reinterpret_cast<char*>(image.scanLine(y)), width * 4) != width * 4)
            return std::nullopt;
    }
    return image;
}

std::optional<Look> readEntry(QDataStream& in, const QString& path, const Stamp& stamp,
                              bool withPictures)
{
    // Fixed to the version that write uses, so QString and QColor are encoded alike on both sides.
    in.setVersion(QDataStream::Qt_6_0);
    quint32 magic = 0;
    quint32 format = 0;
    QString keptPath;
    Stamp kept;
    qint32 mode = 0;
    Look look;
    in >> magic >> format;
    if (in.status() != QDataStream::Ok || magic != kMagic || format != kFormat)
        return std::nullopt;
    in >> keptPath >> kept.size >> kept.modified >> kept.changed >> kept.inode >> look.created >>
        look.edited >> mode >> look.backgroundColor;
    if (in.status() != QDataStream::Ok || keptPath != path || !(kept == stamp))
        return std::nullopt;
    look.backgroundMode = mode;
    if (!withPictures)
        return look;
    std::optional<QImage> icon = readPicture(in, kIconPixels);
    // The background is read only after a good icon, and any bytes left after it also reject the
    // entry.
    std::optional<QImage> background = icon ? readPicture(in, kBackgroundPixels) : std::nullopt;
    if (!background || !in.atEnd())
        return std::nullopt;
    look.icon = std::move(*icon);
    look.background = std::move(*background);
    return look;
}

} // namespace

Stamp stampOf(const QString& bundlePath)
{
    struct stat status {};
    const QByteArray file =
        QFile::encodeName(QDir(bundlePath).filePath(QStringLiteral("database.db")));
    // stat gives the times in nanoseconds and the inode; a missing file, or anything but a regular
    // file, gives the default, invalid stamp.
    if (::stat(file.constData(), &status) != 0 || !S_ISREG(status.st_mode))
        return {};
    Stamp stamp;
    stamp.size = qint64(status.st_size);
    stamp.modified = nanoseconds(status.st_mtim);
    stamp.changed = nanoseconds(status.st_ctim);
    stamp.inode = quint64(status.st_ino);
    return stamp;
}

QString folder()
{
    const QString xdg = qEnvironmentVariable("XDG_CACHE_HOME");
    // An empty or relative XDG_CACHE_HOME is ignored, and ~/.cache under the home folder is used
    // instead.
    const QString base = !xdg.isEmpty() && QDir::isAbsolutePath(xdg)
                             ? QDir::cleanPath(xdg)
                             : QDir::homePath() + QStringLiteral("/.cache");
    return base + QStringLiteral("/Tarsel/Cardexo/Tiles");
}

QString entryPath(const QString& bundlePath)
{
    const QByteArray hash =
        QCryptographicHash::hash(cleanBundlePath(bundlePath).toUtf8(), QCryptographicHash::Sha256);
    return folder() + QLatin1Char('/') + QString::fromLatin1(hash.toHex()) +
           QStringLiteral(".tile");
}

std::optional<Look> read(const QString& bundlePath, const Stamp& stamp, bool withPictures)
{
    if (!stamp.isValid())
        return std::nullopt;
    QFile file(entryPath(bundlePath));
    // Unbuffered so that a read takes only what it asks for; a file already over the limit is
    // refused unread.
    if (!file.open(QIODevice::ReadOnly | QIODevice::Unbuffered) || file.size() > kMaxEntryBytes)
        return std::nullopt;
    if (!withPictures) {
        // The first few values only: a buffered stream would read on into the pictures.
        const QByteArray head = file.read(kMaxHeadBytes);
        QDataStream in(head);
        return readEntry(in, cleanBundlePath(bundlePath), stamp, false);
    }
    // Reading one byte past the limit reveals a file that grew after its size was checked.
    const QByteArray bytes = file.read(kMaxEntryBytes + 1); // in one piece
    if (bytes.size() > kMaxEntryBytes)
        return std::nullopt;
    QDataStream in(bytes);
    return readEntry(in, cleanBundlePath(bundlePath), stamp, true);
}

bool write(const QString& bundlePath, const Stamp& stamp, const Look& look)
{
    // Milliseconds are scaled to nanoseconds to compare with the stamp; a database modified 1.5
    // seconds ago gives 1.5e9, under the 2e9 limit, and nothing is written.
    const qint64 now = QDateTime::currentMSecsSinceEpoch() * 1'000'000;
    if (!stamp.isValid() || now - stamp.modified < kQuietNanoseconds)
        return false;
    // Oversized pictures are refused, not scaled, so every written entry passes readPicture's
    // bounds.
    if (look.icon.width() > kIconPixels || look.icon.height() > kIconPixels ||
        look.background.width() > kBackgroundPixels || look.background.height() > kBackgroundPixels)
        return false;
    QByteArray bytes;
    QDataStream out(&bytes, QIODevice::WriteOnly);
    out.setVersion(QDataStream::Qt_6_0);
    out << kMagic << kFormat << cleanBundlePath(bundlePath) << stamp.size << stamp.modified
        << stamp.changed << stamp.inode << look.created << look.edited
        << qint32(look.backgroundMode) << look.backgroundColor;
    writePicture(out, look.icon);
    writePicture(out, look.background);
    if (out.status() != QDataStream::Ok || bytes.size() > kMaxEntryBytes)
        return false;
    if (!QDir().mkpath(folder()))
        return false;
    return Pictures::writeFileAtomically(entryPath(bundlePath), bytes);
}

void prune(const QStringList& bundlePaths, qint64 maxBytes)
{
    QSet<QString> kept;
    for (const QString& path : bundlePaths)
        kept.insert(QFileInfo(entryPath(path)).fileName());
    QDir dir(folder());
    if (!dir.exists())
        return;
    // Newest first: a read or a write of an entry counts as a use.
    QFileInfoList entries;
    for (const QFileInfo& file :
         dir.entryInfoList(QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot)) {
        if (!kept.contains(file.fileName()))
            QFile::remove(file.absoluteFilePath());
        else
            entries.append(file);
    }
    // Newest first, by the later of last read and last modified. The running total keeps entries
    // until one pushes it past maxBytes; that entry and all older ones are removed, since the
    // total keeps growing. E.g. sizes 4, 4, 4 and 1 with maxBytes 10 keep only the first two.
    std::sort(entries.begin(), entries.end(), [](const QFileInfo& a, const QFileInfo& b) {
        return std::max(a.lastRead(), a.lastModified()) > std::max(b.lastRead(), b.lastModified());
    });
    qint64 total = 0;
    for (const QFileInfo& file : std::as_const(entries)) {
        total += file.size();
        if (total > maxBytes)
            QFile::remove(file.absoluteFilePath());
    }
}

} // namespace TileCache
