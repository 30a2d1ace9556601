/*
 * Checks a loader that opens a shared library by name and fills function pointers from it. error()
 * names the first function it could not find, or the library it could not load. The open helper
 * gives either a whole table or one with every pointer cleared and the error set.
 */
#include "OnDemandLibrary.h"

#include <gtest/gtest.h>

TEST(OnDemandLibrary, givesTheLibrarysFunctionsAndNamesWhatIsMissing)
{
    OnDemandLibrary maths("libm.so.6");
    double (*cosine)(double) = nullptr;
    maths.resolve("cos", cosine);
    ASSERT_TRUE(maths.usable()) << maths.error().toStdString();
    EXPECT_EQ(cosine(0.0), 1.0);

    void (*absent)() = nullptr;
    // One missing name makes the whole library unusable, even though cos resolved before it.
    maths.resolve("cardexo_no_such_function", absent);
    EXPECT_EQ(absent, nullptr);
    EXPECT_FALSE(maths.usable());
    EXPECT_EQ(maths.error(), QStringLiteral("libm.so.6 has no function cardexo_no_such_function"));
}

TEST(OnDemandLibrary, aLibraryThatCannotBeLoadedIsNamedAndResolvesNothing)
{
    OnDemandLibrary missing("libcardexo-absent.so.0");
    double (*cosine)(double) = nullptr;
    missing.resolve("cos", cosine);
    EXPECT_EQ(cosine, nullptr);
    EXPECT_FALSE(missing.usable());
    EXPECT_TRUE(
        missing.error().startsWith(QStringLiteral("libcardexo-absent.so.0 cannot be loaded: ")))
        << missing.error().toStdString();
}

namespace {
// The table that open<Maths> fills: one pointer per function, plus the error text that open sets
// when resolving fails.
struct Maths {
    double (*cos)(double) = nullptr;
    double (*missing)(double) = nullptr;
    QString error;
};
} // namespace

TEST(OnDemandLibrary, aTableIsWholeOrEmpty)
{
    const Maths found =
        OnDemandLibrary::open<Maths>("libm.so.6", [](OnDemandLibrary& library, Maths& table) {
            library.resolve("cos", table.cos);
        });
    ASSERT_TRUE(found.error.isEmpty()) << found.error.toStdString();
    EXPECT_EQ(found.cos(0.0), 1.0);

    const Maths partly =
        OnDemandLibrary::open<Maths>("libm.so.6", [](OnDemandLibrary& library, Maths& table) {
            library.resolve("cos", table.cos);
            library.resolve("cardexo_no_such_function", table.missing);
        });
    // cos resolved, yet the failure of missing clears it too, so a caller never sees half a table.
    EXPECT_EQ(partly.cos, nullptr);
    EXPECT_EQ(partly.missing, nullptr);
    EXPECT_EQ(partly.error, QStringLiteral("libm.so.6 has no function cardexo_no_such_function"));
}
