/*
 * Converts between QString and bytes in the CSV encodings without ever substituting a character.
 * Qt's string converters handle UTF-8, UTF-16 and Latin-1, and extra checks turn their silent
 * replacements into failures. Mac Roman and ASCII go through iconv, using descriptors kept per
 * thread and working on the string's own UTF-16 memory in host byte order. encodeLossy builds on
 * encodeExact, retrying one character at a time.
 */
#include "CsvEncoding.h"

#include <QStringDecoder>
#include <QStringEncoder>
#include <QSysInfo>

#include <cerrno>
#include <iconv.h>

namespace {

const char* nativeUtf16()
{
    // iconv reads and writes QString's utf16() memory as it is, so the UTF-16 name must follow the
    // host's byte order.
    return QSysInfo::ByteOrder == QSysInfo::LittleEndian ? "UTF-16LE" : "UTF-16BE";
}

bool viaIconv(CsvEncoding encoding)
{
    return encoding == CsvEncoding::MacRoman || encoding == CsvEncoding::Ascii;
}

QStringConverter::Encoding qtEncoding(CsvEncoding encoding)
{
    // Mac Roman and ASCII land on Utf8 here, but every caller sends those two to iconv before
    // reaching this switch.
    switch (encoding) {
    case CsvEncoding::Utf16LE:
        return QStringConverter::Utf16LE;
    case CsvEncoding::Utf16BE:
        return QStringConverter::Utf16BE;
    case CsvEncoding::Latin1:
        return QStringConverter::Latin1;
    default:
        return QStringConverter::Utf8;
    }
}

// One conversion descriptor per direction, encoding and thread: opening one costs far more
// than converting a cell, and a descriptor must not be shared between threads.
class IconvHandle {
public:
    IconvHandle(const char* to, const char* from) : handle_(iconv_open(to, from)) {}
    ~IconvHandle()
    {
        if (valid())
            iconv_close(handle_);
    }
    IconvHandle(const IconvHandle&) = delete;
    IconvHandle& operator=(const IconvHandle&) = delete;
    // iconv_open gives (iconv_t)-1 when the system has no such converter; convert then answers
    // nothing.
    bool valid() const { return handle_ != reinterpret_cast<iconv_t>(-1); }

    // The whole input converted, or nothing at the first sequence without a form.
    std::optional<QByteArray> convert(const char* in, size_t size)
    {
        if (!valid())
            return std::nullopt;
        // Clears any shift state left by an earlier call that stopped partway, so each conversion
        // starts alike.
        iconv(handle_, nullptr, nullptr, nullptr, nullptr); // a fresh shift state
        QByteArray out;
        // Starts with twice the input plus 16 bytes, for example 36 for 10 input bytes, and
        // doubles on E2BIG.
        out.resize(qsizetype(size) * 2 + 16);
        char* input = const_cast<char*>(in);
        size_t inputLeft = size;
        size_t written = 0;
        while (inputLeft > 0) {
            // The output pointer is taken afresh from out.data() on each pass because resize may
            // move the buffer.
            char* output = out.data() + written;
            size_t outputLeft = size_t(out.size()) - written;
            const size_t result = iconv(handle_, &input, &inputLeft, &output, &outputLeft);
            // iconv advances the pointers for whatever it converted, even on failure, so the count
            // of written bytes comes from the room left.
            written = size_t(out.size()) - outputLeft;
            if (result != size_t(-1))
                continue;
            if (errno != E2BIG)
                return std::nullopt; // EILSEQ or EINVAL: no form, or cut short
            out.resize(out.size() * 2);
        }
        out.resize(qsizetype(written));
        return out;
    }

private:
    iconv_t handle_;
};

IconvHandle& encoder(CsvEncoding encoding)
{
    // Each thread opens its own descriptor on first use, and it is closed when that thread ends.
    thread_local IconvHandle macRoman("MACINTOSH", nativeUtf16());
    thread_local IconvHandle ascii("ASCII", nativeUtf16());
    return encoding == CsvEncoding::MacRoman ? macRoman : ascii;
}

IconvHandle& decoder(CsvEncoding encoding)
{
    thread_local IconvHandle macRoman(nativeUtf16(), "MACINTOSH");
    thread_local IconvHandle ascii(nativeUtf16(), "ASCII");
    return encoding == CsvEncoding::MacRoman ? macRoman : ascii;
}

bool hasLoneSurrogate(const QString& text)
{
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        if (c.isHighSurrogate() && i + 1 < text.size() && text.at(i + 1).isLowSurrogate())
            ++i;
        else if (c.isSurrogate())
            return true;
    }
    return false;
}

} // namespace

namespace CsvEncodings {

CsvEncoding fromTag(int tag)
{
    switch (tag) {
    case 0:
        return CsvEncoding::Utf16LE;
    case 1:
        return CsvEncoding::Utf8;
    case 2:
        return CsvEncoding::MacRoman;
    case 3:
        return CsvEncoding::Latin1;
    default:
        return CsvEncoding::Ascii;
    }
}

int tagOf(CsvEncoding encoding)
{
    switch (encoding) {
    case CsvEncoding::Utf16LE:
        return 0;
    case CsvEncoding::Utf8:
        return 1;
    case CsvEncoding::MacRoman:
        return 2;
    case CsvEncoding::Latin1:
        return 3;
    case CsvEncoding::Ascii:
        return 4;
    case CsvEncoding::Utf16BE:
        return -1;
    }
    return -1;
}

std::optional<QByteArray> encodeExact(const QString& text, CsvEncoding encoding)
{
    // Empty text gives empty bytes in every encoding, never nothing.
    if (text.isEmpty())
        return QByteArray();
    // Each QChar is two bytes of host-order UTF-16, hence size times 2.
    if (viaIconv(encoding))
        return encoder(encoding).convert(reinterpret_cast<const char*>(text.utf16()),
                                         size_t(text.size()) * 2);
    // Qt's encoders put a replacement for a lone surrogate, and Qt's Latin-1 encoder for every
    // character past U+00FF, without counting them as errors.
    if (hasLoneSurrogate(text))
        return std::nullopt;
    if (encoding == CsvEncoding::Latin1)
        for (const QChar c : text)
            if (c.unicode() > 0xFF)
                return std::nullopt;
    // Without the WriteBom flag no byte-order mark is written, and Stateless keeps no state
    // between calls.
    QStringEncoder qt(qtEncoding(encoding), QStringConverter::Flag::Stateless);
    QByteArray bytes = qt.encode(text);
    if (qt.hasError())
        return std::nullopt;
    return bytes;
}

QByteArray encodeLossy(const QString& text, CsvEncoding encoding)
{
    // The whole string is tried first; the per-character pass runs only when that fails.
    if (const std::optional<QByteArray> exact = encodeExact(text, encoding))
        return *exact;
    QByteArray bytes;
    for (qsizetype i = 0; i < text.size(); ++i) {
        qsizetype length = 1;
        // A surrogate pair is encoded as one unit, so a character past U+FFFF that has no form
        // gives one "?", not two.
        if (text.at(i).isHighSurrogate() && i + 1 < text.size() && text.at(i + 1).isLowSurrogate())
            length = 2;
        const std::optional<QByteArray> one = encodeExact(text.mid(i, length), encoding);
        // The "?" is itself encoded in the target encoding, so in UTF-16LE it becomes "?\0". For
        // example, Latin-1 "aЖ" gives "a?".
        bytes += one ? *one : encodeExact(QStringLiteral("?"), encoding).value_or("?");
        i += length - 1;
    }
    return bytes;
}

std::optional<QString> decodeExact(const QByteArray& bytes, CsvEncoding encoding)
{
    if (bytes.isEmpty())
        return QString();
    if (viaIconv(encoding)) {
        const std::optional<QByteArray> utf16 =
            decoder(encoding).convert(bytes.constData(), size_t(bytes.size()));
        if (!utf16)
            return std::nullopt;
        // iconv's output is host-order UTF-16, two bytes per QChar, so the byte count is halved.
        return QString(reinterpret_cast<const QChar*>(utf16->constData()), utf16->size() / 2);
    }
    QStringDecoder qt(qtEncoding(encoding), QStringConverter::Flag::Stateless);
    QString text = qt.decode(bytes);
    // Qt lets a lone surrogate of UTF-16 through, and a cut-short last unit pass silently.
    if (qt.hasError() || hasLoneSurrogate(text) ||
        ((encoding == CsvEncoding::Utf16LE || encoding == CsvEncoding::Utf16BE) &&
         bytes.size() % 2 != 0))
        return std::nullopt;
    return text;
}

} // namespace CsvEncodings
