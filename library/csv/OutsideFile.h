#pragma once

#include <QByteArray>
#include <QString>

// A file named by a person or handed over by another program, read only when it is a regular
// file no larger than a bound: a pipe or a device would block the reader or never end. It is
// read in pieces, so that the caller can stop between them and never holds more than it asked.
class OutsideFile {
public:
    enum Status {
        Ready,      // opened, or a piece read (an empty piece at the end)
        Unopenable, // missing, or no permission
        NotRegular, // a pipe, a device, a socket or a folder
        TooLarge,   // larger than the bound when opened, or grown past it while read
        ReadFailed,
    };

    OutsideFile() = default;
    ~OutsideFile();
    OutsideFile(const OutsideFile&) = delete;
    OutsideFile& operator=(const OutsideFile&) = delete;

    // Opens `path` without waiting for a writer of a pipe, and checks what it is before any
    // byte is read.
    Status open(const QString& path, qint64 maxBytes);
    // The file's size when it was opened.
    qint64 size() const { return size_; }
    // The system's error number of the last Unopenable or ReadFailed; 0 after any other.
    int error() const { return error_; }
    // The next `bytes` bytes into `piece` (fewer only at the end; none once the end is reached).
    Status read(QByteArray& piece, qsizetype bytes);

private:
    int fd_ = -1;
    qint64 size_ = 0;
    qint64 maxBytes_ = 0;
    qint64 read_ = 0;
    int error_ = 0;
};
