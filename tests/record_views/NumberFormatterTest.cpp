/*
 * Checks CustomNumberFormatter in the en_US and de_DE locales, in two parts. The first is the
 * keystroke check, which decides whether an edit to a number's text is accepted, refused or
 * stopped by the fifteen-digit limit. The second is conversion between numbers and text: the
 * locale's decimal separator, no group separators, ten decimals at most, and typed numbers that
 * read back as typed.
 */
#include "CustomNumberFormatter.h"

#include <gtest/gtest.h>

using Check = CustomNumberFormatter::TypingCheck;

struct TypingCase {
    const char* locale;
    // original is the text before the edit, and proposed is the text the edit would leave.
    const char* original;
    const char* proposed;
    Check expected;
};

class TypingCheckTest : public ::testing::TestWithParam<TypingCase> {};

TEST_P(TypingCheckTest, acceptsOnlyPlainNumbersOfFifteenDigits)
{
    const TypingCase& c = GetParam();
    const CustomNumberFormatter formatter{QLocale(QString::fromLatin1(c.locale))};
    EXPECT_EQ(formatter.typingCheck(QString::fromUtf8(c.proposed), QString::fromUtf8(c.original)),
              c.expected)
        << c.locale << " '" << c.original << "' -> '" << c.proposed << "'";
}

// In these cases, only digits count toward the fifteen; a minus sign and the decimal separator do
// not. A proposal that only removes characters is accepted, even past the limit or when what is
// left is no number. A proposal that brings in a new character must be a plain number, with at
// most one leading sign and one decimal separator of the locale.
INSTANTIATE_TEST_SUITE_P(
    Locales, TypingCheckTest,
    ::testing::Values(
        TypingCase{"en_US", "12", "123", Check::Accept},
        TypingCase{"en_US", "12345678901234", "123456789012345", Check::Accept},
        TypingCase{"en_US", "123456789012345", "1234567890123456", Check::DigitLimit},
        TypingCase{"en_US", "-12345678901234", "-123456789012345", Check::Accept},
        TypingCase{"en_US", "-123456789012345", "-1234567890123456", Check::DigitLimit},
        TypingCase{"en_US", "12345678901234", "12345678901234.5", Check::Accept},
        TypingCase{"en_US", "1.5", "1.5.", Check::Refuse},
        TypingCase{"en_US", "1", "1,", Check::Refuse}, TypingCase{"en_US", "", "+", Check::Accept},
        TypingCase{"en_US", "5", "-5", Check::Accept},
        TypingCase{"en_US", "5", "5-", Check::Refuse},
        TypingCase{"en_US", "-5", "--5", Check::Refuse},
        TypingCase{"en_US", "-5", "+-5", Check::Refuse},
        TypingCase{"en_US", "123", "13", Check::Accept}, // deleting always works
        TypingCase{"en_US", "1x", "x", Check::Accept},
        TypingCase{"en_US", "2.5", "x", Check::Refuse}, // typed over a selection
        TypingCase{"en_US", "1", "x", Check::Refuse},
        TypingCase{"en_US", "12", "1 2", Check::Refuse},
        TypingCase{"en_US", "1234567890123456789", "123456789012345678", Check::Accept},
        TypingCase{"de_DE", "2", "2,", Check::Accept},
        TypingCase{"de_DE", "2", "2.", Check::Refuse},
        TypingCase{"de_DE", "2,5", "2,5,", Check::Refuse},
        TypingCase{"de_DE", "12345678901234", "12345678901234,9", Check::Accept},
        TypingCase{"de_DE", "123456789012345", "1234567890123456", Check::DigitLimit}));

TEST(NumberFormatter, formatsInTheLocaleWithoutGroupingAndTenDecimalsAtMost)
{
    const CustomNumberFormatter us{QLocale(QStringLiteral("en_US"))};
    const CustomNumberFormatter de{QLocale(QStringLiteral("de_DE"))};
    EXPECT_EQ(us.stringFromNumber(1234567.5), QStringLiteral("1234567.5"));
    EXPECT_EQ(de.stringFromNumber(1234567.5), QStringLiteral("1234567,5"));
    EXPECT_EQ(us.stringFromNumber(3), QStringLiteral("3"));
    EXPECT_EQ(us.stringFromNumber(1.0 / 3), QStringLiteral("0.3333333333"));
    // -0.00000000001 rounds to zero at ten decimals and shows as 0 with no minus sign, while 1/3
    // stops after ten threes.
    EXPECT_EQ(us.stringFromNumber(-0.00000000001), QStringLiteral("0"));
}

// A typed number shows as typed: the text read back gives the same value, with no digit added.
TEST(NumberFormatter, showsATypedNumberAsTyped)
{
    const CustomNumberFormatter us{QLocale(QStringLiteral("en_US"))};
    const CustomNumberFormatter de{QLocale(QStringLiteral("de_DE"))};
    // The values include a fifteen-digit integer, ten decimals, and decimals such as 0.1 and 2.675
    // that a double does not hold exactly, yet each must show as typed.
    for (const char* typed : {"48213377.1234567", "0.1", "2.675", "-1234.5678", "999999999999.99",
                              "0.0000000001", "123456789012345"}) {
        const QString text = QString::fromLatin1(typed);
        const std::optional<double> value = us.numberFromString(text);
        ASSERT_TRUE(value) << typed;
        EXPECT_EQ(us.stringFromNumber(*value), text);
        // The de_DE text is the same digits with a comma for the point, since no group separator
        // is written.
        EXPECT_EQ(de.stringFromNumber(*value), QString(text).replace(u'.', u','));
    }
    // Past ten decimals it is rounded, and what a sum adds in its last bits goes.
    EXPECT_EQ(us.stringFromNumber(0.1 + 0.2), QStringLiteral("0.3"));
}

TEST(NumberFormatter, readsTheLocalesNumbersAndNothingElse)
{
    const CustomNumberFormatter us{QLocale(QStringLiteral("en_US"))};
    const CustomNumberFormatter de{QLocale(QStringLiteral("de_DE"))};
    // Surrounding spaces and a leading plus sign are read. A lone sign, empty text and text with a
    // group separator give no value, so 1.000 in de_DE is not read as a thousand.
    EXPECT_EQ(de.numberFromString(QStringLiteral("2,5")), 2.5);
    EXPECT_EQ(us.numberFromString(QStringLiteral(" -2.5 ")), -2.5);
    EXPECT_EQ(us.numberFromString(QStringLiteral("+7")), 7.0);
    EXPECT_FALSE(us.numberFromString(QStringLiteral("-")));
    EXPECT_FALSE(us.numberFromString(QString()));
    EXPECT_FALSE(de.numberFromString(QStringLiteral("1.000")));
    EXPECT_FALSE(us.numberFromString(QStringLiteral("1,000")));
    EXPECT_FALSE(us.numberFromString(QStringLiteral("abc")));
}
