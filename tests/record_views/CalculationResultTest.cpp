/*
 * Table-driven test of formatCalculationResult, which splits a calculation's value into a sign and
 * a locale-formatted magnitude. Each case sets the default QLocale, formats the value, compares
 * both parts, and then resets the default to en_US. The cases fix the limits: at most six
 * decimals, and decimals are dropped so the digits total no more than fifteen. Values that cannot
 * fit show "…" with no sign, and empty or unreadable text shows 0.
 */
#include "CalculationResult.h"

#include <QLocale>

#include <gtest/gtest.h>

// value may be text or a number; sign and magnitude are UTF-8 so the "…" case can be written.
struct CalculationCase {
    QVariant value;
    const char* locale;
    const char* sign;
    const char* magnitude;
};

class CalculationResultTest : public ::testing::TestWithParam<CalculationCase> {};

TEST_P(CalculationResultTest, showsAtMostSixDecimalsAndFifteenDigits)
{
    const CalculationCase& c = GetParam();
    // The decimal separator comes from the default locale, so 12.5 shows as "12,5" under de_DE.
    QLocale::setDefault(QLocale(QString::fromLatin1(c.locale)));
    const CalculationText text = formatCalculationResult(c.value);
    EXPECT_EQ(text.sign, QString::fromUtf8(c.sign)) << c.value.toString().toStdString();
    EXPECT_EQ(text.magnitude, QString::fromUtf8(c.magnitude)) << c.value.toString().toStdString();
    // Reached after EXPECT failures as well, since they do not end the test, so later cases still
    // start in en_US.
    QLocale::setDefault(QLocale(QStringLiteral("en_US")));
}

// "-0" keeps its minus sign with magnitude 0, "+4" gives no sign, and 1e25 is too long and shows
// "…".
INSTANTIATE_TEST_SUITE_P(
    Results, CalculationResultTest,
    ::testing::Values(
        CalculationCase{QStringLiteral("12.5"), "en_US", "", "12.5"},
        CalculationCase{QStringLiteral("12.5"), "de_DE", "", "12,5"},
        CalculationCase{QStringLiteral("-3"), "en_US", "-", "3"},
        CalculationCase{QStringLiteral("0.333333333333333"), "en_US", "", "0.333333"},
        // Ten integer digits and six decimals: sixteen digits, so five decimals, rounded.
        CalculationCase{QStringLiteral("1234567890.123456"), "en_US", "", "1234567890.12346"},
        // A whole number of fifteen digits is shorter than sixteen: in full.
        CalculationCase{QStringLiteral("123456789012345"), "en_US", "", "123456789012345"},
        CalculationCase{QStringLiteral("-123456789012345"), "en_US", "-", "123456789012345"},
        // Fifteen integer digits and a fraction: "…" without a sign.
        CalculationCase{QStringLiteral("123456789012345.5"), "en_US", "", "…"},
        CalculationCase{QStringLiteral("-123456789012345.5"), "en_US", "", "…"},
        CalculationCase{QStringLiteral("12345678901234"), "en_US", "", "12345678901234"},
        CalculationCase{QStringLiteral("1234567890123456"), "en_US", "", "…"},
        CalculationCase{QStringLiteral("1e25"), "en_US", "", "…"},
        CalculationCase{QStringLiteral(""), "en_US", "", "0"},
        CalculationCase{QStringLiteral("abc"), "en_US", "", "0"},
        CalculationCase{QStringLiteral("-0"), "en_US", "-", "0"},
        CalculationCase{QVariant(2.25), "de_DE", "", "2,25"},
        CalculationCase{QStringLiteral("+4"), "en_US", "", "4"}));
