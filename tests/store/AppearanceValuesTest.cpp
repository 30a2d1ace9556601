/*
 * Tests the value types that appearance settings are stored as. It covers font text of the form
 * "name,size", colour text of the form "r,g,b", and the map forms of sorting parameters, font
 * preferences, group members and group order entries.
 */
#include "ColorText.h"
#include "FontPreference.h"
#include "FontValue.h"
#include "GroupMember.h"
#include "SortingParameters.h"
#include "VariantLists.h"

#include <QColor>

#include <gtest/gtest.h>

#include <optional>

TEST(FontValue, storedTextsReadWithinEightToFortyPoints)
{
    struct Case {
        QString text;
        std::optional<FontValue> font;
    };
    // Sizes clamp to 8–40, a missing or unreadable size reads as 8, spaces around the name and
    // size are trimmed, and an empty name gives nullopt.
    const Case cases[] = {
        {"Helvetica,12", FontValue{"Helvetica", 12}},
        {"Helvetica,60", FontValue{"Helvetica", 40}},
        {"Helvetica,3", FontValue{"Helvetica", 8}},
        {"Helvetica", FontValue{"Helvetica", 8}},
        {"Helvetica,", FontValue{"Helvetica", 8}},
        {"Helvetica,big", FontValue{"Helvetica", 8}},
        {"Helvetica-Bold, 14", FontValue{"Helvetica-Bold", 14}},
        {"  Lucida Grande,13", FontValue{"Lucida Grande", 13}},
        {",12", std::nullopt},
        {"", std::nullopt},
        {"NoSuchFamilyAnywhere,17", FontValue{"NoSuchFamilyAnywhere", 17}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(FontValue::fromStoredText(c.text), c.font) << c.text.toStdString();
    }
}

TEST(FontValue, storedTextTruncatesTheSize)
{
    // The size is truncated rather than rounded, so 12.9 is stored as 12.
    EXPECT_EQ((FontValue{"Helvetica", 12.9}).storedText(), "Helvetica,12");
    EXPECT_EQ((FontValue{"O'Brien Sans", 9}).storedText(), "O'Brien Sans,9");
}

TEST(FontValue, aNameNotInstalledKeepsItsValueButGivesNoFontToDraw)
{
    const FontValue missing{"NoSuchFamilyAnywhere", 17};
    EXPECT_FALSE(missing.installedFont().has_value());
    // A font that is not installed still round-trips through its stored text.
    EXPECT_EQ(FontValue::fromStoredText(missing.storedText()), missing);
}

TEST(ColorText, storedTextsReadComponentByComponent)
{
    // 0.4 × 255 = 102, which is why this grey stores as "102,102,102".
    const QColor grey = QColor::fromRgbF(0.4f, 0.4f, 0.4f);
    struct Case {
        QString text;
        QColor fallback;
        QString expected; // as stored again
    };
    // Components are read left to right, and from the first gap on every component comes from the
    // fallback. "10,x,30" therefore keeps only red 10; green and blue become 102, even though 30
    // is present. Out-of-range values clamp to 0–255, fractions truncate, and alpha is always 1.
    const Case cases[] = {
        {"255,0", grey, "255,0,102"}, // the missing blue comes from the fallback
        {"", grey, "102,102,102"},
        {"no number", grey, "102,102,102"},
        {"10,x,30", grey, "10,102,102"}, // reading stops at the first gap
        {"195,216,231", Qt::black, "195,216,231"},
        {" 1 , 2 , 3 ", Qt::black, "1,2,3"},
        {"300,-5,127.5", Qt::black, "255,0,127"},
    };
    for (const Case& c : cases) {
        const QColor color = ColorText::toColor(c.text, c.fallback);
        EXPECT_EQ(ColorText::fromColor(color), c.expected) << c.text.toStdString();
        EXPECT_EQ(color.alphaF(), 1.0f);
    }
    const QColor red = ColorText::toColor("255,0", grey);
    EXPECT_EQ(red.redF(), 1.0f);
    EXPECT_EQ(red.greenF(), 0.0f);
}

TEST(ColorText, everyByteRoundTrips)
{
    // The three formulas take every byte value 0–255 in red and green, so each must survive the
    // round trip.
    for (int k = 0; k < 256; ++k) {
        const QString text = QStringLiteral("%1,%2,%3").arg(k).arg(255 - k).arg(k / 2);
        EXPECT_EQ(ColorText::fromColor(ColorText::toColor(text, Qt::black)), text);
    }
    EXPECT_EQ(ColorText::fromColor(QColor::fromRgbF(195 / 255.0f, 216 / 255.0f, 231 / 255.0f)),
              "195,216,231");
    EXPECT_EQ(ColorText::fromColor(QColor::fromRgbF(0.4f, 0.4f, 0.4f)), "102,102,102");
}

TEST(SettingsRecords, dictionaryForms)
{
    const SortingParameters byCreation{-1, 1};
    EXPECT_EQ(byCreation.toMap(), (QVariantMap{{"f", qint64(-1)}, {"t", qint64(1)}}));
    EXPECT_EQ(SortingParameters::fromMap(byCreation.toMap()), byCreation);
    // A map without the "t" key reads as no value at all.
    EXPECT_FALSE(SortingParameters::fromMap({{"f", 2}}).has_value());
    EXPECT_EQ(SortingParameters{}, (SortingParameters{1, 0}));

    EXPECT_EQ(FontPreference{}, (FontPreference{"Helvetica", 14}));
    const FontPreference georgia{"Georgia", 18};
    EXPECT_EQ(georgia.toMap(), (QVariantMap{{"n", "Georgia"}, {"s", qint64(18)}}));
    EXPECT_EQ(FontPreference::fromMap(georgia.toMap()), georgia);
    // An empty name and a size of 0 both fall back, giving the Helvetica 14 default.
    EXPECT_EQ(FontPreference::fromMap({{"n", ""}, {"s", 0}}), FontPreference{});

    const GroupMember member{42, 1600000000.5};
    EXPECT_EQ(member.toMap(), (QVariantMap{{"i", qint64(42)}, {"d", 1600000000.5}}));
    EXPECT_EQ(GroupMember::fromMap(member.toMap()), member);
    // Entries that are not maps, such as the 5, are skipped; the "7" string converts to record id
    // 7, and a missing "d" does not reject the entry.
    const QList<GroupMember> members = VariantLists::fromVariant<GroupMember>(
        QVariantList{member.toMap(), 5, QVariantMap{{"i", "7"}}});
    ASSERT_EQ(members.size(), 2);
    EXPECT_EQ(members[1].recordId, 7);

    const GroupOrderEntry entry{"Bob's", 3};
    EXPECT_EQ(entry.toMap(), (QVariantMap{{"t", "Bob's"}, {"n", qint64(3)}}));
    EXPECT_EQ(GroupOrderEntry::fromMap(entry.toMap()).name, "Bob's");
    EXPECT_EQ(GroupOrderEntry::fromMap(entry.toMap()).position, 3);
}
