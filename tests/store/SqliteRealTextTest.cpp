#include "SqliteRealText.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <cfloat>
#include <cmath>
#include <cstring>
#include <random>
#include <string>
#include <vector>

namespace {

// What SQLite itself answers for the real read as text.
class SqliteText {
public:
    SqliteText()
    {
        sqlite3_open(":memory:", &db_);
        sqlite3_prepare_v2(db_, "SELECT ?1", -1, &statement_, nullptr);
    }
    ~SqliteText()
    {
        sqlite3_finalize(statement_);
        sqlite3_close(db_);
    }
    SqliteText(const SqliteText&) = delete;
    SqliteText& operator=(const SqliteText&) = delete;

    std::string operator()(double value)
    {
        sqlite3_reset(statement_);
        sqlite3_bind_double(statement_, 1, value);
        if (sqlite3_step(statement_) != SQLITE_ROW)
            return "(no row)";
        return reinterpret_cast<const char*>(sqlite3_column_text(statement_, 0));
    }

private:
    sqlite3* db_ = nullptr;
    sqlite3_stmt* statement_ = nullptr;
};

std::string ours(double value)
{
    char out[kSqliteRealTextRoom];
    return std::string(out, sqliteRealText(value, out));
}

struct RealCase {
    double value;
    const char* text; // what SQLite writes; nullptr where SQLite must be asked
};

class SqliteRealTextTable : public testing::TestWithParam<RealCase> {};

} // namespace

TEST_P(SqliteRealTextTable, writesWhatSqliteWritesOrLeavesItToSqlite)
{
    const RealCase c = GetParam();
    SqliteText sqlite;
    if (c.text) {
        EXPECT_EQ(ours(c.value), c.text);
        EXPECT_EQ(sqlite(c.value), c.text);
    } else {
        EXPECT_EQ(ours(c.value), "");
    }
}

INSTANTIATE_TEST_SUITE_P(
    Values, SqliteRealTextTable,
    testing::Values(RealCase{389.22, "389.22"}, RealCase{16.0, "16.0"}, RealCase{-16.0, "-16.0"},
                    RealCase{100.0, "100.0"}, RealCase{0.5, "0.5"}, RealCase{-0.25, "-0.25"},
                    RealCase{0.001, "0.001"}, RealCase{0.0001, "0.0001"},
                    RealCase{0.00012345, "0.00012345"}, RealCase{1e14, "100000000000000.0"},
                    RealCase{123456789012345.0, "123456789012345.0"},
                    RealCase{99999999999999.9, "99999999999999.9"},
                    RealCase{999999999999999.0, "999999999999999.0"}, RealCase{-0.0012, "-0.0012"},
                    RealCase{1234.5678, "1234.5678"}, RealCase{0.1, "0.1"},
                    RealCase{-7.25, "-7.25"}, RealCase{12345678901.2345, "12345678901.2345"},
                    RealCase{0.1 + 0.2, nullptr}, // 17 digits: rounded by SQLite
                    RealCase{1e15, nullptr},      // SQLite writes an exponent
                    RealCase{0.00001, nullptr},   // likewise
                    RealCase{1234567890123456.0, nullptr}, RealCase{0.0, nullptr},
                    RealCase{-0.0, nullptr}, RealCase{INFINITY, nullptr},
                    RealCase{-INFINITY, nullptr}, RealCase{NAN, nullptr}));

// Where the digit count, SQLite's form or the double's own range changes, and decimals whose
// scaled double misses its whole number by a unit in the last place.
INSTANTIATE_TEST_SUITE_P(
    Edges, SqliteRealTextTable,
    testing::Values(RealCase{0.123456789012345, "0.123456789012345"},
                    RealCase{1.23456789012345, "1.23456789012345"}, RealCase{0.07, "0.07"},
                    RealCase{0.29, "0.29"}, RealCase{4.35, "4.35"}, RealCase{1.005, "1.005"},
                    RealCase{-1.005, "-1.005"}, RealCase{0.0009, "0.0009"},
                    RealCase{123456789.0001, "123456789.0001"},
                    RealCase{0.1234567890123456, nullptr}, // 16 digits
                    RealCase{1.0000000000000002, nullptr}, // 17 digits
                    RealCase{0.1 + 0.7, nullptr}, RealCase{99999999999999.99, nullptr},
                    RealCase{std::nextafter(1e14, 0.0), nullptr},
                    RealCase{std::nextafter(1e14, 1e300), nullptr},
                    RealCase{std::nextafter(1e15, 0.0), nullptr}, RealCase{1e16, nullptr},
                    RealCase{9007199254740991.0, nullptr}, // 2^53 - 1
                    RealCase{9007199254740992.0, nullptr}, // 2^53
                    RealCase{9007199254740994.0, nullptr}, // 2^53 + 2
                    RealCase{std::nextafter(1e-4, 0.0), nullptr},
                    RealCase{std::nextafter(1e-4, 1.0), nullptr}, RealCase{0.00005, nullptr},
                    RealCase{4.9406564584124654e-324, nullptr}, // the least denormal
                    RealCase{-4.9406564584124654e-324, nullptr},
                    RealCase{2.2250738585072009e-308, nullptr}, // the largest denormal
                    RealCase{DBL_MIN, nullptr}, RealCase{DBL_MAX, nullptr},
                    RealCase{-DBL_MAX, nullptr}));

// Many numbers of the kinds a user keeps (prices, measures, whole numbers, ratios) and plain
// random doubles at every scale: whenever a text is written, it is SQLite's.
TEST(SqliteRealText, everyTextWrittenIsSqlitesOwn)
{
    SqliteText sqlite;
    std::mt19937_64 random(7);
    std::uniform_int_distribution<long long> whole(-1'000'000'000'000'000, 1'000'000'000'000'000);
    std::uniform_int_distribution<int> places(0, 18);
    std::uniform_int_distribution<int> scale(-330, 310);
    std::uniform_int_distribution<unsigned long long> bits;
    std::vector<double> values;
    for (int i = 0; i < 200'000; ++i) {
        const long long n = whole(random) >> (random() % 60);
        values.push_back(double(n) / std::pow(10.0, places(random)));
        values.push_back(double(n) * std::pow(10.0, scale(random) / 10));
        const unsigned long long b = bits(random);
        double any = 0;
        static_assert(sizeof any == sizeof b);
        std::memcpy(&any, &b, sizeof any);
        values.push_back(any);
        // Just around the places where SQLite changes its form or its digit count.
        const double edge = std::pow(10.0, double(int(random() % 21) - 5));
        values.push_back(std::nextafter(edge, 0.0));
        values.push_back(std::nextafter(edge, INFINITY));
        values.push_back(edge * (1 - 5e-16));
    }
    long written = 0;
    for (double value : values) {
        const std::string text = ours(value);
        if (text.empty())
            continue;
        ++written;
        ASSERT_EQ(text, sqlite(value)) << "for " << value;
    }
    // Most numbers of the first kind are written here, not left to SQLite.
    EXPECT_GT(written, 150'000);
}
