#include "DBWindowInfo.h"

#include <gtest/gtest.h>

TEST(DBWindowInfo, rectangleTextRoundTrips)
{
    const QRectF rect(12, -40, 915.5, 521);
    EXPECT_EQ(rectToString(QRectF(10, 20, 1000, 700)), QStringLiteral("{{10, 20}, {1000, 700}}"));
    EXPECT_EQ(rectFromString(rectToString(rect)), rect);
    EXPECT_EQ(rectFromString(QStringLiteral("{{1,2},{3,4}}")), QRectF(1, 2, 3, 4));
    EXPECT_EQ(rectFromString(QStringLiteral(" \t{ {-1.5e2 ,+2}\n,{3.25,4e0} }\n ")),
              QRectF(-150, 2, 3.25, 4));
    for (const char* bad :
         {"", "{1, 2, 3, 4}", "{{a, 2}, {3, 4}}", "{{1, 2}, {3}}", "{{1, 2}, {3, 4}}x",
          "{{1 2, 3}, {4, 5}}", "{{1, 2}, {3, 4}", "{{1e999, 2}, {3, 4}}", "{{1.2.3, 2}, {3, 4}}",
          "{{, 2}, {3, 4}}", "{{1, 2}; {3, 4}}"})
        EXPECT_FALSE(rectFromString(QString::fromLatin1(bad)).has_value()) << bad;
}

TEST(DBWindowInfo, dictionaryFormUsesTheShortKeys)
{
    DBWindowInfo info;
    info.name = QStringLiteral("Books.cardexo");
    info.frame = QRectF(5, 6, 1000, 646);
    info.section = 1;
    const QVariantMap map = info.toMap();
    EXPECT_EQ(map.value(QStringLiteral("n")).toString(), QStringLiteral("Books.cardexo"));
    EXPECT_EQ(map.value(QStringLiteral("f")).toString(), QStringLiteral("{{5, 6}, {1000, 646}}"));
    EXPECT_EQ(map.value(QStringLiteral("s")).toInt(), 1);
    const DBWindowInfo back = DBWindowInfo::fromMap(map);
    EXPECT_EQ(back.name, info.name);
    EXPECT_EQ(back.frame, info.frame);
    EXPECT_EQ(back.section, 1);
}

TEST(DBWindowInfo, savedFrameLeavesOutTheToolbarBandAndKeepsTheTopEdge)
{
    const QRect window(100, 80, 1000, 700);
    const QRectF saved = DBWindowInfo::savedFrameFromWindow(window);
    EXPECT_EQ(saved, QRectF(100, 80, 1000, 646));
    const auto restored = DBWindowInfo::windowFrameFromSaved(saved);
    ASSERT_TRUE(restored.has_value());
    EXPECT_EQ(*restored, window);
    EXPECT_EQ(restored->top(), window.top());
}

TEST(DBWindowInfo, framesBelowTheMinimumAreIgnored)
{
    struct Case {
        QRectF saved;
        bool applied;
    };
    const Case cases[] = {
        {QRectF(0, 0, 914, 600), false},
        {QRectF(0, 0, 915, 520), false},
        {QRectF(0, 0, 915, 521), true},
        {QRectF(0, 0, 0, 0), false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(DBWindowInfo::windowFrameFromSaved(c.saved).has_value(), c.applied)
            << rectToString(c.saved).toStdString();
}
