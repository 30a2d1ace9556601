#include "CustomNumberFormatter.h"

#include <QThreadStorage>

#include <cmath>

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
    QString text = locale_.toString(value, 'f', maximumFractionDigits_);
    const QString& separator = decimalPoint_;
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
    const QString trimmed = text.trimmed();
    if (trimmed.isEmpty())
        return std::nullopt;
    const QString& separator = decimalPoint_;
    QString plain;
    bool digits = false;
    bool separatorSeen = false;
    for (qsizetype i = 0; i < trimmed.size(); ++i) {
        const QChar c = trimmed.at(i);
        if ((c == u'-' || c == u'+') && i == 0)
            plain += c;
        else if (c.isDigit() && c.unicode() < 128) {
            plain += c;
            digits = true;
        } else if (QStringView(trimmed).mid(i, separator.size()) == separator && !separatorSeen) {
            plain += u'.';
            separatorSeen = true;
            i += separator.size() - 1;
        } else
            return std::nullopt;
    }
    if (!digits)
        return std::nullopt;
    bool ok = false;
    const double value = plain.toDouble(&ok);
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
