/*
 * Converts between QColor and the stored "r,g,b" text through 16-bit components. fromColor scales
 * each 0..65535 component down to 0..255 by truncation. toColor scans up to three comma-separated
 * numbers with a small Scanner and scales each back to 16 bits, rounding and clamping. From the
 * first missing or unreadable number onward, it keeps the fallback's components, and it always
 * sets alpha to full.
 */
#include "ColorText.h"

#include <QRgba64>

#include <algorithm>
#include <cmath>
#include <optional>

namespace {

constexpr quint32 kFull = 65535;

// A component of 0..65535 as 0..255, truncated: exact for every colour read from its text.
int toByte(quint16 component)
{
    // Example: 65535 gives 65535*255/65535 = 255, and 257 gives 1. The product 65535*255 always
    // fits in 32 bits.
    return int(quint32(component) * 255 / kFull);
}

quint16 fromByteValue(double value)
{
    // Since 65535/255 is 257, 128 gives 32896, which toByte turns back into 128. Out-of-range
    // input is clamped: 300 becomes 65535 and -5 becomes 0.
    return quint16(std::clamp(std::lround(value / 255.0 * kFull), 0L, long(kFull)));
}

class Scanner {
public:
    explicit Scanner(const QString& text) : text_(text) {}

    // Takes an optional sign, digits, and an optional point with more digits, and needs at least
    // one digit in all. So "." or "-" alone fail and leave the position where it was; only a
    // success moves it past the number.
    std::optional<double> number()
    {
        skipSpace();
        qsizetype i = pos_;
        if (i < text_.size() && (text_.at(i) == u'-' || text_.at(i) == u'+'))
            ++i;
        qsizetype digits = 0;
        while (i < text_.size() && isDigit(text_.at(i))) {
            ++i;
            ++digits;
        }
        if (i < text_.size() && text_.at(i) == u'.') {
            ++i;
            while (i < text_.size() && isDigit(text_.at(i))) {
                ++i;
                ++digits;
            }
        }
        if (digits == 0)
            return std::nullopt;
        bool ok = false;
        const double value = QStringView(text_).sliced(pos_, i - pos_).toDouble(&ok);
        // A value that is not finite is refused as well, so fromByteValue only ever gets finite
        // numbers.
        if (!ok || !std::isfinite(value))
            return std::nullopt;
        pos_ = i;
        return value;
    }

    bool comma()
    {
        skipSpace();
        if (pos_ < text_.size() && text_.at(pos_) == u',') {
            ++pos_;
            return true;
        }
        return false;
    }

private:
    static bool isDigit(QChar c) { return c >= u'0' && c <= u'9'; }
    void skipSpace()
    {
        while (pos_ < text_.size() && text_.at(pos_).isSpace())
            ++pos_;
    }
    const QString& text_;
    qsizetype pos_ = 0;
};

} // namespace

namespace ColorText {

QString fromColor(const QColor& color)
{
    const QRgba64 rgb = color.toRgb().rgba64();
    return QStringLiteral("%1,%2,%3")
        .arg(toByte(rgb.red()))
        .arg(toByte(rgb.green()))
        .arg(toByte(rgb.blue()));
}

QColor toColor(const QString& text, const QColor& fallback)
{
    const QRgba64 base = fallback.toRgb().rgba64();
    quint16 components[3] = {base.red(), base.green(), base.blue()};
    Scanner scanner(text);
    for (int i = 0; i < 3; ++i) {
        // A missing comma ends the scan, and every component from here on keeps the fallback's
        // value.
        if (i > 0 && !scanner.comma())
            break;
        const auto value = scanner.number();
        if (!value)
            break;
        components[i] = fromByteValue(*value);
    }
    return QColor(QRgba64::fromRgba64(components[0], components[1], components[2], kFull));
}

} // namespace ColorText
