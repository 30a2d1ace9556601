#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QVariant>

#include <optional>

// Binary property lists. In memory: QVariantList, QVariantMap (text keys), QString, integers
// (qint64, negative ones included; quint64 above its range), double, bool, QDateTime and
// QByteArray.
namespace Plist {

// Documents come from outside (database blobs, templates, the phone): a document nested deeper
// than this, or expanding to more values than this once shared references are followed, is
// refused rather than read.
constexpr int kMaxDepth = 512;
constexpr qint64 kMaxValues = 1'000'000;

// Empty array when the value holds a type a property list cannot carry, an invalid date, or
// nesting deeper than kMaxDepth.
QByteArray toBinary(const QVariant& value);
// Reads binary (and XML) property lists; nullopt when the bytes are not one, or hold a value
// the program cannot represent, or pass the limits above. Never ends the process.
std::optional<QVariant> fromBinary(const QByteArray& data);

// Property-list dates count seconds from 2001-01-01 00:00:00 UTC, as a double; in memory they
// are UTC QDateTimes of millisecond precision.
constexpr double kReferenceDateOffset = 978307200.0; // 2001-01-01 in seconds since 1970
// Invalid when the seconds are not finite or lie more than about 31,700 years from 2001.
QDateTime dateFromReferenceSeconds(double seconds);
double referenceSecondsFromDate(const QDateTime& date);

} // namespace Plist
