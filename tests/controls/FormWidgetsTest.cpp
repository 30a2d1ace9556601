/*
 * Tests the form cells' geometry, colours and painting through their static helpers, and a few
 * behaviours through shown widgets. Painting tests draw into an empty transparent image and probe
 * single pixels or count coloured ones, so anything painted shows in its alpha or colour channels.
 * `redEdges` gives edges, text and shadow distinct pure colours, so a pixel's channels tell which
 * part drew it.
 */
#include "CustomCheckButton.h"
#include "CustomComboBox.h"
#include "CustomRectButton.h"
#include "TestSupport.h"

#include <QImage>
#include <QPainter>
#include <QTest>

#include <gtest/gtest.h>

#include <functional>

namespace {

// Draws into a transparent picture so that any painted pixel shows in its alpha.
QImage drawn(const QSize& size, const std::function<void(QPainter&)>& draw)
{
    // Starts fully transparent, so alpha > 0 marks any pixel the helper touched.
    QImage image(size, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    draw(painter);
    return image;
}

// Red edges, blue text and green shadow, one channel each, with edges shown.
FormWidgetLook redEdges()
{
    FormWidgetLook look;
    look.rectColor = Qt::red;
    look.textColor = Qt::blue;
    look.shadowColor = Qt::green;
    look.showsEdges = true;
    return look;
}

int countPixels(const QImage& image, const std::function<bool(QColor)>& matches)
{
    // Visits every pixel; the tests only use it on small images.
    int n = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            n += matches(image.pixelColor(x, y)) ? 1 : 0;
    return n;
}

} // namespace

TEST(PopUpCell, geometryFollowsTheFrame)
{
    const QRectF frame(10, 20, 100, 30);
    // The edge is inset 2 left and right and 1 top and bottom: (10+2, 20+1, 100−4, 30−2).
    EXPECT_EQ(CustomComboBox::edgeRect(frame), QRectF(12, 21, 96, 26));
    const auto arrows = CustomComboBox::arrowTriangles(frame);
    // Both arrows are centred at x 101, 9 left of the frame's right edge 110. `arrows[0]` points
    // down below the middle (y 37→43) and `arrows[1]` points up above it (33→27).
    EXPECT_EQ(arrows[0], QPolygonF({QPointF(98, 37), QPointF(104, 37), QPointF(101, 43)}));
    EXPECT_EQ(arrows[1], QPolygonF({QPointF(98, 33), QPointF(104, 33), QPointF(101, 27)}));
    EXPECT_EQ(CustomComboBox::titleOrigin(frame, 16), QPointF(13, 24));
}

TEST(PopUpCell, printLookDrawsTheEdgeWithoutArrows)
{
    const QRectF frame(0, 0, 100, 30);
    // (91, 20) is inside the lower arrow, which for a frame at y 0 spans y 17 to 23 and x 88 to
    // 94; (2, 15) is on the edge's left side.
    const QPoint arrowInside(100 - 9, 15 + 5);
    const QPoint leftEdge(2, 15);
    for (const bool hide : {false, true}) {
        const QImage image = drawn(QSize(100, 30), [&](QPainter& p) {
            CustomComboBox::drawBezel(p, frame, redEdges(), hide);
        });
        EXPECT_GT(image.pixelColor(leftEdge).alpha(), 0) << "hidesArrows " << hide;
        // The edge is drawn either way; the arrow only when arrows are not hidden.
        EXPECT_EQ(image.pixelColor(arrowInside).alpha() > 0, !hide) << "hidesArrows " << hide;
    }
}

TEST(PopUpCell, edgeAndArrowsUseTheRectColourAtHalfAlpha)
{
    const QImage image = drawn(QSize(100, 30), [](QPainter& p) {
        CustomComboBox::drawBezel(p, QRectF(0, 0, 100, 30), redEdges(), false);
    });
    // (91, 19) lies inside the lower arrow. `pixelColor` returns unpremultiplied colour, so the
    // red channel reads full 255 at half alpha.
    const QColor arrow = image.pixelColor(100 - 9, 15 + 4);
    EXPECT_NEAR(arrow.alphaF(), 0.5, 0.02);
    EXPECT_EQ(arrow.toRgb().red(), 255);
    EXPECT_EQ(arrow.toRgb().green(), 0);
}

TEST(PopUpCell, titleShadowOnlyWithTextShadow)
{
    const auto greenPixels = [](bool shadow) {
        FormWidgetLook look = redEdges();
        look.textShadow = shadow;
        const QImage image = drawn(QSize(120, 30), [&](QPainter& p) {
            CustomComboBox::drawTitle(p, QRectF(0, 0, 120, 30), QStringLiteral("MMMM"), QFont(),
                                      look);
        });
        // Counts green shadow pixels; `blue < 50` keeps the blue title text out of the count.
        return countPixels(image, [](QColor c) { return c.green() > 100 && c.blue() < 50; });
    };
    EXPECT_EQ(greenPixels(false), 0);
    EXPECT_GT(greenPixels(true), 0);
}

TEST(PopUpCell, settersStoreTheLook)
{
    CustomComboBox cell;
    cell.setShowsEdges(true);
    cell.setRectColor(Qt::red);
    cell.setTextColor(Qt::blue);
    cell.setTextShadowColor(Qt::green);
    cell.setTextShadow(true);
    // `hidesArrows` is the setter here; `arrowsHidden` reads the value back.
    cell.hidesArrows(true);
    EXPECT_TRUE(cell.look().showsEdges);
    EXPECT_EQ(cell.look().rectColor, QColor(Qt::red));
    EXPECT_EQ(cell.look().textColor, QColor(Qt::blue));
    EXPECT_EQ(cell.look().shadowColor, QColor(Qt::green));
    EXPECT_TRUE(cell.look().textShadow);
    EXPECT_TRUE(cell.arrowsHidden());
}

TEST(CheckCell, geometryFollowsTheFrame)
{
    const QRectF frame(0, 0, 20, 20);
    // In a 20×20 frame the box starts at (2, 2) and is 13 wide and 17 high.
    EXPECT_EQ(CustomCheckButton::boxRect(frame), QRectF(2, 2, 13, 17));
    EXPECT_EQ(CustomCheckButton::checkMark(frame),
              QPolygonF({QPointF(5, 10), QPointF(9.5, 15), QPointF(18, 0)}));
    EXPECT_EQ(CustomCheckButton::checkMarkShadowOffset(), QPointF(1, 1));
}

TEST(CheckCell, offStateDrawsOnlyItsBox)
{
    const QRectF frame(0, 0, 20, 20);
    const QPoint onTheMark(7, 12); // halfway along the mark's first stroke
    for (const bool on : {false, true}) {
        const QImage image = drawn(QSize(20, 20), [&](QPainter& p) {
            CustomCheckButton::drawCell(p, frame, redEdges(), on);
        });
        // (2, 10) is on the box's left edge, drawn whether or not the box is checked.
        EXPECT_GT(image.pixelColor(2, 10).alpha(), 0) << "on " << on;
        // The blue channel marks the mark being drawn; it must appear only when on.
        EXPECT_EQ(image.pixelColor(onTheMark).blue() > 100, on) << "on " << on;
    }
}

TEST(CheckCell, clickAnywhereTogglesTheBox)
{
    CustomCheckButton box;
    box.resize(20, 20);
    box.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&box, testsupport::scaled(5000)));
    // (17, 17) and (1, 1) both lie outside the 13×17 box, yet each click toggles.
    QTest::mouseClick(&box, Qt::LeftButton, {}, QPoint(17, 17));
    EXPECT_TRUE(box.isChecked());
    QTest::mouseClick(&box, Qt::LeftButton, {}, QPoint(1, 1));
    EXPECT_FALSE(box.isChecked());
}

TEST(RectButtonCell, colorsDarkenWhileHeld)
{
    const FormWidgetLook look = redEdges();
    // Inset 2 on every side.
    EXPECT_EQ(CustomRectButton::innerRect(QRectF(0, 0, 60, 20)), QRectF(2, 2, 56, 16));
    const QColor idleEdge = CustomRectButton::edgeColor(look, false);
    EXPECT_EQ(idleEdge.rgb(), QColor(Qt::red).rgb());
    // At rest the edge is the look's rect colour at half alpha.
    EXPECT_NEAR(idleEdge.alphaF(), 0.5, 1e-3);
    const QColor heldEdge = CustomRectButton::edgeColor(look, true);
    EXPECT_EQ(heldEdge.rgb(), QColor(Qt::black).rgb());
    // Held, the edge turns black at 0.7 alpha and the title black at 0.5, whatever the look's
    // colours.
    EXPECT_NEAR(heldEdge.alphaF(), 0.7, 1e-3);
    EXPECT_EQ(CustomRectButton::titleColor(look, false), QColor(Qt::blue));
    const QColor heldTitle = CustomRectButton::titleColor(look, true);
    EXPECT_EQ(heldTitle.rgb(), QColor(Qt::black).rgb());
    EXPECT_NEAR(heldTitle.alphaF(), 0.5, 1e-3);
}

TEST(RectButtonCell, edgeOnlyWithShowsEdges)
{
    for (const bool edges : {false, true}) {
        FormWidgetLook look = redEdges();
        look.showsEdges = edges;
        const QImage image = drawn(QSize(60, 20), [&](QPainter& p) {
            CustomRectButton::drawCell(p, QRectF(0, 0, 60, 20), QString(), QFont(), look, false);
        });
        // (2, 10) is on the inner rectangle's left edge, so it is painted only when edges are
        // shown.
        EXPECT_EQ(image.pixelColor(2, 10).alpha() > 0, edges) << "showsEdges " << edges;
    }
}

TEST(RectButtonCell, clickIsReported)
{
    CustomRectButton button(QStringLiteral("Now"));
    button.resize(60, 20);
    button.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&button, testsupport::scaled(5000)));
    int clicks = 0;
    // Connecting to `QPushButton::clicked` works because CustomRectButton is a QPushButton.
    QObject::connect(&button, &QPushButton::clicked, [&] { ++clicks; });
    QTest::mouseClick(&button, Qt::LeftButton);
    EXPECT_EQ(clicks, 1);
}
