#pragma once

#include <QFile>
#include <QIODevice>

// A read-only window of a file as a device of its own, so a piece of a large file is sent
// straight from the file rather than read into memory first.
class FileRange : public QIODevice {
public:
    FileRange(const QString& path, qint64 offset, qint64 length, QObject* parent = nullptr);

    // Opens the file for reading; fails when the window does not lie inside it.
    bool open(OpenMode mode) override;
    void close() override;
    qint64 size() const override { return length_; }
    bool isSequential() const override { return false; }

protected:
    qint64 readData(char* data, qint64 maxSize) override;
    qint64 writeData(const char*, qint64) override { return -1; }

private:
    QFile file_;
    const qint64 offset_;
    const qint64 length_;
};
