/*
 * Tests the pure geometry and drawing helpers behind the library tiles: tile size from the slider,
 * icon placement, the selection frame, keyboard moves, the date line, composed tile pictures, the
 * layout and name wrapping. Most cases give exact numbers, so a change to a constant in
 * TileGeometry shows up here as a mismatch that can be worked through by hand.
 */
#include "TileGeometry.h"
#include "DBListModel.h"
#include "TileArtwork.h"

#include <QFontMetricsF>
#include <QPainter>

#include <gtest/gtest.h>

using namespace TileGeometry;

TEST(TileGeometry, sliderValueGivesTheTileSize)
{
    // The size scales linearly with the slider: 100 gives 291 by 261, and 50 gives exactly half.
    EXPECT_EQ(databaseItemSize(100), QSizeF(291, 261));
    EXPECT_EQ(databaseItemSize(50), QSizeF(145.5, 130.5));
}

TEST(TileGeometry, iconLongerSideIsSixtyPercentCentredFivePointsBelowTheMiddle)
{
    const struct {
        QSizeF canvas, icon;
        QRectF bottomUp;
    } cases[] = {
        {{100, 120}, {200, 100}, {20, 40, 60, 30}},
        {{100, 120}, {50, 100}, {32, 19, 36, 72}},
        {{100, 100}, {10, 10}, {20, 15, 60, 60}},
    };
    // The icon's longer side takes 60% of the canvas along that same axis: 200 by 100 on 100 by
    // 120 becomes 60 by 30 at x 20, centred 55 from the bottom, so y is 40; 50 by 100 becomes 36
    // by 72 (60% of 120), at x 32 and y 55 minus 36 = 19.
    for (const auto& c : cases) {
        EXPECT_EQ(iconRect(c.canvas, c.icon), c.bottomUp);
        const QRectF down = iconRectTopDown(c.canvas, c.icon);
        // The top-down rectangle is the same one flipped: its top is the canvas height minus the
        // bottom-up bottom, for example 120 - 70 = 50 in the first case.
        EXPECT_DOUBLE_EQ(down.y(), c.canvas.height() - c.bottomUp.bottom());
    }
}

TEST(TileGeometry, selectionFrameFollowsThePicture)
{
    // The frame grows the picture by half a point on each side, 90 to 91 starting at x 29.5, but
    // never starts left of 0; with no picture it covers the whole size, one point down.
    EXPECT_EQ(selectionFrameRect({150, 130}, QRectF(30, 4, 90, 90)), QRectF(29.5, 4, 91, 91));
    EXPECT_EQ(selectionFrameRect({50, 130}, QRectF(0, 4, 90, 90)), QRectF(0, 4, 91, 91));
    EXPECT_EQ(selectionFrameRect({50, 60}, std::nullopt), QRectF(0, 1, 50, 60));
    EXPECT_EQ(selectionColor(), QColor(188, 188, 188));
}

TEST(TileGeometry, leftAndRightWrapAround)
{
    const struct {
        int count, selected;
        bool left;
        int expected;
    } cases[] = {
        {5, 4, false, 0}, {5, 0, true, 4},   {5, 2, true, 1},    {5, 2, false, 3},
        {5, -1, true, 4}, {5, -1, false, 0}, {0, -1, false, -1},
    };
    // Left from 0 goes to the last tile and right from the last goes to 0; with nothing selected
    // (-1), left picks the last tile and right the first, and an empty list gives -1.
    for (const auto& c : cases)
        EXPECT_EQ(leftRightSelection(c.count, c.selected, c.left), c.expected)
            << c.count << " " << c.selected << " " << c.left;
}

TEST(TileGeometry, upAndDownStayInTheColumnAndNeverWrap)
{
    // Three columns, seven tiles: the last row holds one tile.
    QList<QRectF> frames;
    // Tile i sits in column i % 3 and row i / 3, so tile 6 is alone, under tile 3.
    for (int i = 0; i < 7; ++i)
        frames.append(QRectF((i % 3) * 100, (i / 3) * 90, 100, 90));
    const struct {
        int selected;
        bool up;
        int expected;
    } cases[] = {
        {0, true, 0},                                               // top row keeps the selection
        {4, true, 1}, {1, false, 4}, {3, false, 6},  {5, false, 5}, // no tile below in that column
        {6, true, 3}, {-1, true, 6}, {-1, false, 0},
    };
    // Down from 5 keeps 5 because the last row holds only column 0; 3 down goes to 6 and 6 up to
    // 3; with nothing selected, up picks the last tile and down the first.
    for (const auto& c : cases)
        EXPECT_EQ(upDownSelection(frames, c.selected, c.up), c.expected)
            << c.selected << " " << c.up;
}

TEST(TileGeometry, dateLineIsEmptyForNeverEditedAndShowsTheEditTimeOtherwise)
{
    // -1 marks a database that was never edited.
    EXPECT_TRUE(dateLine(-1).isEmpty());
    const QLocale english(QLocale::English, QLocale::UnitedStates);
    const QDateTime when(QDate(2026, 3, 14), QTime(15, 9));
    // The locale decides the clock: 3:09 in the US English line, and a 24-hour 15:09 at the end of
    // the British one.
    const QString line = dateLine(when.toSecsSinceEpoch(), english);
    EXPECT_TRUE(line.contains("March 14, 2026")) << qPrintable(line);
    EXPECT_TRUE(line.contains("3:09")) << qPrintable(line);
    EXPECT_FALSE(line.contains("Saturday")) << qPrintable(line);
    const QString british =
        dateLine(when.toSecsSinceEpoch(), QLocale(QLocale::English, QLocale::UnitedKingdom));
    EXPECT_TRUE(british.endsWith("15:09")) << qPrintable(british);
}

TEST(TilePicture, backgroundCoversOnlyTheDocumentShapeAndTheIconSitsByTheRule)
{
    // A canvas whose left half is opaque.
    QImage canvas(100, 120, QImage::Format_ARGB32_Premultiplied);
    canvas.fill(Qt::transparent);
    {
        QPainter p(&canvas);
        // Only the left half is opaque and stands for the document shape; the background is drawn
        // only where the canvas is opaque.
        p.fillRect(0, 0, 50, 120, Qt::white);
    }
    QImage background(10, 10, QImage::Format_ARGB32_Premultiplied);
    background.fill(Qt::red);
    QImage icon(200, 100, QImage::Format_ARGB32_Premultiplied);
    icon.fill(Qt::blue);

    const QImage picture = composeTilePicture(canvas, background, QImage(), icon);
    EXPECT_EQ(picture.size(), canvas.size());
    EXPECT_EQ(QColor(picture.pixel(5, 5)), QColor(Qt::red));
    // Pixel 95 lies in the transparent half, so it stays empty.
    EXPECT_EQ(qAlpha(picture.pixel(95, 5)), 0); // outside the shape: nothing
    // The icon: 60 x 30 at (20, 40) from the bottom, so rows 50..79 from the top.
    EXPECT_EQ(QColor(picture.pixel(21, 51)), QColor(Qt::blue));
    EXPECT_EQ(QColor(picture.pixel(78, 78)), QColor(Qt::blue));
    // Row 48 is just above the icon's top row of 50, so the background shows there; (90, 82) is in
    // the transparent half, so nothing is drawn.
    EXPECT_EQ(QColor(picture.pixel(21, 48)), QColor(Qt::red));
    EXPECT_EQ(qAlpha(picture.pixel(90, 82)), 0);
}

TEST(TilePicture, backgroundByLookMode)
{
    QImage fallback(4, 4, QImage::Format_ARGB32);
    fallback.fill(Qt::gray);
    QImage picture(8, 8, QImage::Format_ARGB32);
    picture.fill(Qt::green);
    // Mode 2 uses the picture when there is one and the fallback otherwise; mode 1 is a 100 by 100
    // fill of the colour; 0 and an unknown mode such as 7 give the fallback.
    EXPECT_EQ(databaseBackground(2, Qt::red, picture, fallback), picture);
    EXPECT_EQ(databaseBackground(2, Qt::red, QImage(), fallback), fallback);
    const QImage colour = databaseBackground(1, Qt::red, picture, fallback);
    EXPECT_EQ(colour.size(), QSize(100, 100));
    EXPECT_EQ(QColor(colour.pixel(50, 50)), QColor(Qt::red));
    EXPECT_EQ(databaseBackground(0, Qt::red, picture, fallback), fallback);
    EXPECT_EQ(databaseBackground(7, Qt::red, picture, fallback), fallback);
}

TEST(TilePicture, databaseWithoutIconShowsTheDatabaseIcon)
{
    DBEntry plain;
    DBEntry withIcon;
    QImage icon(64, 64, QImage::Format_ARGB32_Premultiplied);
    icon.fill(QColor(255, 0, 255));
    withIcon.icon = icon;
    const QImage a = DBListModel::composePicture(plain);
    const QImage b = DBListModel::composePicture(withIcon);
    ASSERT_FALSE(a.isNull());
    // A database with no icon still gets a picture, and it differs from the one with an icon,
    // because the database artwork is drawn in its place.
    EXPECT_NE(a, b);
    EXPECT_FALSE(TileArtwork::named("databaseIcon").isNull());
    // The icon's centre sits 5 points below the middle, scaled by the device pixel ratio because
    // the image is measured in device pixels.
    const QPointF centre(a.width() / 2.0, a.height() / 2.0 + 5 * a.devicePixelRatio());
    EXPECT_EQ(QColor(b.pixel(centre.toPoint())), QColor(255, 0, 255));
}

TEST(TileLayout, pictureNameAndDateStackInsideTheTile)
{
    // The layout for the tile size that slider value 50 gives must keep the picture square, the
    // name below it and the date inside the tile.
    const TileLayout l = databaseTileLayout({145.5, 130.5}, 18, 14);
    EXPECT_DOUBLE_EQ(l.picture.width(), l.picture.height());
    EXPECT_LE(l.date.bottom(), 130.5);
    EXPECT_GE(l.name.top(), l.picture.bottom());
    EXPECT_TRUE(l.picture.contains(l.disclosure));
}

TEST(TileGeometry, aTemplateNameWrapsOntoTwoLinesBeforeItIsElided)
{
    QFont font;
    font.setPixelSize(13);
    const QFontMetricsF metrics(font);
    // The width is just over that of "Maintenance", so that word fits on one line but "Vehicle
    // Maintenance" does not.
    const qreal width = metrics.horizontalAdvance("Maintenance") + 4;

    // The last argument caps the result at two lines.
    const QStringList two = TileGeometry::wrappedName("Vehicle Maintenance", font, width, 2);
    EXPECT_EQ(two, (QStringList{"Vehicle", "Maintenance"}));
    EXPECT_EQ(TileGeometry::wrappedName("Notes", font, width, 2), QStringList{"Notes"});

    // Three lines' worth: the second line ends elided, and nothing is wider than the tile.
    const QStringList cut =
        TileGeometry::wrappedName("Vehicle Maintenance Maintenance Log", font, width, 2);
    ASSERT_EQ(cut.size(), 2);
    EXPECT_EQ(cut.first(), "Vehicle");
    EXPECT_TRUE(cut.last().endsWith(QChar(0x2026)));
    for (const QString& line : cut)
        EXPECT_LE(metrics.horizontalAdvance(line), width);

    // One word longer than a line breaks inside it.
    const QStringList word = TileGeometry::wrappedName(QString(20, 'W'), font, width, 2);
    ASSERT_EQ(word.size(), 2);
    // The first line holds as many W as fit; it is never an empty line before the break.
    EXPECT_FALSE(word.first().isEmpty());
}
