#include "Plist.h"

#include "PlistFormats.h"

#include <cmath>
#include <limits>

namespace Plist {

namespace {

constexpr qint64 kReferenceDateMSecs = 978307200000;
// About 31,700 years either side of 2001: far past any real date, and near enough that every
// millisecond survives the trip through a double of seconds and back.
constexpr double kMaxDateMSecs = 1.0e15;

} // namespace

QByteArray toBinary(const QVariant& value)
{
    return PlistFormats::writeBinary(value);
}

std::optional<QVariant> fromBinary(const QByteArray& data)
{
    if (data.startsWith("bplist"))
        return PlistFormats::readBinary(data);
    if (data.isEmpty())
        return std::nullopt;
    return PlistFormats::readXml(data);
}

QDateTime dateFromReferenceSeconds(double seconds)
{
    if (!std::isfinite(seconds))
        return {};
    const double msecs = std::round(seconds * 1000.0);
    if (std::fabs(msecs) > kMaxDateMSecs)
        return {};
    return QDateTime::fromMSecsSinceEpoch(qint64(msecs) + kReferenceDateMSecs, Qt::UTC);
}

double referenceSecondsFromDate(const QDateTime& date)
{
    // Whole milliseconds first: the subtraction is then exact, and only the division rounds.
    const qint64 msecs = date.toMSecsSinceEpoch();
    if (msecs < std::numeric_limits<qint64>::min() + kReferenceDateMSecs)
        return (double(msecs) - double(kReferenceDateMSecs)) / 1000.0;
    return double(msecs - kReferenceDateMSecs) / 1000.0;
}

} // namespace Plist
