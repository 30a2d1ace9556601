// Property lists from outside, binary or XML: read, or refused, never more. What is read
// writes back, and that writing is stable.
#include "FuzzCheck.h"
#include "Plist.h"

namespace {

// Values below `budget`, counted until it runs out. Shared references may make a short
// document a large value; writing one back is tested once, not on every run.
int countValues(const QVariant& value, int budget)
{
    int count = 1;
    if (value.typeId() == QMetaType::QVariantList || value.typeId() == QMetaType::QVariantMap) {
        const QVariantList items =
            value.typeId() == QMetaType::QVariantList ? value.toList() : value.toMap().values();
        for (const QVariant& item : items) {
            if (count >= budget)
                break;
            count += countValues(item, budget - count);
        }
    }
    return count;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const auto value = Plist::fromBinary(fuzz::bytes(data, size));
    if (!value || countValues(*value, 20000) >= 20000)
        return 0;
    const QByteArray written = Plist::toBinary(*value);
    FUZZ_CHECK(!written.isEmpty());
    // Compared as bytes: a value may hold NaN, which equals nothing.
    const auto again = Plist::fromBinary(written);
    FUZZ_CHECK(again.has_value());
    FUZZ_CHECK(Plist::toBinary(*again) == written);
    return 0;
}
