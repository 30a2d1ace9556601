#pragma once

#include "FieldDefinition.h"

#include <QList>
#include <QRectF>
#include <QSizeF>

#include <optional>

// The deciding rules of the card form's layout, free of widgets: which fields share a row, the
// label column's width, where label and value of an editor sit, where rows go, how a grown
// large text moves the rows below, and where printed pages are cut. Coordinates are top-down.
namespace FormGeometry {

// --- Rows and label width -------------------------------------------------------------------

// Positions in `fields` of the fields that get an editor, in rows of one or two: a field joins
// the row of the field before it when each names the other as its ADJ. Fields for which
// `hasEditor` answers false are left out.
QList<QList<int>> rowsFromStructure(const FieldStructure& fields,
                                    bool (*hasEditor)(FieldType type));

// The label width a load gives from the longest label that starts a row.
double labelWidthAtLoad(double longestLabel);
// The label width for a form `formWidth` wide: no wider than the longest label found at load
// nor 0.35 of the room one editor has, but at least 123.
double labelWidthForForm(double longestLabelAtLoad, double formWidth, bool anyRowIsAPair);

// --- One text-line editor -------------------------------------------------------------------

struct TextLineInput {
    double labelHeight = 0;     // Ht: the label's wrapped text height (0 when empty)
    bool labelIsOneLine = true; // its one-line height equals Ht
    double valueHeight = 0;     // Hx: the value's wrapped text height
    bool valueIsOneLine = true;
    bool forceMultiline = false;
    double minimumValueHeight = 0; // a floor for Hx (18 for dates, 19 for the pop-up)
    bool topAtEdge = false;        // the main field: multi-line tops sit at the top edge
};

struct TextLineFrames {
    double height = 0;   // the editor view's height
    double labelTop = 0; // the label's y, from the top
    double labelHeight = 0;
    double valueTop = 0;
    double valueHeight = 0;
    bool multiline = false;
};

TextLineFrames textLineLayout(const TextLineInput& input);

// A block editor (large text, picture): a value area `areaHeight` high below the label's top.
struct BlockFrames {
    double height = 0;
    double labelTop = 0;
    double labelHeight = 0;
    double areaTop = 0;
};
BlockFrames blockLayout(double labelHeight, double areaHeight);

// The large text area's height after a drag of `delta` points: never below 117. Nothing when
// the drag changes nothing.
constexpr double kMinimumTextAreaHeight = 117;
std::optional<double> grownTextAreaHeight(double areaHeight, double delta);

// A picture view's side before printing, given its left edge and the editor's width.
double pictureSideForPrint(double x, double side, double editorWidth);
// A date text's width before and after printing: `preferred` is 147 for a date or a time and
// 218 for a date and time.
double dateTextWidthForPrint(double x, double width, double editorWidth, double preferred);

// --- The form -------------------------------------------------------------------------------

constexpr double kTopOffset = 12;

struct RowFrames {
    QList<QList<QRectF>> frames; // per row, per editor
    double totalHeight = 0;      // the rows' heights; the top offset is not part of it
};
// `heights`: per row, each editor's view height.
RowFrames layoutRows(const QList<QList<double>>& heights, double width);

// The form's height: its content or the visible area, whichever is larger.
double formHeight(double totalHeight, double visibleHeight);

// How much a row grows when one of its editors grows from h - n to h, with a partner of
// `partnerHeight` beside it or none.
double rowGrowth(double grownHeight, double growth, std::optional<double> partnerHeight);

// --- Printing -------------------------------------------------------------------------------

struct PageGeometry {
    QSizeF paper;                                    // points
    double left = 0, right = 0, top = 0, bottom = 0; // margins
    double scale = 1;                                // the print scaling factor
    bool includePageNumber = false;                  // keeps 30 points at the foot of each page
};

// The form's print width: the printable width at the scale when fitting to the page, else the
// width the form had before printing.
double printWidth(const PageGeometry& page, bool fitToPage, double originalWidth);

// Page rectangles, in page units (points times the scale), top to bottom and, within a band,
// left to right. `subviews` are the editors' frames in form order. A page ends at the top of
// the first subview that does not fit below the page's top; a subview taller than a page
// starts a page and goes on over as many as it needs, each page of it ending at the top of the
// last of `lineTops` (form units: where a line of text starts) that fits, so that no line is cut.
// No page is ever zero high.
QList<QRectF> pageRects(const QList<QRectF>& subviews, const QSizeF& viewSize,
                        const PageGeometry& page, const QList<double>& lineTops = {});

} // namespace FormGeometry
