/*
 * Computes how the record table's unscaled layout maps onto pages. layout() chooses the column
 * widths, the scale and a repeated column; rowBands() splits the rows into vertical bands of whole
 * rows; cutBand() slices each band across the columns. pageRects() combines the two into page
 * rectangles in scaled page units, band by band and left to right. fittedPicture() centres a
 * picture on a page, and none of these functions keeps any state.
 */
#include "TablePagination.h"

#include <algorithm>

namespace TablePagination {

QList<double> fitColumns(const QList<double>& widths, const QList<bool>& resizable,
                         double pageWidth)
{
    QList<double> out = widths;
    int start = 0;
    double sum = 0;
    // Spreads a group's spare width equally over its resizable columns, keeping one point free per
    // resizable column. Widths 100 and 200, both resizable, on a 500 page grow by (500 - 300 - 2)
    // / 2 = 99, giving 199 and 299; a group with no resizable column keeps its widths.
    const auto closeGroup = [&](int end) {
        double total = 0;
        int count = 0;
        for (int i = start; i < end; ++i) {
            total += widths[i];
            count += resizable.value(i) ? 1 : 0;
        }
        if (count > 0) {
            const double grow = (pageWidth - total - count) / count;
            for (int i = start; i < end; ++i)
                if (resizable.value(i))
                    out[i] = widths[i] + grow;
        }
    };
    for (int i = 0; i < widths.size(); ++i) {
        // A new group starts where the next column would overflow the page, but only once the
        // current group already holds a column.
        if (sum + widths[i] > pageWidth && i > start) {
            closeGroup(i);
            start = i;
            sum = 0;
        }
        sum += widths[i];
    }
    if (!widths.isEmpty())
        closeGroup(int(widths.size()));
    return out;
}

QList<QPair<double, double>> rowBands(int rows, double rowHeight, double headerHeight,
                                      const Page& page)
{
    return rowBands(QList<double>(std::max(0, rows), rowHeight), headerHeight, page);
}

QList<QPair<double, double>> rowBands(const QList<double>& rowHeights, double headerHeight,
                                      const Page& page)
{
    const double s = page.scale;
    QList<QPair<double, double>> bands;
    double top = 0;
    // Positions are in page units: the header and each row height are multiplied by the scale, and
    // the first band starts at 0 so that it holds the header.
    double rowTop = headerHeight * s;
    for (const double rowHeight : rowHeights) {
        const double rowBottom = rowTop + rowHeight * s;
        // A row taller than a page that starts its band stays on it.
        if (rowBottom - top >= page.height && rowTop > top) {
            bands.append({top, rowTop - top});
            top = rowTop;
        }
        rowTop = rowBottom;
    }
    const double end = rowTop;
    // The last band is appended when it has height, or when no band exists yet, so at least one
    // band is always returned.
    if (end > top || bands.isEmpty())
        bands.append({top, std::max(0.0, end - top)});
    return bands;
}

QList<QRectF> cutBand(double top, double height, const QList<double>& columnWidths,
                      const Page& page)
{
    const double pw = page.width;
    QList<QRectF> out;
    double x = 0;
    double used = 0;
    // Columns are packed left to right: `used` is the width already placed in the current slice,
    // and `x` is that slice's left edge.
    for (double width : columnWidths) {
        const double c = width * page.scale;
        if (used + c <= pw) {
            used += c;
            continue;
        }
        double rest = c;
        // A column wider than the page at the start of a slice is split into full-page pieces, and
        // its remainder starts the next slice.
        if (used == 0) {
            while (rest > pw) {
                out.append(QRectF(x, top, pw, height));
                x += pw;
                rest -= pw;
            }
            used = rest;
            continue;
        }
        double emitted;
        // An over-wide column that follows others fills the slice to the full page when more than
        // 20 units remain; otherwise the slice ends with the columns already placed. Example: page
        // 500 with 300 used and a 700 column gives a 500 slice, leaving 500 of the column for the
        // next.
        if (c > pw && pw - used > 20) {
            emitted = pw;
            rest = c - (pw - used);
        } else {
            emitted = used;
        }
        out.append(QRectF(x, top, emitted, height));
        x += emitted;
        while (rest > pw) {
            out.append(QRectF(x, top, pw, height));
            x += pw;
            rest -= pw;
        }
        used = rest;
    }
    // The final partial slice is appended; an empty width list gives no rectangles.
    if (used > 0)
        out.append(QRectF(x, top, used, height));
    return out;
}

QList<QRectF> pageRects(int rows, double rowHeight, double headerHeight,
                        const QList<double>& columnWidths, const Page& page)
{
    return pageRects(QList<double>(std::max(0, rows), rowHeight), headerHeight, columnWidths, page);
}

QList<QRectF> pageRects(const QList<double>& rowHeights, double headerHeight,
                        const QList<double>& columnWidths, const Page& page)
{
    QList<QRectF> out;
    // Every band is cut with the same widths, so page order runs band by band and left to right
    // within a band.
    for (const auto& [top, height] : rowBands(rowHeights, headerHeight, page))
        out.append(cutBand(top, height, columnWidths, page));
    return out;
}

Layout layout(const QList<double>& widths, const QList<bool>& resizable, int mainColumn,
              bool fitToPage, const Page& page)
{
    // Starts from the given widths, the page unchanged and no repeated column.
    Layout out{widths, page, -1};
    double total = 0;
    for (double width : widths)
        total += width;
    const double across = total * page.scale;
    if (fitToPage) {
        // A table already within the page, or with no width at all, is widened to fill the page at
        // the page's own scale.
        if (across <= page.width || total <= 0) {
            out.widths = fitColumns(widths, resizable, page.width);
            return out;
        }
        // A hair less, so that the sum of the scaled widths stays within the page; too small
        // to read, the table is drawn at the least scale and cut across pages.
        const double fitted = page.width / total * (1 - 1e-9);
        // Example: total 1000 on a 500 page at scale 1 with leastScale 0.54 gives fitted ≈ 0.5,
        // raised to 0.54, so the table still spans 540 and is cut.
        out.page.scale = std::max(fitted, page.scale * page.leastScale);
    }
    // The main column is repeated only when the table still overflows and that column takes less
    // than half the page at the final scale.
    if (total * out.page.scale > page.width && mainColumn >= 0 && mainColumn < widths.size() &&
        widths.at(mainColumn) * out.page.scale < page.width / 2)
        out.repeated = mainColumn;
    return out;
}

QList<int> Layout::cutColumns() const
{
    QList<int> columns;
    for (int c = 0; c < widths.size(); ++c)
        if (c != repeated)
            columns.append(c);
    return columns;
}

QList<double> Layout::cutWidths() const
{
    QList<double> out;
    for (int c : cutColumns())
        out.append(widths.at(c));
    return out;
}

Page Layout::cutPage() const
{
    Page out = page;
    // The cut columns get a page narrower by the repeated column's scaled width.
    if (repeated >= 0)
        out.width -= widths.at(repeated) * page.scale;
    return out;
}

QRectF fittedPicture(const QSizeF& pixels, const QSizeF& page)
{
    // An empty picture or page gives a null rectangle.
    if (pixels.isEmpty() || page.isEmpty())
        return {};
    QSizeF size = pixels;
    // Only pictures larger than the page are shrunk, by the smaller of the two ratios, with pixels
    // compared directly to page units. Example: 1000×500 on a 500×700 page scales by 0.5 to
    // 500×250, placed at y 225.
    if (size.width() > page.width() || size.height() > page.height()) {
        const double f = std::min(page.width() / size.width(), page.height() / size.height());
        size = QSizeF(size.width() * f, size.height() * f);
    }
    return {(page.width() - size.width()) / 2, (page.height() - size.height()) / 2, size.width(),
            size.height()};
}

} // namespace TablePagination
