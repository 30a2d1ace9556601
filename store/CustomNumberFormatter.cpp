#include "CustomNumberFormatter.h"

#include <QThreadStorage>

#include <charconv>
#include <cmath>
#include <string>
#include <system_error>

CustomNumberFormatter::CustomNumberFormatter(const QLocale& locale) : locale_(locale)
{
    locale_.setNumberOptions(QLocale::OmitGroupSeparator | QLocale::RejectGroupSeparator);
    decimalPoint_ = locale_.decimalPoint();
    zeroDigit_ = locale_.zeroDigit().at(0);
}

const CustomNumberFormatter& CustomNumberFormatter::forThisThread()
{
    static QThreadStorage<CustomNumberFormatter*> formatters;
    if (!formatters.hasLocalData())
        formatters.setLocalData(new CustomNumberFormatter());
    return *formatters.localData();
}

QString CustomNumberFormatter::stringFromNumber(double value) const
{
    if (!std::isfinite(value))
        return {};
    const QString& separator = decimalPoint_;
    // A number shows as typed: the shortest text that reads back as it, when that needs no more
    // decimals than allowed (a fixed count would add digits nobody typed, 0.1 as 0.1000000000000
    // 000055 and 48213377.1234567 as 48213377.1234567016).
    QString shortest = locale_.toString(value, 'f', QLocale::FloatingPointShortest);
    const qsizetype shortestPoint = shortest.indexOf(separator);
    if (shortestPoint < 0 ||
        shortest.size() - shortestPoint - separator.size() <= maximumFractionDigits_) {
        if (shortest == QStringLiteral("-0"))
            shortest = QStringLiteral("0");
        return shortest;
    }
    QString text = locale_.toString(value, 'f', maximumFractionDigits_);
    const qsizetype point = text.indexOf(separator);
    if (point >= 0) {
        qsizetype end = text.size();
        while (end > point + separator.size() && text.at(end - 1) == zeroDigit_)
            --end;
        if (end == point + separator.size())
            end = point;
        text.truncate(end);
    }
    // "-0" after rounding a tiny negative number shows as 0, as the platform formatter does.
    if (text == QStringLiteral("-0"))
        text = QStringLiteral("0");
    return text;
}

std::optional<double> CustomNumberFormatter::numberFromString(const QString& text) const
{
    const QStringView trimmed = QStringView(text).trimmed();
    if (trimmed.isEmpty())
        return std::nullopt;
    const QString& separator = decimalPoint_;
    // The sign, digits and point are ASCII: kept as bytes, so that an import's many cells are
    // read without allocating.
    char small[32];
    std::string large;
    char* plain = small;
    if (trimmed.size() > qsizetype(sizeof small)) {
        large.resize(size_t(trimmed.size()));
        plain = large.data();
    }
    qsizetype length = 0;
    qsizetype point = -1;
    bool digits = false;
    for (qsizetype i = 0; i < trimmed.size(); ++i) {
        const QChar c = trimmed.at(i);
        if ((c == u'-' || c == u'+') && i == 0)
            plain[length++] = char(c.unicode());
        else if (c.isDigit() && c.unicode() < 128) {
            plain[length++] = char(c.unicode());
            digits = true;
        } else if (trimmed.mid(i, separator.size()) == separator && point < 0) {
            point = length;
            plain[length++] = '.';
            i += separator.size() - 1;
        } else
            return std::nullopt;
    }
    if (!digits)
        return std::nullopt;
    // Digits on both sides of the point, short of any overflow: from_chars rounds as toDouble
    // does. Anything else (a lone point, a zero's sign, very long text) goes to toDouble.
    const qsizetype first = plain[0] == '-' || plain[0] == '+' ? 1 : 0;
    if (length <= 24 && point != first && point != length - 1) {
        double value = 0;
        const char* const from = plain + (plain[0] == '+' ? 1 : 0);
        const auto [end, error] = std::from_chars(from, plain + length, value);
        if (error == std::errc() && end == plain + length && value != 0)
            return value;
    }
    bool ok = false;
    const double value = QString::fromLatin1(plain, length).toDouble(&ok);
    if (!ok)
        return std::nullopt;
    return value;
}

CustomNumberFormatter::TypingCheck CustomNumberFormatter::typingCheck(const QString& proposed,
                                                                      const QString& original) const
{
    // Deleting is always allowed: shorter text made of the old text's characters in order.
    // (Text typed over a selection is shorter too, and is checked.)
    if (proposed.size() < original.size()) {
        qsizetype i = 0;
        for (const QChar c : original)
            if (i < proposed.size() && proposed.at(i) == c)
                ++i;
        if (i == proposed.size())
            return TypingCheck::Accept;
    }

    const auto isSign = [](QChar c) { return c == u'+' || c == u'-'; };
    qsizetype firstSign = -1;
    qsizetype lastSign = -1;
    for (qsizetype i = 0; i < proposed.size(); ++i) {
        if (isSign(proposed.at(i))) {
            if (firstSign < 0)
                firstSign = i;
            lastSign = i;
        }
    }
    if (firstSign != lastSign || firstSign > 0)
        return TypingCheck::Refuse;

    const QString& separator = decimalPoint_;
    QString rest = proposed;
    const qsizetype separators = rest.count(separator);
    if (separators > 1)
        return TypingCheck::Refuse;
    rest.remove(separator);
    int digits = 0;
    for (const QChar c : rest) {
        if (isSign(c))
            continue;
        if (c < u'0' || c > u'9')
            return TypingCheck::Refuse;
        ++digits;
    }
    return digits <= kMaximumDigits ? TypingCheck::Accept : TypingCheck::DigitLimit;
}

QString CustomNumberFormatter::digitLimitMessage()
{
    return QStringLiteral("Number of digits limit reached");
}

QString CustomNumberFormatter::digitLimitInformativeText()
{
    return QStringLiteral("Numeric fields can contain up to 15 digits.");
}
