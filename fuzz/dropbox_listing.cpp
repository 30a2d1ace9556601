// A folder listing gathered page by page: each line of the input is one page's JSON answer.
#include "DropboxListing.h"
#include "FuzzCheck.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const QList<QByteArray> pages = fuzz::bytes(data, size).split('\n');
    constexpr int kPages = 16;
    constexpr qsizetype kEntries = 64;
    DropboxListing listing(kPages, kEntries);
    DropboxListing::Step step = DropboxListing::Step::More;
    int asked = 0;
    for (const QByteArray& page : pages) {
        const QJsonDocument json = QJsonDocument::fromJson(page);
        step = listing.take(json.isObject()  ? QJsonValue(json.object())
                            : json.isArray() ? QJsonValue(json.array())
                                             : QJsonValue());
        ++asked;
        if (step != DropboxListing::Step::More)
            break;
        FUZZ_CHECK(!listing.cursor().isEmpty());
    }
    // No listing runs past its bounds, and what it gathers is sound.
    FUZZ_CHECK(asked <= kPages + 1);
    FUZZ_CHECK(listing.entries().size() <= kEntries);
    if (step == DropboxListing::Step::Failed) {
        FUZZ_CHECK(!listing.error().isEmpty());
        FUZZ_CHECK(listing.entries().isEmpty());
    }
    for (const DropboxEntry& entry : listing.entries())
        FUZZ_CHECK(entry.size >= 0);
    return 0;
}
