// Pictures from outside (records' picture files, icons and backgrounds of bundles and templates):
// whatever a container's own directory says, nothing past the pixel bound is decoded or given.
#include "FuzzCheck.h"
#include "Pictures.h"

#include <QImageReader>

namespace {

void checkBounded(const QImage& image)
{
    FUZZ_CHECK(qint64(image.width()) * image.height() <= Pictures::kMaxPixels);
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
    const QByteArray bytes = fuzz::bytes(data, size);
    checkBounded(Pictures::decode(bytes));
    checkBounded(Pictures::decodeForSize(bytes, 64));
    return 0;
}
