#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QVariant>

#include <optional>

// Binary property lists. In memory: QVariantList, QVariantMap (text keys), QString, integers
// (qint64, negative ones included), double, bool, QDateTime and QByteArray.
namespace Plist {

// Empty array when the value holds a type a property list cannot carry.
QByteArray toBinary(const QVariant& value);
// Reads binary (and XML) property lists; nullopt when the bytes are not one.
std::optional<QVariant> fromBinary(const QByteArray& data);

// Property-list dates count seconds from 2001-01-01 00:00:00 UTC.
constexpr double kReferenceDateOffset = 978307200.0; // 2001-01-01 in seconds since 1970
QDateTime dateFromReferenceSeconds(double seconds);
double referenceSecondsFromDate(const QDateTime& date);

} // namespace Plist
