#pragma once

#include <QList>
#include <QRectF>
#include <QSizeF>

// How the record table is cut into printed pages, free of widgets. The print picture stacks
// the header above the rows; pages are rectangles of it in page units (points times the
// scale): bands of whole rows, each cut across the columns.
namespace TablePagination {

struct Page {
    double width = 0;  // printable width PW
    double height = 0; // printable height PH (30 less with page numbers)
    double scale = 1;  // S
    // The least scale a fitted table is drawn at, so that its text stays legible; 0 for none.
    double leastScale = 0;
};

// Column widths stretched to the page: each group of columns that fits a page shares the
// spare width among its resizable columns (one point less per column).
QList<double> fitColumns(const QList<double>& widths, const QList<bool>& resizable,
                         double pageWidth);

// The row bands [top, height] for rows of `rowHeight`, under a header `headerHeight` high.
QList<QPair<double, double>> rowBands(int rows, double rowHeight, double headerHeight,
                                      const Page& page);
// The same for rows of their own heights.
QList<QPair<double, double>> rowBands(const QList<double>& rowHeights, double headerHeight,
                                      const Page& page);

// One band cut across columns of the given (unscaled) widths.
QList<QRectF> cutBand(double top, double height, const QList<double>& columnWidths,
                      const Page& page);

// How the columns go onto the pages. Fitted to the page width, a table narrower than the page
// shares out the spare width (fitColumns()) and a wider one is scaled down to the page width,
// but never below the page's least scale. A table still wider than the page (not fitted, or
// too wide to fit legibly) is cut across pages and its main column is repeated at the left of
// every page.
struct Layout {
    QList<double> widths; // every column's width, unscaled
    Page page;            // with the scale of a fitted table
    int repeated = -1;    // the repeated main column

    // What is cut across the pages: every column but the repeated one, on a page less wide by
    // the repeated column.
    QList<int> cutColumns() const;
    QList<double> cutWidths() const;
    Page cutPage() const;
};
Layout layout(const QList<double>& widths, const QList<bool>& resizable, int mainColumn,
              bool fitToPage, const Page& page);

QList<QRectF> pageRects(int rows, double rowHeight, double headerHeight,
                        const QList<double>& columnWidths, const Page& page);
QList<QRectF> pageRects(const QList<double>& rowHeights, double headerHeight,
                        const QList<double>& columnWidths, const Page& page);

// Where a full-size picture of `pixels` goes on a page: centred, at its own size when it fits,
// else scaled by min(PW / w, PH / h) so it fits both ways.
QRectF fittedPicture(const QSizeF& pixels, const QSizeF& page);

} // namespace TablePagination
