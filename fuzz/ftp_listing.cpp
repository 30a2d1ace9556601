// LIST replies as servers send them, whole and line by line.
#include "FtpListParser.h"
#include "FuzzCheck.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const QByteArray listing = fuzz::bytes(data, size);
    if (const auto entries = parseListing(listing)) {
        for (const RemoteDirEntry& entry : *entries) {
            (void)isSafeEntryName(entry.name);
            FUZZ_CHECK(RemoteDirEntry::fromMap(entry.toMap()) == entry);
        }
    }
    // The input as one line, its line feed added.
    QByteArray line = listing;
    line.append('\n');
    FtpListLine entry;
    if (parseFtpListLine(line.constData(), line.size(), entry)) {
        FUZZ_CHECK(entry.nameStart >= 0 && entry.nameLength >= 0);
        FUZZ_CHECK(entry.nameStart + entry.nameLength <= line.size());
    }
    return 0;
}
