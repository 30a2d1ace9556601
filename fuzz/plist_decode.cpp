// Property lists from outside, binary or XML: read, or refused, never more. What is read
// writes back, and that writing is stable.
#include "FuzzCheck.h"
#include "Plist.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const auto value = Plist::fromBinary(fuzz::bytes(data, size));
    if (!value)
        return 0;
    const QByteArray written = Plist::toBinary(*value);
    FUZZ_CHECK(!written.isEmpty());
    // Compared as bytes: a value may hold NaN, which equals nothing.
    const auto again = Plist::fromBinary(written);
    FUZZ_CHECK(again.has_value());
    FUZZ_CHECK(Plist::toBinary(*again) == written);
    return 0;
}
