#pragma once

#include "FieldDefinition.h"
#include "RecordDict.h"

#include <QList>
#include <QRectF>
#include <QString>
#include <QStringList>

// One printed page: its rectangle in the stacked picture of every page ("c") and the number of
// the record it belongs to, from 1 ("r"; the record table's printing puts the page number).
struct PrintRange {
    QRectF rect;
    int record = 0;

    // The rectangle as text: "{{x, y}, {w, h}}".
    static QString rectText(const QRectF& rect);
    QVariantMap toMap() const;
    bool operator==(const PrintRange&) const = default;
};

// Where the pages of the card form's printing come from, free of widgets: each record's form
// cut into pages, then one page per full-size picture, with a 5-point gap after the form and
// after each picture page of a record that has picture pages.
namespace PrintLayout {

constexpr double kGap = 5;
// A form at most a third taller than a page is drawn smaller, down to this factor, so that it
// keeps to one page instead of leaving its last rows alone on a second one.
constexpr double kLeastFitScale = 0.75;

// What one record contributes: the form's page rectangles in its own coordinates, its height,
// and the full-size pictures printed after it.
struct RecordPages {
    QList<QRectF> formPages;
    double formHeight = 0;
    QStringList pictures;
    double scale = 1; // the form is drawn at this factor
};

struct Page {
    PrintRange range;
    int recordIndex = 0; // into the records laid out
    QRectF formRect;     // the part of the record's form, for a form page (form units)
    double scale = 1;    // the form's factor on the page
    QString picture;     // the picture file, for a full-size picture page
    bool isPicture() const { return !picture.isEmpty(); }
};

// The factor a form `formSize` high and wide is drawn at on a page `page` (printable area less
// the footer): 1, or what keeps a form slightly taller than the page on one page.
double fitScale(const QSizeF& formSize, const QSizeF& page);

// The pages in order; `picturePage` is the printable area (W x P) a full-size picture page takes.
QList<Page> pages(const QList<RecordPages>& records, const QSizeF& picturePage);
// Appends the pages of record `index` (from 0) below `y`, which then points below them.
void appendRecord(QList<Page>& pages, double& y, int index, const RecordPages& record,
                  const QSizeF& picturePage);
QList<PrintRange> ranges(const QList<Page>& pages);

// The footer of page `index` (from 0): "Record r of n" for the card form (mode 0), else
// "Page r of n", with n the last page's number.
QString footerText(int mode, const QList<PrintRange>& ranges, int index);
QString footerText(int mode, int current, int last);

// The full-size pictures of a record, in field order: each picture field's file in
// `imagesFolder`, its "_FR" copy when there is one; fields whose file is missing are skipped.
QStringList imagesOfRecord(const RecordDict& record, const FieldStructure& structure,
                           const QString& imagesFolder);

} // namespace PrintLayout
