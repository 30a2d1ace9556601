#pragma once

#include <QByteArray>
#include <QString>

#include <optional>

// The text encodings of CSV files, and their exact conversions. Qt converts UTF-8, UTF-16 and
// Latin-1; glibc's iconv converts Mac Roman and ASCII, which Qt has no converter for. An exact
// conversion never replaces a character: it answers nothing instead.
enum class CsvEncoding { Utf16LE, Utf16BE, Utf8, MacRoman, Latin1, Ascii };

namespace CsvEncodings {

// The tags of the options sheets' encoding pop-ups: 0 UTF-16 little endian, 1 UTF-8, 2 Mac
// Roman, 3 ISO Latin 1, any other ASCII.
CsvEncoding fromTag(int tag);
// UTF-16 big endian has no tag of its own: it answers -1.
int tagOf(CsvEncoding encoding);

// The bytes of `text`, or nothing when some character has no form in the encoding (a lone
// surrogate has none in any encoding).
std::optional<QByteArray> encodeExact(const QString& text, CsvEncoding encoding);
// Every character that has no form becomes "?" (one per character).
QByteArray encodeLossy(const QString& text, CsvEncoding encoding);

// The text of `bytes`, or nothing when some byte sequence is no character of the encoding
// (including a sequence cut short by the end). A UTF-8 byte-order mark is dropped; UTF-16 byte
// order marks are the caller's.
std::optional<QString> decodeExact(const QByteArray& bytes, CsvEncoding encoding);

} // namespace CsvEncodings
