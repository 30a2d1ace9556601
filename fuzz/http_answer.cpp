// The HTTP answer reader: status line, headers, interim answers, bodies by length, in chunks or
// up to the close, and trailers, fed from memory in pieces whose sizes the input's first byte
// chooses.
#include "FuzzCheck.h"
#include "HttpAnswer.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size == 0)
        return 0;
    const qint64 pieceSize = 1 + data[0] % 64;
    const QByteArray input = fuzz::bytes(data + 1, size - 1);
    qint64 at = 0;
    HttpAnswer::Stream stream([&](char* out, qint64 max, QString&) -> qint64 {
        const qint64 count = qMin(qMin(max, pieceSize), qint64(input.size()) - at);
        memcpy(out, input.constData() + at, size_t(count));
        at += count;
        return count;
    });
    HttpAnswer::Head head;
    if (!HttpAnswer::readHead(stream, head)) {
        FUZZ_CHECK(!stream.error().isEmpty());
        return 0;
    }
    FUZZ_CHECK(head.status < 100 || head.status >= 200);
    qint64 body = 0;
    const bool whole = HttpAnswer::readBody(stream, head, [&](const char*, qint64 count) {
        body += count;
        return true;
    });
    // The body is never more than what came, and one framed by its length is exactly that long.
    FUZZ_CHECK(body <= input.size());
    if (whole && !head.chunked && head.length >= 0)
        FUZZ_CHECK(body == head.length);
    if (!whole)
        FUZZ_CHECK(!stream.error().isEmpty());
    return 0;
}
