/*
 * Checks that SqlLiteral writes numbers into SQL text with a decimal point even while the C locale
 * uses a comma. real gives six fixed decimals, exactReal gives text that reads back as the same
 * double, and format applies printf-style conversions. CommaLocale switches the process locale
 * when it is built and puts the previous one back when it is destroyed.
 */
#include "SqlLiteral.h"
#include "TestSupport.h"

#include <clocale>
#include <cstdio>

#include <gtest/gtest.h>

namespace {
// Switches the process to a comma-decimal locale for one test, as a German desktop would.
class CommaLocale {
public:
    CommaLocale()
    {
        const char* now = setlocale(LC_ALL, nullptr);
        // Copied into a std::string because a later setlocale call may overwrite the buffer it
        // returned; "C" stands in when the query returns null.
        saved_ = now ? now : "C";
        // active_ stays false when the locale is not installed, and the test then stops at its
        // first assertion.
        active_ = testsupport::setCLocale(LC_ALL, "de_DE.UTF-8");
    }
    ~CommaLocale() { setlocale(LC_ALL, saved_.c_str()); }
    bool active() const { return active_; }

private:
    std::string saved_;
    bool active_ = false;
};
} // namespace

TEST(SqlLiteral, numbersUseThePointUnderACommaLocale)
{
    CommaLocale locale;
    ASSERT_TRUE(locale.active()) << "de_DE.UTF-8 must be generated (scripts/setup-deps.sh)";
    char probe[32];
    // The probe proves the comma locale is really in force, so the checks below cannot pass just
    // because the point is the default.
    snprintf(probe, sizeof probe, "%f", 1.5);
    ASSERT_STREQ(probe, "1,500000") << "the locale really uses a decimal comma";

    // 0.0000004 shows why both forms exist: six fixed decimals round it to 0.000000, while
    // exactReal keeps 4e-07.
    struct Case {
        double value;
        const char* fixed;
        const char* exact;
    } cases[] = {
        {1.5, "1.500000", "1.5"},
        {-0.25, "-0.250000", "-0.25"},
        {3.14159265, "3.141593", "3.14159265"},
        {0.0000004, "0.000000", "4e-07"},
        {123456789012345.0, "123456789012345.000000", "123456789012345"},
        {1700000000.123, "1700000000.123000", "1700000000.123"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.fixed);
        EXPECT_EQ(SqlLiteral::real(c.value), c.fixed);
        EXPECT_EQ(SqlLiteral::exactReal(c.value), c.exact);
        // Reading exactReal's text back must give the identical double, for example 3.14159265 and
        // not 3.141593.
        EXPECT_EQ(SqlLiteral::exactReal(c.value).toDouble(), c.value);
    }
    EXPECT_EQ(SqlLiteral::integer(-42), "-42");
    EXPECT_EQ(SqlLiteral::format("UPDATE t SET v = %f WHERE id = %ld", 2.5, 7L),
              "UPDATE t SET v = 2.500000 WHERE id = 7");
    // The thread's locale is back afterwards.
    snprintf(probe, sizeof probe, "%.1f", 0.5);
    EXPECT_STREQ(probe, "0,5");
}
