// Pictures from outside (records' picture files, icons and backgrounds of bundles and templates):
// whatever a container's own directory says, nothing past the pixel bound is decoded or given,
// from bytes or from a file, and no input keeps a reader past its time.
#include "FuzzCheck.h"
#include "Pictures.h"

#include <QElapsedTimer>
#include <QFile>
#include <QImageReader>
#include <QTemporaryDir>

#include <functional>

namespace {

// A decode's own time, and some for a loaded machine.
constexpr qint64 kMaxInputMs = Pictures::kDecodeTimeMs + 5000;

void checkBounded(const std::function<QImage()>& decode)
{
    QElapsedTimer clock;
    clock.start();
    const QImage image = decode();
    FUZZ_CHECK(qint64(image.width()) * image.height() <= Pictures::kMaxPixels);
    FUZZ_CHECK(clock.elapsed() < kMaxInputMs);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    // The program's own allocation limit, under which a picture past the bound still decodes.
    static const bool limited = [] {
        QImageReader::setAllocationLimit(1024);
        return true;
    }();
    (void)limited;
    static QTemporaryDir folder;
    const QByteArray bytes = fuzz::bytes(data, size);
    checkBounded([&] { return Pictures::decode(bytes); });
    checkBounded([&] { return Pictures::decodeForSize(bytes, 64); });
    // The file readers, as a record's picture file is read.
    const QString path = folder.filePath(QStringLiteral("picture"));
    QFile file(path);
    if (file.open(QIODevice::WriteOnly | QIODevice::Truncate) &&
        file.write(bytes) == bytes.size()) {
        file.close();
        checkBounded([&] { return Pictures::decodeFile(path); });
        checkBounded([&] { return Pictures::decodeFileForSize(path, 64); });
    }
    return 0;
}
