/*
 * Draws the program's pictures with QPainter in a 100-unit square box and scales them to the pixel
 * size asked for. Two static tables keyed by name hold the drawing code. badges pairs each
 * standard icon name with a colour and a pictogram function, and fieldGlyphs pairs each field-type
 * name with a function that draws a grey glyph. Artwork::named looks a name up in the badge table
 * first, then in the glyph table, and paints the match onto a transparent image; programIcon
 * paints a badge with the card-stack pictogram. A badge is drawn in two passes, the coloured
 * background first and the pictogram on top of it.
 */
#include "Artwork.h"

#include <QHash>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QPolygonF>

#include <functional>

namespace {

// Every picture is drawn in a box of 100 × 100 units and scaled to the size asked for.
constexpr double kBox = 100.0;

// Main ink of the pictograms; withAlpha derives its translucent shades, such as 0.85 for the
// second plane of a shape.
const QColor kWhite(255, 255, 255);

// Lets shapes be written inline as polygon({{x, y}, …}); the points keep their order, and
// drawPolygon joins the last point back to the first.
QPolygonF polygon(std::initializer_list<QPointF> points)
{
    return QPolygonF(QList<QPointF>(points));
}

// No pen is set, so the filled edge lies exactly radius units from center with no stroke around
// it. The painter keeps this pen and brush for whatever is drawn next.
void fillCircle(QPainter& p, QPointF center, double radius, const QColor& color)
{
    p.setPen(Qt::NoPen);
    p.setBrush(color);
    p.drawEllipse(center, radius, radius);
}

// A radius of zero or less gives square corners, and a positive radius rounds both axes by the
// same amount. Callers that stroke afterwards must set their own pen, because this leaves
// Qt::NoPen.
void fillRect(QPainter& p, const QRectF& rect, const QColor& color, double radius = 0)
{
    p.setPen(Qt::NoPen);
    p.setBrush(color);
    if (radius > 0)
        p.drawRoundedRect(rect, radius, radius);
    else
        p.drawRect(rect);
}

// A device screen: a vertical gradient between two darker shades of the icon's colour.
void fillScreen(QPainter& p, const QRectF& rect, const QColor& color, int topDarker,
                int bottomDarker)
{
    // The gradient runs along y only, from the rectangle's top to its bottom. With darker(140) and
    // darker(180), as computer passes, the screen is darker at the bottom than at the top.
    QLinearGradient screen(0, rect.top(), 0, rect.bottom());
    screen.setColorAt(0, color.darker(topDarker));
    screen.setColorAt(1, color.darker(bottomDarker));
    p.setPen(Qt::NoPen);
    p.setBrush(screen);
    p.drawRect(rect);
}

void fillPolygon(QPainter& p, const QPolygonF& shape, const QColor& color)
{
    p.setPen(Qt::NoPen);
    p.setBrush(color);
    p.drawPolygon(shape);
}

// Works on its own copy of the colour, so the caller's colour is unchanged. alpha runs from 0 to
// 1; 0.7 gives a copy that is 70 % opaque.
QColor withAlpha(QColor color, double alpha)
{
    color.setAlphaF(float(alpha));
    return color;
}

// --- Standard icons: a white pictogram on a rounded badge of the icon's colour -------------

struct Badge {
    // Base colour of the badge; the pictogram function also receives it to tint its details.
    QColor color;
    // Draws into the same 100-unit box after drawBadge, with the painter already scaled; most
    // pictograms draw mainly in white over the badge.
    std::function<void(QPainter&, const QColor&)> pictogram;
};

void drawBadge(QPainter& p, const QColor& color)
{
    // An inset of 6 units on each side leaves room for the outline and for the shadow. The square
    // spans 6 to 94, and its shadow copy reaches 96.
    const QRectF shape(6, 6, 88, 88);
    // The shadow is drawn before the badge, so the badge hides all of it except the 2-unit strip
    // below.
    fillRect(p, shape.translated(0, 2), QColor(0, 0, 0, 50), 20);
    // The gradient spans exactly the badge's height, from y 6 to y 94, so its lightest and darkest
    // shades fall on the badge's top and bottom edges.
    QLinearGradient gradient(0, 6, 0, 94);
    gradient.setColorAt(0, color.lighter(125));
    gradient.setColorAt(1, color.darker(110));
    // The 1.2-unit outline is centred on the edge, so half of it lies outside the 88-unit square.
    p.setPen(QPen(color.darker(135), 1.2));
    p.setBrush(gradient);
    p.drawRoundedRect(shape, 20, 20);
}

void padlock(QPainter& p, const QColor& c)
{
    QPainterPath shackle;
    shackle.moveTo(35, 50);
    shackle.lineTo(35, 38);
    // Starts at the left (180°) and sweeps −180° through the top of the 30-unit circle to the
    // right leg at x 65.
    shackle.arcTo(QRectF(35, 23, 30, 30), 180, -180);
    shackle.lineTo(65, 50);
    // FlatCap keeps the leg ends square; the lock body drawn next covers them from y 46 to y 50.
    p.setPen(QPen(kWhite, 8, Qt::SolidLine, Qt::FlatCap));
    p.setBrush(Qt::NoBrush);
    p.drawPath(shackle);
    fillRect(p, QRectF(25, 46, 50, 36), kWhite, 6);
    // The keyhole, a circle and a slot in a darker shade of the badge colour, is drawn after the
    // white body so it shows on top.
    fillCircle(p, QPointF(50, 59), 5.5, c.darker(120));
    fillRect(p, QRectF(47.5, 60, 5, 12), c.darker(120), 1.5);
}

void books(QPainter& p, const QColor& c)
{
    // The three spines differ in height, but each ends at y 80 (28 + 52, 20 + 60, 32 + 48), where
    // the shelf line is drawn.
    const QList<QRectF> spines{{20, 28, 15, 52}, {37, 20, 17, 60}, {56, 32, 13, 48}};
    for (const QRectF& spine : spines) {
        fillRect(p, spine, kWhite, 2);
        // The bands sit 8 units below the top and 12 above the bottom of each spine, inset 3 units
        // on either side.
        fillRect(p, QRectF(spine.left() + 3, spine.top() + 8, spine.width() - 6, 4),
                 withAlpha(c, 0.7));
        fillRect(p, QRectF(spine.left() + 3, spine.bottom() - 12, spine.width() - 6, 4),
                 withAlpha(c, 0.7));
    }
    p.save();
    // Pivots on the shelf at (72, 80). The leaning book spans y −44 to 0, so its lower left corner
    // stays at the pivot while rotate(−18) tips it. save and restore keep the rotation from
    // reaching the shelf.
    p.translate(72, 80);
    p.rotate(-18);
    fillRect(p, QRectF(0, -44, 12, 44), withAlpha(kWhite, 0.85), 2);
    p.restore();
    fillRect(p, QRectF(16, 80, 68, 4), kWhite, 1);
}

// Every ring scales with radius: a groove at 72 %, a translucent hub at 34 % and a dark centre at
// 14 %. Callers choose only the place and the size, 33 for compactDisc and 25 for dvdCase.
void disc(QPainter& p, const QColor& c, QPointF center, double radius)
{
    fillCircle(p, center, radius, kWhite);
    p.setPen(QPen(withAlpha(c, 0.25), 2));
    p.setBrush(Qt::NoBrush);
    p.drawEllipse(center, radius * 0.72, radius * 0.72);
    fillCircle(p, center, radius * 0.34, withAlpha(c, 0.45));
    fillCircle(p, center, radius * 0.14, c.darker(115));
}

void compactDisc(QPainter& p, const QColor& c)
{
    disc(p, c, QPointF(50, 50), 33);
    p.setPen(QPen(withAlpha(c, 0.35), 3, Qt::SolidLine, Qt::RoundCap));
    p.setBrush(Qt::NoBrush);
    // Qt arc angles are in sixteenths of a degree, so this draws a highlight from 100° to 150°, in
    // the upper left of the disc.
    p.drawArc(QRectF(25, 25, 50, 50), 100 * 16, 50 * 16);
}

void graduationCap(QPainter& p, const QColor& c)
{
    QPainterPath base;
    base.moveTo(29, 44);
    base.lineTo(71, 44);
    base.lineTo(71, 62);
    base.quadTo(50, 74, 29, 62);
    base.closeSubpath();
    p.setPen(Qt::NoPen);
    p.setBrush(withAlpha(kWhite, 0.85));
    // The crown is drawn before the diamond board so the board covers the crown's top edge at y
    // 44.
    p.drawPath(base);
    fillPolygon(p, polygon({{50, 22}, {90, 38}, {50, 54}, {10, 38}}), kWhite);
    p.setPen(QPen(kWhite, 3, Qt::SolidLine, Qt::RoundCap));
    // The tassel string hangs from (80, 42) to y 62, and the ball at y 65 covers its end.
    p.drawLine(QPointF(80, 42), QPointF(80, 62));
    fillCircle(p, QPointF(80, 65), 4, kWhite);
    fillCircle(p, QPointF(50, 38), 3, withAlpha(c, 0.6));
}

void computer(QPainter& p, const QColor& c)
{
    fillRect(p, QRectF(14, 20, 72, 48), kWhite, 5);
    // The screen is inset 5 units inside the white frame on every side: 14 + 5 = 19, and 72 − 10 =
    // 62.
    fillScreen(p, QRectF(19, 25, 62, 38), c, 140, 180);
    fillPolygon(p, polygon({{44, 68}, {56, 68}, {60, 79}, {40, 79}}), kWhite);
    fillRect(p, QRectF(30, 78, 40, 5), kWhite, 2.5);
}

// Draws a head of radius 15 × scale. The shoulders are a closed cubic dome that starts 20 × scale
// below the head's centre, is 26 × scale deep and 56 × scale wide. At scale 1 with the head at
// (50, 36), the dome spans y 56 to 82 and x 22 to 78.
void person(QPainter& p, QPointF head, double scale, const QColor& color)
{
    fillCircle(p, head, 15 * scale, color);
    QPainterPath shoulders;
    const double top = head.y() + 20 * scale;
    const double half = 28 * scale;
    shoulders.moveTo(head.x() - half, top + 26 * scale);
    shoulders.cubicTo(head.x() - half, top - 2 * scale, head.x() + half, top - 2 * scale,
                      head.x() + half, top + 26 * scale);
    shoulders.closeSubpath();
    p.setPen(Qt::NoPen);
    p.setBrush(color);
    p.drawPath(shoulders);
}

void contact(QPainter& p, const QColor&)
{
    p.save();
    // Limits drawing to the badge's area down to y 88; restore removes the clip again before
    // anything else is drawn.
    p.setClipRect(QRectF(6, 6, 88, 82));
    person(p, QPointF(50, 36), 1.0, kWhite);
    p.restore();
}

void customers(QPainter& p, const QColor&)
{
    p.save();
    p.setClipRect(QRectF(6, 6, 88, 82));
    // The smaller, fainter figure is drawn first so the larger front figure overlaps it.
    person(p, QPointF(63, 34), 0.75, withAlpha(kWhite, 0.7));
    person(p, QPointF(40, 42), 0.9, kWhite);
    p.restore();
}

void dvdCase(QPainter& p, const QColor& c)
{
    fillRect(p, QRectF(18, 16, 42, 68), withAlpha(kWhite, 0.9), 4);
    fillRect(p, QRectF(22, 16, 3, 68), withAlpha(c, 0.4));
    p.setPen(QPen(c.darker(110), 3));
    p.setBrush(Qt::NoBrush);
    // The 3-unit pen is centred on radius 26, and the 25-radius disc drawn next covers its inner
    // part, leaving a darker rim outside the disc.
    p.drawEllipse(QPointF(62, 56), 26, 26);
    disc(p, c, QPointF(62, 56), 25);
}

void calendar(QPainter& p, const QColor& c)
{
    fillRect(p, QRectF(17, 24, 66, 58), kWhite, 6);
    // The header's rounded bottom corners are squared off by the strip from y 34 to 40 drawn next.
    fillRect(p, QRectF(17, 24, 66, 16), c.darker(125), 6);
    fillRect(p, QRectF(17, 34, 66, 6), c.darker(125));
    fillRect(p, QRectF(31, 16, 7, 15), kWhite, 3);
    fillRect(p, QRectF(62, 16, 7, 15), kWhite, 3);
    for (int row = 0; row < 3; ++row) {
        for (int column = 0; column < 4; ++column) {
            // The grid is four columns 13 units apart and three rows 11 units apart. Only the cell
            // in row 1, column 2, at (51, 57), gets the darker "marked" shade.
            const QRectF day(25 + column * 13, 46 + row * 11, 9, 7);
            const bool marked = row == 1 && column == 2;
            fillRect(p, day, marked ? c.darker(110) : withAlpha(c, 0.45), 1.5);
        }
    }
}

void dumbbell(QPainter& p, const QColor&)
{
    p.save();
    // Translating to the centre before rotating turns the dumbbell about its middle. Because the
    // shapes are then given around the origin, the left side mirrors the right.
    p.translate(50, 50);
    p.rotate(-30);
    fillRect(p, QRectF(-22, -4, 44, 8), kWhite, 2);
    for (double side : {-1.0, 1.0}) {
        // side −1 puts the outer plate at x −36..−26 and the inner one at −26..−18; side +1 gives
        // 18..26 and 26..36.
        fillRect(p, QRectF(side < 0 ? -36 : 26, -18, 10, 36), kWhite, 3);
        fillRect(p, QRectF(side < 0 ? -26 : 18, -13, 8, 26), withAlpha(kWhite, 0.85), 2);
    }
    p.restore();
}

void money(QPainter& p, const QColor& c)
{
    fillRect(p, QRectF(12, 26, 62, 38), kWhite, 4);
    p.setPen(QPen(withAlpha(c, 0.6), 2));
    p.setBrush(Qt::NoBrush);
    p.drawRoundedRect(QRectF(17, 31, 52, 28), 3, 3);
    fillCircle(p, QPointF(43, 45), 8, withAlpha(c, 0.55));
    for (int i = 0; i < 3; ++i) {
        // The coins are drawn bottom to top (y 74, 67, 60), so each one covers the upper edge of
        // the coin below it.
        const QPointF center(68, 74 - i * 7);
        p.setPen(QPen(c.darker(115), 1.5));
        p.setBrush(kWhite);
        p.drawEllipse(center, 18, 7);
    }
    // This sits on the centre of the top coin, drawn last at y 60.
    fillCircle(p, QPointF(68, 60), 3, withAlpha(c, 0.6));
}

void cardboardBox(QPainter& p, const QColor& c)
{
    // The left face, the right face and the top face are drawn in that order, each in its own
    // white shade; they meet at (50, 53).
    fillPolygon(p, polygon({{18, 40}, {50, 53}, {50, 86}, {18, 73}}), withAlpha(kWhite, 0.8));
    fillPolygon(p, polygon({{50, 53}, {82, 40}, {82, 73}, {50, 86}}), withAlpha(kWhite, 0.65));
    fillPolygon(p, polygon({{18, 40}, {50, 27}, {82, 40}, {50, 53}}), kWhite);
    p.setPen(QPen(withAlpha(c, 0.7), 4));
    // The tape joins the midpoints of two opposite top edges: (18, 40)–(50, 27) gives (34, 33.5),
    // and (82, 40)–(50, 53) gives (66, 46.5).
    p.drawLine(QPointF(34, 33.5), QPointF(66, 46.5));
}

void memberCard(QPainter& p, const QColor& c)
{
    fillRect(p, QRectF(12, 26, 76, 52), kWhite, 6);
    fillRect(p, QRectF(44, 30, 12, 3), withAlpha(c, 0.8), 1.5);
    fillRect(p, QRectF(20, 39, 24, 30), withAlpha(c, 0.3), 3);
    p.save();
    // The clip crops the figure to the photo box. At scale 0.42 the shoulders would reach y 69.3,
    // just below the box's bottom edge at 69.
    p.setClipRect(QRectF(20, 39, 24, 30));
    person(p, QPointF(32, 50), 0.42, withAlpha(c, 0.85));
    p.restore();
    for (int i = 0; i < 3; ++i)
        fillRect(p, QRectF(50, 42 + i * 10, i == 1 ? 22 : 30, 4), withAlpha(c, 0.55), 2);
}

void mobilePhone(QPainter& p, const QColor& c)
{
    fillRect(p, QRectF(31, 11, 38, 78), kWhite, 8);
    fillScreen(p, QRectF(35, 21, 30, 54), c, 130, 170);
    fillRect(p, QRectF(44, 15, 12, 2.5), withAlpha(c, 0.7), 1.2);
    fillCircle(p, QPointF(50, 82), 3.2, withAlpha(c, 0.7));
}

void clapperboard(QPainter& p, const QColor& c)
{
    fillRect(p, QRectF(16, 44, 68, 40), kWhite, 3);
    for (int i = 0; i < 3; ++i)
        fillRect(p, QRectF(24, 54 + i * 9, i == 2 ? 30 : 50, 3.5), withAlpha(c, 0.5), 1.5);
    p.save();
    // Pivots at (16, 42), just above the body's top edge at y 44, so the stick tilts up from its
    // left end.
    p.translate(16, 42);
    p.rotate(-14);
    fillRect(p, QRectF(0, -12, 68, 12), kWhite, 2);
    // Clipping to the stick cuts the slanted stripes at its edges. x takes the values 6, 22, 38
    // and 54, because 70 fails x < 70.
    p.setClipRect(QRectF(0, -12, 68, 12));
    for (double x = 6; x < 70; x += 16)
        fillPolygon(p, polygon({{x, -12}, {x + 8, -12}, {x + 2, 0}, {x - 6, 0}}), c.darker(115));
    p.restore();
}

void notepad(QPainter& p, const QColor& c)
{
    QPainterPath page;
    page.moveTo(24, 14);
    page.lineTo(64, 14);
    page.lineTo(76, 26);
    page.lineTo(76, 86);
    page.lineTo(24, 86);
    page.closeSubpath();
    p.setPen(Qt::NoPen);
    p.setBrush(kWhite);
    p.drawPath(page);
    // Shades the folded corner cut off by the page outline between (64, 14) and (76, 26).
    fillPolygon(p, polygon({{64, 14}, {76, 26}, {64, 26}}), withAlpha(c, 0.45));
    for (int i = 0; i < 5; ++i)
        fillRect(p, QRectF(31, 34 + i * 10, i == 4 ? 22 : 38, 3), withAlpha(c, 0.55), 1.5);
}

void paw(QPainter& p, const QColor&)
{
    QPainterPath pad;
    pad.moveTo(50, 50);
    pad.cubicTo(64, 50, 72, 66, 70, 74);
    pad.cubicTo(68, 82, 58, 80, 50, 78);
    pad.cubicTo(42, 80, 32, 82, 30, 74);
    pad.cubicTo(28, 66, 36, 50, 50, 50);
    p.setPen(Qt::NoPen);
    p.setBrush(kWhite);
    p.drawPath(pad);
    const QList<QPointF> toes{{27, 46}, {41, 31}, {59, 31}, {73, 46}};
    // Uses the pad's white brush and its NoPen, which are still set on the painter.
    for (const QPointF& toe : toes)
        p.drawEllipse(toe, 7.5, 9.5);
}

void clipboard(QPainter& p, const QColor& c)
{
    fillRect(p, QRectF(22, 18, 56, 70), kWhite, 5);
    fillRect(p, QRectF(36, 11, 28, 13), c.darker(130), 4);
    // A white slot inside the darker clip at the top of the board.
    fillRect(p, QRectF(45, 13, 10, 4), kWhite, 2);
    fillRect(p, QRectF(30, 36, 24, 7), withAlpha(c, 0.85), 2);
    fillRect(p, QRectF(40, 50, 28, 7), withAlpha(c, 0.6), 2);
    fillRect(p, QRectF(34, 64, 34, 7), withAlpha(c, 0.4), 2);
}

void chefHat(QPainter& p, const QColor& c)
{
    p.setPen(Qt::NoPen);
    p.setBrush(kWhite);
    p.drawEllipse(QPointF(33, 40), 14, 14);
    p.drawEllipse(QPointF(50, 31), 17, 17);
    p.drawEllipse(QPointF(67, 40), 14, 14);
    // The three circles and this rectangle share one colour and have no pen, so they merge into a
    // single puffed shape. The band below starts 2 units lower, leaving a gap between them.
    p.drawRect(QRectF(30, 40, 40, 24));
    fillRect(p, QRectF(30, 66, 40, 14), kWhite, 2);
    fillRect(p, QRectF(34, 50, 3, 12), withAlpha(c, 0.35), 1.5);
    fillRect(p, QRectF(48.5, 48, 3, 14), withAlpha(c, 0.35), 1.5);
    fillRect(p, QRectF(63, 50, 3, 12), withAlpha(c, 0.35), 1.5);
}

void vinyl(QPainter& p, const QColor&)
{
    const QPointF center(50, 50);
    fillCircle(p, center, 35, QColor(28, 28, 30));
    p.setBrush(Qt::NoBrush);
    // Draws grooves at radii 30, 26, 22 and 18; the label of radius 12 covers the space inside
    // them.
    for (double r = 30; r > 16; r -= 4) {
        p.setPen(QPen(QColor(70, 70, 75), 1));
        p.drawEllipse(center, r, r);
    }
    p.setPen(QPen(QColor(255, 255, 255, 90), 2.5, Qt::SolidLine, Qt::RoundCap));
    p.drawArc(QRectF(22, 22, 56, 56), 110 * 16, 40 * 16);
    fillCircle(p, center, 12, QColor(214, 69, 65));
    fillCircle(p, center, 2.5, kWhite);
}

void checklist(QPainter& p, const QColor&)
{
    for (int row = 0; row < 3; ++row) {
        // Rows sit 21 units apart, at y 22, 43 and 64. Only the first two rows get a tick, and the
        // middle row's text bar is shorter.
        const double y = 22 + row * 21;
        p.setPen(QPen(kWhite, 3.5));
        p.setBrush(Qt::NoBrush);
        p.drawRoundedRect(QRectF(18, y, 15, 15), 3, 3);
        if (row < 2) {
            QPainterPath tick;
            tick.moveTo(21, y + 7);
            tick.lineTo(26, y + 12);
            // The tick ends at x 36 and 2 units above the box, so it overshoots the box's right
            // edge at 33.
            tick.lineTo(36, y - 2);
            p.setPen(QPen(kWhite, 4.5, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
            p.drawPath(tick);
        }
        fillRect(p, QRectF(42, y + 5, row == 1 ? 30 : 40, 5), kWhite, 2.5);
    }
}

void car(QPainter& p, const QColor& c)
{
    QPainterPath body;
    body.moveTo(10, 66);
    body.lineTo(10, 55);
    body.quadTo(12, 48, 22, 47);
    body.lineTo(31, 46);
    body.lineTo(41, 34);
    body.quadTo(43, 32, 48, 32);
    body.lineTo(67, 32);
    body.quadTo(71, 32, 74, 36);
    body.lineTo(81, 46);
    body.quadTo(90, 48, 90, 56);
    body.lineTo(90, 66);
    body.closeSubpath();
    p.setPen(Qt::NoPen);
    p.setBrush(kWhite);
    p.drawPath(body);
    fillPolygon(p, polygon({{36, 46}, {44, 37}, {56, 37}, {56, 46}}), withAlpha(c, 0.75));
    fillPolygon(p, polygon({{60, 46}, {60, 37}, {68, 37}, {75, 46}}), withAlpha(c, 0.75));
    // The wheel centres lie on the body's bottom edge at y 66, so each wheel's upper half covers
    // the body. Each wheel is three circles: a darker tyre, a dark rim and a white hub.
    for (double x : {30.0, 70.0}) {
        fillCircle(p, QPointF(x, 66), 11, c.darker(160));
        fillCircle(p, QPointF(x, 66), 8.5, QColor(40, 40, 44));
        fillCircle(p, QPointF(x, 66), 3.5, kWhite);
    }
}

// Three index cards, the front one with two field rows; stands for the program itself.
void cardStack(QPainter& p, const QColor& c)
{
    // The back cards are drawn first and the front card last. The white tab at (22, 33) shows
    // above the front card, from y 33 to 38.
    fillRect(p, QRectF(26, 17, 54, 34), withAlpha(kWhite, 0.45), 4);
    fillRect(p, QRectF(21, 27, 60, 38), withAlpha(kWhite, 0.7), 4);
    fillRect(p, QRectF(22, 33, 22, 10), kWhite, 3);
    fillRect(p, QRectF(16, 38, 68, 46), kWhite, 5);
    for (int row = 0; row < 2; ++row) {
        const double y = 51 + row * 14;
        fillRect(p, QRectF(24, y, 14, 6), c, 3);
        fillRect(p, QRectF(42, y, row == 0 ? 34 : 24, 6), withAlpha(c, 0.4), 3);
    }
}

const QColor kProgramColor(41, 98, 190);

const QHash<QString, Badge>& badges()
{
    // Built once, on the first call. Lookups match the key exactly, case included. The keys must
    // agree with standardIconNames, which gives the picker's order.
    static const QHash<QString, Badge> table{
        {"iconPasswords", {QColor(84, 104, 132), padlock}},
        {"iconBooks", {QColor(176, 84, 52), books}},
        {"iconCDCollection", {QColor(104, 92, 200), compactDisc}},
        {"iconClasses", {QColor(46, 94, 140), graduationCap}},
        {"iconComputers", {QColor(52, 142, 190), computer}},
        {"iconContacts", {QColor(47, 128, 237), contact}},
        {"iconCustomers", {QColor(39, 164, 96), customers}},
        {"iconDVDCollection", {QColor(142, 68, 173), dvdCase}},
        {"iconEvents", {QColor(226, 76, 60), calendar}},
        {"iconExerciselog", {QColor(238, 140, 24), dumbbell}},
        {"iconExpenses", {QColor(22, 160, 133), money}},
        {"iconInventory", {QColor(166, 110, 64), cardboardBox}},
        {"iconMembershiplist", {QColor(211, 84, 0), memberCard}},
        {"iconMobilephones", {QColor(64, 84, 104), mobilePhone}},
        {"iconMoviecatalog", {QColor(192, 57, 43), clapperboard}},
        {"iconNotes", {QColor(222, 168, 20), notepad}},
        {"iconPetCare", {QColor(140, 98, 64), paw}},
        {"iconProjects", {QColor(26, 170, 150), clipboard}},
        {"iconRecipes", {QColor(230, 126, 34), chefHat}},
        {"iconRecords", {QColor(94, 120, 160), vinyl}},
        {"iconTodo", {QColor(46, 184, 104), checklist}},
        {"iconVehicle", {QColor(74, 111, 165), car}},
    };
    return table;
}

// --- Field-type pictures: small grey glyphs of the preview list ---------------------------

const QColor kGlyph(104, 118, 138);
const QColor kGlyphAccent(47, 128, 237);

QPen glyphPen(double width = 6, const QColor& color = kGlyph)
{
    // Round caps and joins soften the ends and corners of every glyph stroke.
    return QPen(color, width, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
}

void textBox(QPainter& p, int lines)
{
    p.setPen(glyphPen(6));
    p.setBrush(Qt::NoBrush);
    // One line gives a 40-unit box from y 30 to 70; any other count gives a 76-unit box from y 12
    // to 88.
    const double height = lines == 1 ? 40 : 76;
    p.drawRoundedRect(QRectF(10, 50 - height / 2, 80, height), 8, 8);
    for (int i = 0; i < lines; ++i) {
        const double y = 50 - (lines - 1) * 9 + i * 18;
        p.drawLine(QPointF(24, y), QPointF(i == lines - 1 ? 56 : 76, y));
    }
}

void calendarGlyph(QPainter& p, const QRectF& box)
{
    p.setPen(glyphPen(6));
    p.setBrush(Qt::NoBrush);
    p.drawRoundedRect(box, 8, 8);
    // The header line sits at 30 % of the box height. The two rings, 28 % in from each side, run
    // from 8 units above the box to 6 units inside it.
    p.drawLine(QPointF(box.left(), box.top() + box.height() * 0.3),
               QPointF(box.right(), box.top() + box.height() * 0.3));
    p.drawLine(QPointF(box.left() + box.width() * 0.28, box.top() - 8),
               QPointF(box.left() + box.width() * 0.28, box.top() + 6));
    p.drawLine(QPointF(box.right() - box.width() * 0.28, box.top() - 8),
               QPointF(box.right() - box.width() * 0.28, box.top() + 6));
    // For the DateField box (12, 18, 76, 70), the accent square sits at (48, 53).
    fillRect(p, QRectF(box.center().x() - 2, box.top() + box.height() * 0.5, 14, 12), kGlyphAccent,
             2);
}

void clockGlyph(QPainter& p, QPointF center, double radius)
{
    p.setPen(glyphPen(6));
    // The white fill hides whatever lies below; DateTimeField relies on this to place the clock
    // over the calendar's lower right corner.
    p.setBrush(kWhite);
    p.drawEllipse(center, radius, radius);
    p.setPen(glyphPen(6, kGlyphAccent));
    // The long hand points up over 60 % of the radius; the short hand reaches 45 % right and 20 %
    // down.
    p.drawLine(center, center + QPointF(0, -radius * 0.6));
    p.drawLine(center, center + QPointF(radius * 0.45, radius * 0.2));
}

const QHash<QString, std::function<void(QPainter&)>>& fieldGlyphs()
{
    // Each entry draws in the 100-unit box and gets the painter already scaled by named.
    static const QHash<QString, std::function<void(QPainter&)>> table{
        {"SmallTextField", [](QPainter& p) { textBox(p, 1); }},
        {"LargeTextField", [](QPainter& p) { textBox(p, 3); }},
        {"NumberField",
         [](QPainter& p) {
             p.setPen(glyphPen(7));
             p.drawLine(QPointF(38, 14), QPointF(30, 86));
             // Two slanted uprights and two crossbars form a number sign.
             p.drawLine(QPointF(70, 14), QPointF(62, 86));
             p.drawLine(QPointF(16, 36), QPointF(86, 36));
             p.drawLine(QPointF(14, 64), QPointF(84, 64));
         }},
        {"DateField", [](QPainter& p) { calendarGlyph(p, QRectF(12, 18, 76, 70)); }},
        {"TimeField", [](QPainter& p) { clockGlyph(p, QPointF(50, 50), 38); }},
        {"DateTimeField",
         [](QPainter& p) {
             calendarGlyph(p, QRectF(8, 14, 64, 60));
             clockGlyph(p, QPointF(68, 68), 22);
         }},
        {"ImageField",
         [](QPainter& p) {
             p.setPen(glyphPen(6));
             p.setBrush(Qt::NoBrush);
             p.drawRoundedRect(QRectF(10, 18, 80, 64), 8, 8);
             fillPolygon(p, polygon({{16, 76}, {40, 46}, {58, 66}, {68, 56}, {84, 76}}), kGlyph);
             fillCircle(p, QPointF(66, 36), 7, kGlyphAccent);
         }},
        {"PickerField",
         [](QPainter& p) {
             p.setPen(glyphPen(6));
             p.setBrush(Qt::NoBrush);
             p.drawRoundedRect(QRectF(10, 30, 80, 40), 8, 8);
             p.drawLine(QPointF(22, 50), QPointF(52, 50));
             fillPolygon(p, polygon({{62, 44}, {80, 44}, {71, 57}}), kGlyphAccent);
         }},
        {"CalculationField",
         [](QPainter& p) {
             p.setPen(glyphPen(7));
             // Four operator signs in a two-by-two grid: plus at the top left, times in accent at
             // the top right, equals at the bottom right and minus at the bottom left.
             p.drawLine(QPointF(14, 32), QPointF(42, 32));
             p.drawLine(QPointF(28, 18), QPointF(28, 46));
             p.drawLine(QPointF(58, 62), QPointF(86, 62));
             p.drawLine(QPointF(58, 76), QPointF(86, 76));
             p.setPen(glyphPen(7, kGlyphAccent));
             p.drawLine(QPointF(60, 18), QPointF(84, 42));
             p.drawLine(QPointF(84, 18), QPointF(60, 42));
             // Returns to the grey pen for the minus, which is drawn last.
             p.setPen(glyphPen(7));
             p.drawLine(QPointF(14, 69), QPointF(42, 69));
         }},
        {"EmailField",
         [](QPainter& p) {
             p.setPen(glyphPen(6));
             p.setBrush(Qt::NoBrush);
             p.drawRoundedRect(QRectF(10, 22, 80, 56), 6, 6);
             p.drawPolyline(polygon({{12, 26}, {50, 56}, {88, 26}}));
         }},
        {"LinkField",
         [](QPainter& p) {
             p.setPen(glyphPen(6));
             p.setBrush(Qt::NoBrush);
             p.drawEllipse(QPointF(50, 50), 38, 38);
             p.drawEllipse(QPointF(50, 50), 16, 38);
             p.drawLine(QPointF(14, 38), QPointF(86, 38));
             p.drawLine(QPointF(14, 62), QPointF(86, 62));
         }},
        {"CheckboxField",
         [](QPainter& p) {
             p.setPen(glyphPen(6));
             p.setBrush(Qt::NoBrush);
             p.drawRoundedRect(QRectF(14, 14, 72, 72), 10, 10);
             p.setPen(glyphPen(9, kGlyphAccent));
             p.drawPolyline(polygon({{28, 50}, {44, 66}, {74, 32}}));
         }},
        {"PasswordField",
         [](QPainter& p) {
             p.setPen(glyphPen(6));
             p.setBrush(Qt::NoBrush);
             p.drawRoundedRect(QRectF(8, 30, 84, 40), 8, 8);
             for (double x : {28.0, 50.0, 72.0})
                 fillCircle(p, QPointF(x, 50), 7, kGlyphAccent);
         }},
        {"PhoneField",
         [](QPainter& p) {
             QPainterPath handset;
             handset.moveTo(24, 14);
             handset.lineTo(38, 14);
             handset.lineTo(44, 32);
             handset.lineTo(34, 40);
             handset.quadTo(44, 58, 60, 66);
             handset.lineTo(68, 56);
             handset.lineTo(86, 62);
             handset.lineTo(86, 76);
             handset.quadTo(84, 86, 72, 86);
             handset.quadTo(16, 80, 14, 26);
             handset.quadTo(14, 14, 24, 14);
             // The thin outline with round joins softens the handset's corners around the grey
             // fill.
             p.setPen(glyphPen(3));
             p.setBrush(kGlyph);
             p.drawPath(handset);
         }},
        {"SeparatorField",
         [](QPainter& p) {
             p.setPen(glyphPen(9));
             p.drawLine(QPointF(10, 50), QPointF(90, 50));
             // Two paler thin lines frame the thick central rule.
             p.setPen(glyphPen(5, QColor(170, 180, 192)));
             p.drawLine(QPointF(22, 30), QPointF(78, 30));
             p.drawLine(QPointF(22, 70), QPointF(78, 70));
         }},
    };
    return table;
}

QImage blank(int size)
{
    // Premultiplied ARGB is filled with transparency, so everything outside the drawn shapes, such
    // as a badge's rounded corners, stays see-through.
    QImage image(size, size, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    return image;
}

QImage drawnBadge(const Badge& badge, int size)
{
    QImage image = blank(size);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    // Maps the 100-unit box onto the image; a size of 128 gives a factor of 1.28.
    p.scale(size / kBox, size / kBox);
    drawBadge(p, badge.color);
    badge.pictogram(p, badge.color);
    // Ends painting before the image is returned, so all drawing is complete in the returned copy.
    p.end();
    return image;
}

} // namespace

namespace Artwork {

QImage named(const QString& name, int size)
{
    // A size of zero or less yields a null image, as an unknown name does.
    if (size <= 0)
        return {};
    const auto badge = badges().constFind(name);
    const auto glyph = fieldGlyphs().constFind(name);
    // The badge table is searched first; the glyph table is used only for names that are not
    // badges.
    if (badge != badges().constEnd())
        return drawnBadge(*badge, size);
    if (glyph == fieldGlyphs().constEnd())
        return {};
    QImage image = blank(size);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    p.scale(size / kBox, size / kBox);
    (*glyph)(p);
    p.end();
    return image;
}

QImage programIcon(int size)
{
    if (size <= 0)
        return {};
    // Uses the same drawing path as the standard icons, with the program's own colour and the
    // card-stack pictogram.
    return drawnBadge({kProgramColor, cardStack}, size);
}

const QStringList& standardIconNames()
{
    // Gives the icon picker's order; each name is a key of the badge table.
    static const QStringList names{
        "iconPasswords",      "iconBooks",        "iconCDCollection", "iconClasses",
        "iconComputers",      "iconContacts",     "iconCustomers",    "iconDVDCollection",
        "iconEvents",         "iconExerciselog",  "iconExpenses",     "iconInventory",
        "iconMembershiplist", "iconMobilephones", "iconMoviecatalog", "iconNotes",
        "iconPetCare",        "iconProjects",     "iconRecipes",      "iconRecords",
        "iconTodo",           "iconVehicle"};
    return names;
}

const QStringList& fieldTypePictureNames()
{
    static const QStringList names{
        "SmallTextField", "LargeTextField", "NumberField",   "DateField",        "TimeField",
        "DateTimeField",  "ImageField",     "PickerField",   "CalculationField", "EmailField",
        "LinkField",      "CheckboxField",  "PasswordField", "PhoneField",       "SeparatorField"};
    return names;
}

} // namespace Artwork
