#pragma once

#include <QLocale>
#include <QString>

#include <optional>

// The one number formatter of number fields, the record table, smart-group criteria and CSV:
// the user's locale, decimal style, no grouping, at most 10 fraction digits. Widget-free; a
// text field asks typingCheck() before it takes a change.
class CustomNumberFormatter {
public:
    explicit CustomNumberFormatter(const QLocale& locale = QLocale());

    // One per thread for callers that format many values (cells, CSV rows); built on first use
    // with the locale current then.
    static const CustomNumberFormatter& forThisThread();

    const QLocale& locale() const { return locale_; }
    int maximumFractionDigits() const { return maximumFractionDigits_; }
    void setMaximumFractionDigits(int digits) { maximumFractionDigits_ = digits; }

    // The shortest text with at most maximumFractionDigits() decimals, rounded.
    QString stringFromNumber(double value) const;
    // The number a user's text stands for: optional sign, digits, the locale's separator;
    // surrounding blanks are allowed. Nothing for empty or other text.
    std::optional<double> numberFromString(const QString& text) const;

    enum class TypingCheck {
        Accept,
        Refuse,     // not a plain signed decimal number: the old text stays, with a beep
        DigitLimit, // more than kMaximumDigits digits: the old text stays, with the alert
    };
    static constexpr int kMaximumDigits = 15;
    // Whether `proposed` may replace `original` while the user types. Deleting always may.
    TypingCheck typingCheck(const QString& proposed, const QString& original) const;

    // The alert of a refused digit.
    static QString digitLimitMessage();
    static QString digitLimitInformativeText();

private:
    QLocale locale_;
    // Asked once: the system locale answers each question under a lock.
    QString decimalPoint_;
    QChar zeroDigit_;
    int maximumFractionDigits_ = 10;
};
