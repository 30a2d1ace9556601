/*
 * Tests shortestDecimalString, which writes a double without trailing zeros or a trailing point,
 * and ImageFitting, which scales a size or picture to cover a target while keeping its aspect.
 */
#include "ImageFitting.h"
#include "shortestDecimalString.h"

#include <QLocale>

#include <gtest/gtest.h>

#include <clocale>
#include <cmath>

TEST(shortestDecimalString, dropsTrailingZerosAndPoint)
{
    struct Case {
        double value;
        const char* text;
    };
    // Worked cases: 0.1234567 rounds to six decimals, "0.123457". 1e-7, -1e-7 and -0.0 all give
    // "0" with no sign. 1e22 is written out in full with no exponent.
    const Case cases[] = {
        {12.5, "12.5"},
        {3, "3"},
        {0, "0"},
        {0.1234567, "0.123457"},
        {100, "100"},
        {-2.5, "-2.5"},
        {1e-7, "0"},
        {-1e-7, "0"},
        {-0.0, "0"},
        {0.0000015, "0.000002"},
        {1234567.125, "1234567.125"},
        {1e22, "10000000000000000000000"},
        {-1e21, "-1000000000000000000000"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(shortestDecimalString(c.value).toStdString(), c.text) << c.value;
}

TEST(shortestDecimalString, alwaysWritesAPointWhateverTheLocale)
{
    const QLocale previous;
    QLocale::setDefault(QLocale(QLocale::French, QLocale::France));
    // The Qt default locale and the C numeric locale both use a comma, yet the output must use a
    // point. If setlocale failed, it returned null and no reset is needed.
    const char* old = std::setlocale(LC_NUMERIC, "fr_FR.UTF-8");
    EXPECT_EQ(shortestDecimalString(2.25), QStringLiteral("2.25"));
    if (old)
        std::setlocale(LC_NUMERIC, "C");
    QLocale::setDefault(previous);
}

TEST(fittedIn, coversTheSizeWithTheAspectKept)
{
    // The scale is the larger of the two ratios, so the result covers the target. 100x50 into
    // 300x300 takes max(3, 6) = 6, giving 600x300. 400x100 into 200x200 gives 800x200. 100x200
    // into 50x40 takes max(0.5, 0.2), giving 50x100, so fitting also shrinks.
    EXPECT_EQ(ImageFitting::fittedSize(QSize(100, 50), QSizeF(300, 300)), QSizeF(600, 300));
    EXPECT_EQ(ImageFitting::fittedSize(QSize(400, 100), QSizeF(200, 200)), QSizeF(800, 200));
    EXPECT_EQ(ImageFitting::fittedSize(QSize(100, 200), QSizeF(50, 40)), QSizeF(50, 100));

    QImage picture(100, 50, QImage::Format_RGB32);
    picture.fill(Qt::blue);
    const QImage fitted = ImageFitting::fittedIn(picture, QSizeF(300, 300));
    EXPECT_EQ(fitted.size(), QSize(600, 300));
    EXPECT_EQ(fitted.pixelColor(300, 150), QColor(Qt::blue));
}

TEST(fittedIn, aPictureWithoutPixelsComesBackUnchanged)
{
    const QImage none;
    // A null image is returned null, not scaled.
    EXPECT_TRUE(ImageFitting::fittedIn(none, QSizeF(300, 300)).isNull());
}
