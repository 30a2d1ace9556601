// LIST replies gathered piece by piece as they arrive, within bounds on bytes and lines, then
// parsed with the sizes the lines give. The first three bytes choose the bounds and the longest
// piece; the rest is what the server sends.
#include "FtpListParser.h"
#include "FtpListingGatherer.h"
#include "FuzzCheck.h"

#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size < 3)
        return 0;
    const qsizetype maxBytes = qsizetype(data[0]) * 16;
    const qsizetype maxLines = data[1] % 64;
    const std::size_t longestPiece = 1 + data[2] % 32;
    const std::string_view sent(reinterpret_cast<const char*>(data) + 3, size - 3);

    FtpListingGatherer gathered(maxBytes, maxLines);
    std::size_t taken = 0; // bytes of `sent` the gatherer kept
    for (std::size_t at = 0; at < sent.size();) {
        // A piece ends after its line feed, or at the longest a read gives, as readLine does.
        std::size_t end = at;
        while (end < sent.size() && end - at < longestPiece && sent[end] != '\n')
            ++end;
        if (end < sent.size() && sent[end] == '\n')
            ++end;
        const FtpListingGatherer::Status before = gathered.status();
        const FtpListingGatherer::Status after = gathered.add(sent.substr(at, end - at));
        if (before != FtpListingGatherer::Gathering)
            FUZZ_CHECK(after == before); // once cut off, it stays so
        if (after == FtpListingGatherer::Gathering)
            taken = end;
        at = end;
    }
    const QByteArray& listing = gathered.listing();
    FUZZ_CHECK(listing.size() <= maxBytes);
    FUZZ_CHECK(gathered.lines() <= maxLines);
    FUZZ_CHECK(std::string_view(listing.constData(), std::size_t(listing.size())) ==
               sent.substr(0, taken));
    FUZZ_CHECK(gathered.lines() == listing.count('\n'));
    FUZZ_CHECK(gathered.refusalText(QStringLiteral("/x")).isEmpty() ==
               (gathered.status() == FtpListingGatherer::Gathering));

    QHash<QString, qint64> sizes;
    if (const auto entries = parseListing(listing, &sizes)) {
        for (auto it = sizes.cbegin(); it != sizes.cend(); ++it) {
            FUZZ_CHECK(it.value() >= 0);
            bool listed = false;
            for (const RemoteDirEntry& entry : *entries)
                listed =
                    listed || (entry.name == it.key() && entry.type == RemoteDirEntry::RegularFile);
            FUZZ_CHECK(listed);
        }
    } else {
        FUZZ_CHECK(sizes.isEmpty() || !listing.endsWith('\n'));
    }
    return 0;
}
