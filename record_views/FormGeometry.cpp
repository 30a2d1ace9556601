/*
 * Holds the card form's layout arithmetic without widgets: pairing fields into rows, label widths,
 * the frames inside text-line and block editors, row positions and growth, and where print pages
 * are cut. The functions share no state, so callers pass heights from one into the next, such as
 * editor heights into layoutRows. pageRects walks the scaled subview frames and closes a band at a
 * subview that would cross the page foot. emitBand splits a band taller than a page at line tops,
 * and emitAcross splits each piece into strips of the printable width.
 */
#include "FormGeometry.h"

#include <algorithm>

namespace FormGeometry {

QList<QList<int>> rowsFromStructure(const FieldStructure& fields, bool (*hasEditor)(FieldType type))
{
    QList<QList<int>> rows;
    int previous = -1;
    for (int i = 0; i < fields.size(); ++i) {
        // A null hasEditor keeps every field.
        if (hasEditor && !hasEditor(fields.at(i).type))
            continue;
        // Only the field just before, when it made the last row's only editor, can be the
        // partner: a field without editor in between never lets a row take a third editor.
        const bool joins = previous == i - 1 && !rows.isEmpty() && rows.last().size() == 1 &&
                           fields.at(previous).id == fields.at(i).adjacent &&
                           fields.at(i).id == fields.at(previous).adjacent;
        if (joins)
            rows.last().append(i);
        else
            rows.append(QList<int>{i});
        previous = i;
    }
    return rows;
}

double labelWidthAtLoad(double longestLabel)
{
    // Example: a longest label of 100 gives 134; one of 150 gives 155.
    return longestLabel < 129 ? 134 : longestLabel + 5;
}

double labelWidthForForm(double longestLabelAtLoad, double formWidth, bool anyRowIsAPair)
{
    const double w = anyRowIsAPair ? formWidth / 2 : formWidth;
    // Example: a 600-wide form with a pair row gives w = 300 and 0.35 * w = 105, so a 150 label
    // becomes max(123, 105) = 123.
    return std::max(123.0, std::min(longestLabelAtLoad, 0.35 * w));
}

TextLineFrames textLineLayout(const TextLineInput& in)
{
    TextLineFrames out;
    // The main field never takes the forced multi-line layout, but text that wraps still makes it
    // multi-line.
    out.multiline = in.topAtEdge ? false : in.forceMultiline;
    if (!in.labelIsOneLine || !in.valueIsOneLine)
        out.multiline = true;
    const double hx = std::max(in.valueHeight, in.minimumValueHeight);
    out.valueHeight = hx + 6;
    out.labelHeight = in.labelHeight + 3;
    // The taller of label and value decides: 24 points beyond its text height. Example: Ht 14 and
    // Hx 16 give label 17 < value 22, so the height is 40.
    out.height = out.labelHeight < out.valueHeight ? hx + 24 : in.labelHeight + 24;
    if (out.multiline) {
        out.valueTop = in.topAtEdge ? 0 : 8;
        out.labelTop = in.topAtEdge ? 0 : 9;
    } else {
        out.valueTop = (out.height - out.valueHeight) / 2;
        out.labelTop = (out.height - out.labelHeight) / 2;
    }
    return out;
}

BlockFrames blockLayout(double labelHeight, double areaHeight)
{
    BlockFrames out;
    out.labelHeight = labelHeight + 3;
    // Example: a label of 14 (17 with padding) and an area of 117 give a height of 138.
    out.height = out.labelHeight > areaHeight ? labelHeight + 24 : areaHeight + 21;
    out.areaTop = 9;
    out.labelTop = 9;
    return out;
}

std::optional<double> grownTextAreaHeight(double areaHeight, double delta)
{
    // A drag that would take the area below 117 is cut so the area lands on 117; an area already
    // at 117 then gets delta 0 and nothing is returned.
    if (areaHeight + delta < kMinimumTextAreaHeight)
        delta = kMinimumTextAreaHeight - areaHeight;
    if (delta == 0)
        return std::nullopt;
    return areaHeight + delta;
}

double pictureSideForPrint(double x, double side, double editorWidth)
{
    // An editor that overflows shrinks to fit with a 10-point margin; otherwise, when there is
    // room for 169, the side becomes 169.
    if (x + side > editorWidth)
        return editorWidth - x - 10;
    if (editorWidth > x + 169)
        return 169;
    return side;
}

double dateTextWidthForPrint(double x, double width, double editorWidth, double preferred)
{
    if (x + width > editorWidth)
        return editorWidth - x - 20;
    if (editorWidth > x + preferred)
        return preferred;
    return width;
}

RowFrames layoutRows(const QList<QList<double>>& heights, double width)
{
    RowFrames out;
    double y = kTopOffset;
    for (const QList<double>& row : heights) {
        double rowHeight = 0;
        // A row is as tall as its tallest editor.
        if (row.size() == 2)
            rowHeight = std::max(row.at(0), row.at(1));
        else if (!row.isEmpty())
            rowHeight = row.at(0);
        out.totalHeight += rowHeight;
        QList<QRectF> frames;
        const double n = row.size();
        for (int i = 0; i < row.size(); ++i)
            frames.append(QRectF(i == 0 ? 0 : width / n, y, width / n, row.at(i)));
        out.frames.append(frames);
        y += rowHeight;
    }
    return out;
}

double formHeight(double totalHeight, double visibleHeight)
{
    return visibleHeight < totalHeight ? totalHeight : visibleHeight;
}

double rowGrowth(double grownHeight, double growth, std::optional<double> partnerHeight)
{
    if (!partnerHeight)
        return growth;
    // Only the part of the growth above the partner's height raises the row. Example: partner 100
    // and an editor grown by 40 from 80 to 120 give max(120, 100) - max(80, 100) = 20.
    return std::max(grownHeight, *partnerHeight) - std::max(grownHeight - growth, *partnerHeight);
}

double printWidth(const PageGeometry& page, bool fitToPage, double originalWidth)
{
    if (!fitToPage)
        return originalWidth;
    const double printable = page.paper.width() - page.left - page.right;
    // The result is rounded, and a scale that is not positive counts as 1, as it does in
    // pageRects.
    return std::round(printable / (page.scale > 0 ? page.scale : 1));
}

namespace {

void emitAcross(QRectF band, double scale, double printable, QList<QRectF>& out)
{
    double w = band.width() * scale;
    // Cuts strips of the full printable width until the rest fits; a printable width of zero or
    // less gives one strip of the whole scaled width.
    while (w > printable && printable > 0) {
        out.append(QRectF(band.x(), band.y(), printable, band.height()));
        band.moveLeft(band.x() + printable);
        w -= printable;
    }
    out.append(QRectF(band.x(), band.y(), w, band.height()));
}

// A band taller than a page (an editor taller than a page) goes on as many pages as it needs,
// each ending before the line of text that would cross the page's foot.
void emitBand(QRectF band, double scale, double printable, double pageHeight,
              const QList<double>& lineTops, QList<QRectF>& out)
{
    while (band.height() > pageHeight && pageHeight > 0) {
        double height = 0; // the top of the last line that starts on the page
        for (const double top : lineTops) {
            // lineTops are in form units, so they are scaled before being measured from the band's
            // top. A line at the band's very top gives 0 and is not a cut point, so each page
            // moves on.
            const double at = top * scale - band.y();
            if (at > 0 && at <= pageHeight)
                height = std::max(height, at);
        }
        // When no line starts on the page, the cut falls at the full page height.
        if (height <= 0)
            height = pageHeight;
        emitAcross(QRectF(band.x(), band.y(), band.width(), height), scale, printable, out);
        band.setTop(band.y() + height);
    }
    emitAcross(band, scale, printable, out);
}

} // namespace

QList<QRectF> pageRects(const QList<QRectF>& subviews, const QSizeF& viewSize,
                        const PageGeometry& page, const QList<double>& lineTops)
{
    const double s = page.scale > 0 ? page.scale : 1;
    double pageHeight = page.paper.height() - page.top - page.bottom;
    if (page.includePageNumber)
        pageHeight -= 30;
    const double printable = page.paper.width() - page.left - page.right;

    QList<QRectF> out;
    QRectF current(0, 0, viewSize.width(), viewSize.height());
    bool pageHoldsARow = false;
    for (const QRectF& frame : subviews) {
        const QRectF f =
            QRectF(frame.x() * s, frame.y() * s, frame.width() * s, frame.height() * s);
        // The distance from the current band's top to this subview's top.
        const double height = f.y() - current.y();
        // A subview that starts the page (one taller than a page, or the second of a pair cut
        // at the row's top) stays on it: cutting there would give an empty page.
        if (f.bottom() - current.y() < pageHeight || !pageHoldsARow || height <= 0) {
            pageHoldsARow = true;
            continue;
        }
        // The band ends at this subview's top, and the next band starts there with zero height.
        current.setHeight(height);
        emitBand(current, s, printable, pageHeight, lineTops, out);
        current = QRectF(0, f.y(), viewSize.width(), 0);
    }
    // The rest of the view after the last cut; the out.isEmpty() check makes sure at least one
    // band is given when nothing was cut before.
    const double rest = s * viewSize.height() - current.y();
    if (rest > 0 || out.isEmpty()) {
        current.setHeight(std::max(0.0, rest));
        emitBand(current, s, printable, pageHeight, lineTops, out);
    }
    return out;
}

} // namespace FormGeometry
