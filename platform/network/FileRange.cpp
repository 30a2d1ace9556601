/*
 * Exposes the bytes from offset to offset + length of a file as a random-access, read-only
 * QIODevice. The device's position counts from the start of the window, and each read seeks the
 * file to offset plus that position.
 */
#include "FileRange.h"

FileRange::FileRange(const QString& path, qint64 offset, qint64 length, QObject* parent)
    : QIODevice(parent), file_(path), offset_(offset), length_(length)
{
}

bool FileRange::open(OpenMode mode)
{
    if ((mode & WriteOnly) || !file_.open(QIODevice::ReadOnly)) {
        setErrorString(file_.errorString());
        return false;
    }
    // Offset 10 with length 20 in a 25-byte file fails here, because 30 > 25.
    if (offset_ < 0 || length_ < 0 || offset_ + length_ > file_.size()) {
        setErrorString(QStringLiteral("%1 is shorter than expected").arg(file_.fileName()));
        file_.close();
        return false;
    }
    // Unbuffered, so QIODevice does not read ahead and every read comes through readData().
    return QIODevice::open(mode | Unbuffered);
}

void FileRange::close()
{
    file_.close();
    QIODevice::close();
}

qint64 FileRange::readData(char* data, qint64 maxSize)
{
    const qint64 left = length_ - pos();
    // At or past the end of the window, reads give 0 bytes, which means end of data.
    if (left <= 0)
        return 0;
    if (!file_.seek(offset_ + pos()))
        return -1;
    return file_.read(data, qMin(maxSize, left));
}
