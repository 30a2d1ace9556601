#include "OutsideFile.h"

#include <QFile>

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

OutsideFile::~OutsideFile()
{
    if (fd_ >= 0)
        ::close(fd_);
}

OutsideFile::Status OutsideFile::open(const QString& path, qint64 maxBytes)
{
    if (fd_ >= 0)
        ::close(fd_);
    fd_ = -1;
    size_ = 0;
    read_ = 0;
    error_ = 0;
    maxBytes_ = maxBytes;
    // Without O_NONBLOCK, opening a pipe waits for a writer that may never come.
    const int fd =
        ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
    if (fd < 0) {
        error_ = errno;
        return Unopenable;
    }
    struct stat st {};
    if (::fstat(fd, &st) != 0) {
        error_ = errno;
        ::close(fd);
        return ReadFailed;
    }
    if (!S_ISREG(st.st_mode)) {
        ::close(fd);
        return NotRegular;
    }
    size_ = qint64(st.st_size);
    if (size_ > maxBytes) {
        ::close(fd);
        return TooLarge;
    }
    const int flags = ::fcntl(fd, F_GETFL);
    if (flags < 0 || ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) < 0) {
        error_ = errno;
        ::close(fd);
        return ReadFailed;
    }
    fd_ = fd;
    return Ready;
}

OutsideFile::Status OutsideFile::read(QByteArray& piece, qsizetype bytes)
{
    piece.resize(0); // its room is kept for the next piece
    error_ = 0;
    if (fd_ < 0) {
        error_ = EBADF;
        return ReadFailed;
    }
    // A file that grows while it is read is read no further than the bound, and one byte past
    // it tells that it grew.
    const qint64 left = maxBytes_ + 1 - read_;
    const qsizetype want = qsizetype(std::min<qint64>(bytes, std::max<qint64>(left, 0)));
    piece.resize(want);
    qsizetype got = 0;
    while (got < want) {
        const ssize_t n = ::read(fd_, piece.data() + got, size_t(want - got));
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0) {
            error_ = errno;
            piece.clear();
            return ReadFailed;
        }
        if (n == 0)
            break;
        got += qsizetype(n);
    }
    piece.resize(got);
    read_ += got;
    if (read_ > maxBytes_) {
        piece.clear();
        return TooLarge;
    }
    return Ready;
}
