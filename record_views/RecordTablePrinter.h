#pragma once

#include "TablePagination.h"

#include <QList>
#include <QRectF>
#include <QSizeF>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>

class QPageLayout;
class RecordCellDelegate;
class QPagedPaintDevice;
class QPainter;
class RecordListDelegate;
class RecordTableModel;

// Prints the record table into a PDF file page by page through the cell painter: the header
// on the first page, bands of whole rows cut across columns, then one page per full-size
// picture when asked. The file is written completely or not at all.
namespace RecordTablePrinter {

struct Options {
    bool fitToPage = true;
    bool printImages = true;
    bool fullSizeImages = false;
    bool includePageNumber = true;
};

// Told after each page with the pages done and their total; false stops the print.
using Progress = std::function<bool(int done, int total)>;

// The pages of one table: counted from the page layout without drawing any, then each drawn on
// its own, so that a preview draws only the pages in view and a print can stop between pages.
// The model and the delegate must outlive it.
class Job {
public:
    Job(RecordTableModel& model, RecordListDelegate& delegate, QList<int> columnWidths);
    ~Job();

    // Cuts the table into pages for `layout` with `options`; answers their count.
    int layout(const QPageLayout& layout, const Options& options);
    int pageCount() const { return int(pages_.size() + pictures_.size()); }
    // Draws page `index` of the last layout with its footer, `painter` in points at the top
    // left of the printable area.
    void drawPage(QPainter& painter, int index);

private:
    RecordTableModel& model_;
    RecordListDelegate& delegate_;
    QList<int> columnWidths_;
    std::unique_ptr<RecordCellDelegate> cells_;
    Options options_;
    QSizeF printable_;
    QSizeF pageArea_;
    void drawColumns(QPainter& painter, const QList<int>& columns, const QList<double>& lefts,
                     const QRectF& slice, double offset);

    TablePagination::Layout layout_;
    QList<int> cut_;         // the columns cut across pages
    QList<double> cutLefts_; // their left edges, unscaled
    QList<double> rowTops_;  // each row's top, unscaled, then the table's bottom
    QList<QRectF> pages_;
    QStringList pictures_; // full-size pictures, each read when its page is drawn
};

// Prints on a printer or PDF writer whose page layout is set; false when the device failed or
// `progress` stopped it.
bool print(QPagedPaintDevice& device, RecordTableModel& model, RecordListDelegate& delegate,
           const QList<int>& columnWidths, const Options& options, const Progress& progress = {});

// True when the file was written; false (and no file left behind) otherwise.
bool writePdf(const QString& path, RecordTableModel& model, RecordListDelegate& delegate,
              const QList<int>& columnWidths, const Options& options);

} // namespace RecordTablePrinter
