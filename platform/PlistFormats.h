#pragma once

#include <QByteArray>
#include <QVariant>

#include <optional>

// The two encodings behind Plist's interface. Each reader keeps to Plist::kMaxDepth and
// Plist::kMaxValues and reads every length from the document itself, so that text holding
// U+0000 survives.
namespace PlistFormats {

std::optional<QVariant> readBinary(const QByteArray& data);
QByteArray writeBinary(const QVariant& value);

std::optional<QVariant> readXml(const QByteArray& data);

} // namespace PlistFormats
