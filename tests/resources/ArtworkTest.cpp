/*
 * Checks the pictures that Artwork draws by name. Each standard icon and field-type picture is
 * drawn at 24 and 128 pixels, and its pixels are sampled to check it is the asked size and neither
 * blank nor solid. It also checks that the icon list holds 22 unique names with fixed first and
 * last entries. An unknown name or a zero size must give a null image.
 */
#include "Artwork.h"

#include <QSet>

#include <gtest/gtest.h>

namespace {

struct Coverage {
    int opaqueColours = 0;  // distinct colours among the opaque pixels
    double transparent = 0; // share of fully transparent pixels
};

// Pixels that are partly transparent, such as antialiased edges, count toward neither the opaque
// colours nor the transparent share.
Coverage coverage(const QImage& image)
{
    QSet<QRgb> colours;
    int transparent = 0;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            const QRgb pixel = image.pixel(x, y);
            if (qAlpha(pixel) == 255)
                colours.insert(pixel);
            else if (qAlpha(pixel) == 0)
                ++transparent;
        }
    }
    // The share divides the transparent count by all pixels: for example, 300 transparent pixels
    // out of 576 at size 24 give about 0.52.
    return {int(colours.size()), double(transparent) / (image.width() * image.height())};
}

} // namespace

TEST(Artwork, everyNamedPictureIsDrawnAtTheAskedSize)
{
    QStringList names = Artwork::standardIconNames();
    names += Artwork::fieldTypePictureNames();
    for (const QString& name : names) {
        // Whether a name is an icon or a field picture is decided by whether it appears in the
        // standard icon list.
        const bool icon = Artwork::standardIconNames().contains(name);
        for (int size : {24, 128}) {
            const QImage image = Artwork::named(name, size);
            ASSERT_FALSE(image.isNull()) << name.toStdString();
            EXPECT_EQ(image.size(), QSize(size, size)) << name.toStdString();
            const Coverage drawn = coverage(image);
            // An icon is a badge with a pictogram; a field picture a glyph on nothing.
            EXPECT_GE(drawn.opaqueColours, icon ? 2 : 1) << name.toStdString();
            EXPECT_GT(drawn.transparent, icon ? 0.0 : 0.3) << name.toStdString();
            EXPECT_LT(drawn.transparent, 0.95) << name.toStdString();
        }
    }
}

TEST(Artwork, standardIconsAreTheTwentyTwoOfThePicker)
{
    const QStringList& names = Artwork::standardIconNames();
    ASSERT_EQ(names.size(), 22);
    EXPECT_EQ(names.first(), "iconPasswords");
    EXPECT_EQ(names.last(), "iconVehicle");
    // The set has as many entries as the list only if no name is repeated.
    EXPECT_EQ(QSet<QString>(names.begin(), names.end()).size(), 22);
}

TEST(Artwork, anUnknownNameOrSizeGivesNoPicture)
{
    EXPECT_TRUE(Artwork::named("iconNothing", 64).isNull());
    EXPECT_TRUE(Artwork::named("iconBooks", 0).isNull());
}
