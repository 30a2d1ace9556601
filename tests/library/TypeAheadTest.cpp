/*
 * Checks TypeAhead's static firstMatch, which returns the index of the first name in list order
 * that starts with the text ignoring case, or -1, and its burst state, where keyTyped extends the
 * text and asks for a timer only on a burst's first key until timeout ends the burst.
 */
#include "TypeAhead.h"

#include <gtest/gtest.h>

TEST(TypeAhead, firstNameInDisplayOrderThatBeginsWithTheTextIgnoringCase)
{
    const QStringList names{"Books.cardexo", "Contacts.cardexo", "cooking.cardexo", "CD.cardexo"};
    const struct {
        const char* text;
        int index;
    } cases[] = {
        {"co", 1},
        {"CO", 1},
        {"coo", 2},
        {"c", 1},
        {"cd", 3},
        {"x", -1},
        {"books.c", 0},
        {"Books.cardexo", 0},
        {"Books.cardexoX", -1},
    };
    for (const auto& c : cases)
        EXPECT_EQ(TypeAhead::firstMatch(names, c.text), c.index) << c.text;
}

TEST(TypeAhead, aBurstExtendsItsTextUntilTheTimerFiresHoweverFastTheKeys)
{
    TypeAhead t;
    EXPECT_TRUE(t.isIdle());
    TypeAhead::Step s = t.keyTyped("c");
    EXPECT_TRUE(s.startTimer);
    EXPECT_EQ(s.searchText, "c");
    s = t.keyTyped("o");
    EXPECT_FALSE(s.startTimer);
    EXPECT_EQ(s.searchText, "co");
    t.timeout();
    s = t.keyTyped("x");
    EXPECT_TRUE(s.startTimer);
    EXPECT_EQ(s.searchText, "x");
}
