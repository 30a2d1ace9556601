/*
 * Checks a font catalogue built from a fixed family list, a callback that returns each family's
 * style names, and the name of the desktop sans family. The catalogue adds Lucida Grande as a
 * family drawn in that desktop face, maps stored names written as a family or as family-style to a
 * family and member index, and turns a FontValue into a QFont. FontChoice is built from a stored
 * value, falls back to Lucida Grande at 13 points, and keeps its size when the family changes.
 * DroppedPicture decides the point size at which a dropped image is kept.
 */
#include "FontChoice.h"
#include "DroppedPicture.h"
#include "FontCatalogue.h"

#include <gtest/gtest.h>

#include <optional>

namespace {

// Two installed families and a desktop sans face; "Lucida Grande" is not installed.
FontCatalogue testCatalogue()
{
    // The three arguments are the installed families, a style lookup for each family, and the
    // family that draws Lucida Grande; Mono Type gets an empty style list on purpose.
    return FontCatalogue(
        {"Georgia", "Desk Sans", "Mono Type"},
        [](const QString& family) -> QStringList {
            if (family == "Desk Sans")
                return {"Bold", "Book", "Bold Oblique", "Oblique"};
            if (family == "Georgia")
                return {"Regular", "Italic", "Bold"};
            return {};
        },
        "Desk Sans");
}

} // namespace

TEST(FontCatalogue, listsLucidaGrandeAmongTheFamiliesWithTheDesktopSansMembers)
{
    const FontCatalogue catalogue = testCatalogue();
    // The list comes back sorted and includes Lucida Grande, although that family is not among the
    // installed ones.
    EXPECT_EQ(catalogue.families(),
              QStringList({"Desk Sans", "Georgia", "Lucida Grande", "Mono Type"}));
    // The lookup ignores letter case. Lucida Grande borrows Desk Sans's four styles, and its
    // regular member Book is moved to the front while the others keep their order. Names drop the
    // spaces, so "Bold Oblique" becomes "LucidaGrande-BoldOblique", and the regular member has no
    // suffix.
    const QList<FontCatalogue::Member> lucida = catalogue.members("lucida grande");
    ASSERT_EQ(lucida.size(), 4);
    EXPECT_EQ(lucida.at(0).name, "LucidaGrande");
    EXPECT_EQ(lucida.at(0).style, "Book"); // the regular member comes first
    EXPECT_EQ(lucida.at(1).name, "LucidaGrande-Bold");
    EXPECT_EQ(lucida.at(2).name, "LucidaGrande-BoldOblique");
    // A family that reports no styles still has one member to choose.
    ASSERT_EQ(catalogue.members("Mono Type").size(), 1);
    EXPECT_EQ(catalogue.members("Mono Type").first().name, "MonoType");
    // A family the catalogue does not know has no members at all, not a single fallback member.
    EXPECT_TRUE(catalogue.members("Helvetica").isEmpty());
}

TEST(FontCatalogue, findsStoredNamesByFamilyOrMember)
{
    const FontCatalogue catalogue = testCatalogue();
    using Place = FontCatalogue::Place;
    struct Case {
        QString name;
        std::optional<Place> place;
    };
    // The index is the member's position with the regular style first, so Georgia gives Regular 0,
    // Italic 1, Bold 2, and Desk Sans gives Book 0, Bold 1, Bold Oblique 2. A known family with an
    // unknown style finds nothing rather than falling back to the family.
    const Case cases[] = {
        {"Georgia", Place{"Georgia", 0}},
        {"georgia", Place{"Georgia", 0}},
        {"Georgia-Bold", Place{"Georgia", 2}},
        {"Lucida Grande", Place{"Lucida Grande", 0}},
        {"LucidaGrande", Place{"Lucida Grande", 0}},
        {"LucidaGrande-Bold", Place{"Lucida Grande", 1}},
        {"DeskSans-BoldOblique", Place{"Desk Sans", 2}},
        {"Georgia-Black", std::nullopt},
        {"Helvetica", std::nullopt},
        {"Helvetica-Bold", std::nullopt},
        {"", std::nullopt},
    };
    for (const Case& c : cases)
        EXPECT_EQ(catalogue.find(c.name), c.place) << c.name.toStdString();
}

TEST(FontCatalogue, drawsLucidaGrandeInTheDesktopSansFaceAndKnowsNoOtherName)
{
    const FontCatalogue catalogue = testCatalogue();
    // The stored size passes through unchanged, while the family and style come from the Desk Sans
    // member behind the Lucida Grande name.
    const std::optional<QFont> bold = catalogue.font(FontValue{"LucidaGrande-Bold", 15});
    ASSERT_TRUE(bold.has_value());
    EXPECT_EQ(bold->family(), "Desk Sans");
    EXPECT_EQ(bold->styleName(), "Bold");
    EXPECT_EQ(bold->pointSizeF(), 15);
    EXPECT_FALSE(catalogue.font(FontValue{"Helvetica", 12}).has_value());
    // The system's own catalogue also offers the default family, drawn in an installed face.
    const std::optional<QFont> system = FontValue{"Lucida Grande", 13}.installedFont();
    ASSERT_TRUE(system.has_value());
    EXPECT_NE(system->family(), "Lucida Grande");
}

TEST(FontChoice, showsTheStoredFontOrLucidaGrandeThirteen)
{
    const FontCatalogue catalogue = testCatalogue();
    struct Case {
        std::optional<FontValue> stored;
        QString family;
        int style;
        QString size;
    };
    // An absent value and a family that is not installed both fall back to Lucida Grande, style 0,
    // size 13. In every case here the size list equals the standard list, because 13, 18, 8, 22
    // and 12 are all in it.
    const Case cases[] = {
        {std::nullopt, "Lucida Grande", 0, "13"},
        {FontValue{"Helvetica", 20}, "Lucida Grande", 0, "13"}, // not installed here
        {FontValue{"Georgia-Bold", 18}, "Georgia", 2, "18"},
        {FontValue{"Georgia", 8}, "Georgia", 0, "8"},
        {FontValue{"LucidaGrande-Bold", 22}, "Lucida Grande", 1, "22"},
        {FontValue{"Georgia", 12.7}, "Georgia", 0, "12"}, // shown as a whole number
    };
    for (const Case& c : cases) {
        const FontChoice choice = FontChoice::forStoredFont(catalogue, c.stored);
        EXPECT_EQ(choice.family, c.family) << c.family.toStdString();
        EXPECT_EQ(choice.style, c.style) << c.family.toStdString();
        // choice.size is an index into choice.sizes, not a point value, so the text at that index
        // is what gets shown.
        EXPECT_EQ(choice.sizes.value(choice.size), c.size) << c.family.toStdString();
        EXPECT_EQ(choice.sizes, FontChoice::standardSizes());
    }
}

TEST(FontChoice, aSizeWithoutAnItemGetsOneSoAFamilyChangeKeepsIt)
{
    const FontCatalogue catalogue = testCatalogue();
    struct Case {
        double size;
        int index;
    };
    // The standard list has twelve entries. An unlisted size gets one new item, placed as these
    // cases expect: 17 at index 9, 19 at 10, 21 at 11, and 23 or 40 at the end, index 12.
    for (const Case c : {Case{17, 9}, Case{19, 10}, Case{21, 11}, Case{40, 12}, Case{23, 12}}) {
        const FontChoice choice =
            FontChoice::forStoredFont(catalogue, FontValue{"Georgia", c.size});
        EXPECT_EQ(choice.size, c.index) << c.size;
        EXPECT_EQ(choice.sizes.size(), 13) << c.size;
        EXPECT_EQ(choice.sizes.value(c.index), QString::number(int(c.size)));

        // Switching family resets the style to the new family's first member, Book, but keeps the
        // inserted size, so the value still carries, say, 17.
        const FontChoice other = choice.withFamily(catalogue, "Desk Sans");
        EXPECT_EQ(other.style, 0);
        EXPECT_EQ(other.styles.first(), "Book");
        EXPECT_EQ(other.value(catalogue), (FontValue{"DeskSans", c.size}));
    }
}

TEST(DroppedPicture, keepsPixelsAndSizesTheShorterSideTo1600Points)
{
    struct Case {
        QSize pixels;
        QSizeF points;
        QSizeF kept;
    };
    const Case cases[] = {
        {{3200, 2400}, {768, 576}, {3200.0 * 1600 / 2400, 1600}},
        {{800, 600}, {400, 300}, {800, 600}}, // 144 dots per inch
        {{800, 600}, {800, 600}, {800, 600}},
        {{400, 300}, {800, 600}, {800, 600}}, // larger in points than in pixels: kept
        {{1000, 1700}, {1000, 1700}, {1600, 1700.0 * 1600 / 1000}},
    };
    for (const Case& c : cases) {
        const QSizeF kept = DroppedPicture::keptPointSize(c.pixels, c.points);
        EXPECT_NEAR(kept.width(), c.kept.width(), 0.01) << c.pixels.width();
        EXPECT_NEAR(kept.height(), c.kept.height(), 0.01) << c.pixels.width();
    }

    QImage photo(3200, 2400, QImage::Format_RGB32);
    photo.fill(Qt::darkGreen);
    photo.setDotsPerMeterX(11811); // 300 dots per inch
    photo.setDotsPerMeterY(11811);
    // prepared keeps every pixel, yet pointSize of the result reports the kept size of 2133.3 by
    // 1600 instead of the 768 by 576 points that 300 dots per inch would give.
    const QImage prepared = DroppedPicture::prepared(photo);
    EXPECT_EQ(prepared.size(), photo.size());
    EXPECT_NEAR(DroppedPicture::pointSize(prepared).width(), 2133.3, 1.0);
    EXPECT_NEAR(DroppedPicture::pointSize(prepared).height(), 1600, 1.0);
}
