// The version document, and the order of version texts: the input's first three lines are
// compared with one another, and the whole input is read as a document.
#include "FuzzCheck.h"
#include "VersionCheck.h"

namespace {

int sign(int value)
{
    return (value > 0) - (value < 0);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const QString text = QString::fromUtf8(fuzz::bytes(data, size));
    QVariantMap values;
    VersionCheckError error;
    if (VersionDocument::parseString(text, QStringLiteral("English"), values, error))
        FUZZ_CHECK(!values.isEmpty());
    else
        FUZZ_CHECK(error.code != VersionCheckError::UpToDate);

    const QStringList lines = text.split(QLatin1Char('\n'));
    const QString a = lines.value(0);
    const QString b = lines.value(1);
    const QString c = lines.value(2);
    FUZZ_CHECK(compareVersions(a, a) == 0);
    FUZZ_CHECK(sign(compareVersions(a, b)) == -sign(compareVersions(b, a)));
    FUZZ_CHECK(sign(compareVersions(b, c)) == -sign(compareVersions(c, b)));
    // The order is transitive, whatever digits and scripts the texts mix.
    const int ab = compareVersions(a, b);
    const int bc = compareVersions(b, c);
    const int ac = compareVersions(a, c);
    if (ab <= 0 && bc <= 0)
        FUZZ_CHECK(ac <= 0);
    if (ab >= 0 && bc >= 0)
        FUZZ_CHECK(ac >= 0);
    return 0;
}
