/*
 * Lays the record table out into page rectangles and draws them through a print-mode cell
 * delegate, for printers, previews and PDF files. Job::layout() must run before drawPage(). It
 * measures column widths and wrapped row heights, asks TablePagination for the column layout and
 * page rectangles, and lists the full-size picture paths. drawPage() then draws one page from that
 * state alone: table pages first, picture pages after. print() drives a Job over a PrintPages
 * session page by page with optional progress, and writePdf() wraps print() in a QSaveFile that is
 * committed only when every page succeeded.
 */
#include "RecordTablePrinter.h"

#include "CellGeometry.h"
#include "FieldType.h"
#include "PrintPages.h"
#include "Printing.h"
#include "RecordCellDelegate.h"
#include "RecordListColumns.h"
#include "RecordListDelegate.h"
#include "RecordTableModel.h"
#include "TablePagination.h"

#include <QApplication>
#include <QFile>
#include <QFontMetricsF>
#include <QPageLayout>
#include <QPainter>
#include <QPdfWriter>
#include <QSaveFile>
#include <QStyleOptionViewItem>

#include <algorithm>
#include <cmath>

namespace RecordTablePrinter {

namespace {
// Height of the grey header strip in unscaled units; rows start below it, so rowTops_ begins at
// this value and the first band of pages holds the header.
constexpr double kHeaderHeight = 24;
// The smallest text a fitted table is drawn with, in points.
constexpr double kLeastTextSize = 7;

// The scale at which the application font shrinks to kLeastTextSize points, used as the page's
// least fit scale; a pixel-sized font is converted at 0.75 points per pixel. Example: a 13-point
// font gives 7 / 13 ≈ 0.54, while a font of 7 points or less gives 1, so such a table is never
// shrunk.
double leastFitScale()
{
    const QFont font = QApplication::font();
    const double size = font.pointSizeF() > 0 ? font.pointSizeF() : font.pixelSize() * 0.75;
    return size > kLeastTextSize ? kLeastTextSize / size : 1;
}
} // namespace

bool writePdf(const QString& path, RecordTableModel& model, RecordListDelegate& delegate,
              const QList<int>& columnWidths, const Options& options)
{
    // QSaveFile writes to a temporary file and replaces `path` only on commit(), so each early
    // return below leaves no partial PDF behind.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    QPdfWriter writer(&file);
    writer.setResolution(72); // one unit is one point
    PrintPages::setStandardLayout(writer);
    if (!print(writer, model, delegate, columnWidths, options))
        return false;
    return file.commit();
}

Job::Job(RecordTableModel& model, RecordListDelegate& delegate, QList<int> columnWidths)
    : model_(model), delegate_(delegate), columnWidths_(std::move(columnWidths)),
      cells_(std::make_unique<RecordCellDelegate>())
{
    // Print mode is set once for the cell delegate's lifetime; whether it shows images is set
    // again by each layout().
    cells_->setForPrint(true);
}

Job::~Job() = default;

int Job::layout(const QPageLayout& layout, const Options& options)
{
    // Kept for drawPage(), which reads includePageNumber to decide on the footer.
    options_ = options;
    cells_->setShowsImages(options.printImages);
    // Printable area in points; with page numbers the table height loses the footer height, so
    // rows never run under the footer.
    printable_ = layout.paintRect(QPageLayout::Point).size();
    TablePagination::Page page;
    page.width = printable_.width();
    page.height = printable_.height() - (options.includePageNumber ? PrintPages::kFooterHeight : 0);
    page.leastScale = leastFitScale();
    pageArea_ = QSizeF(page.width, page.height);

    QList<double> widths;
    QList<bool> resizable;
    for (int c = 0; c < model_.columnCount(); ++c) {
        // A column with no entry in columnWidths_ falls back to the model column's own width.
        widths.append(columnWidths_.value(c, model_.columns().at(c).width));
        resizable.append(model_.columns().at(c).resizable);
    }
    layout_ =
        TablePagination::layout(widths, resizable, RecordListColumns::mainColumn(model_.columns()),
                                options.fitToPage, page);
    cut_ = layout_.cutColumns();
    cutLefts_.clear();
    // Left edges are a running sum of unscaled widths: cut widths 100, 60 and 80 give 0, 100 and
    // 160, used by drawColumns() as the cells' x positions.
    double x = 0;
    for (int c : std::as_const(cut_)) {
        cutLefts_.append(x);
        x += layout_.widths.at(c);
    }
    // A row as high as the most lines one of its texts wraps into (at most three, as a cell
    // shows), or as a picture when it prints one.
    const double lineSpacing = QFontMetricsF(QApplication::font()).lineSpacing();
    // `line` is the floor for a text row's height.
    const int line = CellGeometry::rowHeight(false, lineSpacing);

    QList<double> heights;
    heights.reserve(model_.rowCount());
    rowTops_.clear();
    rowTops_.reserve(model_.rowCount() + 1);
    double top = kHeaderHeight;
    for (int r = 0; r < model_.rowCount(); ++r) {
        // A row that prints a picture skips text measuring, because the column loop's condition
        // stops it at once.
        const bool picture = options.printImages && model_.rowShowsPicture(r);
        int lines = 1;
        for (int c = 0; c < model_.columnCount() && !picture; ++c)
            lines = std::max(lines, RecordCellDelegate::printedLines(model_.index(r, c),
                                                                     QApplication::font(),
                                                                     layout_.widths.at(c)));
        // Text rows get their line count times the line spacing, rounded up, plus 12 points, but
        // never less than `line`. Example: three lines at 15.5 spacing give ceil(46.5) + 12 = 59.
        heights.append(picture ? CellGeometry::kRowHeight
                               : std::max<double>(line, std::ceil(lines * lineSpacing) + 12));
        rowTops_.append(top);
        top += heights.last();
    }
    // The extra last entry is the table's bottom, so the height of row r is always rowTops_[r + 1]
    // - rowTops_[r].
    rowTops_.append(top);
    // Pages are cut from the cut columns only, on the narrower cut page, because the repeated
    // column is drawn separately on every page.
    pages_ =
        TablePagination::pageRects(heights, kHeaderHeight, layout_.cutWidths(), layout_.cutPage());

    // Full-size pictures: only their paths now, each read when its page is drawn.
    pictures_.clear();
    // Each image field with a positive id whose stored file exists adds one picture page, using
    // the path with "_FR" appended when that file exists.
    if (options.printImages && options.fullSizeImages) {
        for (int r = 0; r < model_.rowCount(); ++r) {
            const RecordPtr record = model_.recordAt(r);
            for (const FieldDefinition& field : model_.structure()) {
                if (field.type != FieldType::Image)
                    continue;
                const qint64 imageId = record->value(field.id).toLongLong();
                if (imageId <= 0)
                    continue;
                const QString stored = delegate_.listViewImagePath(imageId);
                if (!QFile::exists(stored))
                    continue;
                const QString full = stored + QStringLiteral("_FR");
                pictures_.append(QFile::exists(full) ? full : stored);
            }
        }
    }
    // The count is the table pages plus the picture pages.
    return pageCount();
}

// Columns `columns` at `lefts` (unscaled), the part `slice` of them (page units) drawn `offset`
// points from the page's left edge.
void Job::drawColumns(QPainter& painter, const QList<int>& columns, const QList<double>& lefts,
                      const QRectF& slice, double offset)
{
    const double s = layout_.page.scale;
    // The painter is moved to `offset`, clipped to the slice's size, shifted so the slice's top
    // left lands at the origin, then scaled, so everything below draws in unscaled table units.
    painter.save();
    painter.translate(offset, 0);
    painter.setClipRect(QRectF(0, 0, slice.width(), slice.height()), Qt::IntersectClip);
    painter.translate(-slice.x(), -slice.y());
    painter.scale(s, s);
    const QFont font = QApplication::font();
    painter.setFont(font);
    // `area` is the slice in unscaled table units, used to skip headers and cells outside it.
    const QRectF area(slice.x() / s, slice.y() / s, slice.width() / s, slice.height() / s);
    // Headers are drawn only on slices whose top reaches into the header strip, which are the
    // pages of the first band.
    if (area.y() < kHeaderHeight) {
        for (int i = 0; i < columns.size(); ++i) {
            const int c = columns.at(i);
            const QRectF header(lefts.at(i), 0, layout_.widths.at(c), kHeaderHeight);
            if (!header.intersects(area))
                continue;
            painter.fillRect(header, QColor(235, 235, 235));
            painter.setPen(Qt::black);
            // A label longer than its column is cut with "…", never run into the next one.
            const QRectF label = header.adjusted(4, 0, -4, 0);
            painter.save();
            painter.setClipRect(header, Qt::IntersectClip);
            painter.drawText(label, Qt::AlignVCenter | Qt::AlignLeft | Qt::TextSingleLine,
                             QFontMetricsF(font, painter.device())
                                 .elidedText(model_.headerData(c, Qt::Horizontal).toString(),
                                             Qt::ElideRight, label.width()));
            painter.restore();
        }
    }
    // The first row reaching into the area.
    const int first = std::max(
        0, int(std::upper_bound(rowTops_.cbegin(), rowTops_.cend(), area.y()) - rowTops_.cbegin()) -
               1);
    QStyleOptionViewItem option;
    option.font = font;
    option.palette = QApplication::palette();
    // Starts at the row holding area.y(), found with upper_bound minus one: tops 24, 60, 96 and
    // area.y() 70 give row 1. The loop is bounded by both the model and rowTops_, and it stops at
    // the first row whose top is at or past the area's bottom.
    for (int r = first; r < model_.rowCount() && r + 1 < rowTops_.size(); ++r) {
        const double top = rowTops_.at(r);
        const double rowHeight = rowTops_.at(r + 1) - top;
        if (top >= area.bottom())
            break;
        for (int i = 0; i < columns.size(); ++i) {
            const int c = columns.at(i);
            // The style option holds a QRect, so cell rectangles are rounded to integers here.
            option.rect = QRectF(lefts.at(i), top, layout_.widths.at(c), rowHeight).toRect();
            if (!QRectF(option.rect).intersects(area))
                continue;
            cells_->paint(&painter, option, model_.index(r, c));
        }
    }
    painter.restore();
}

void Job::drawPage(QPainter& painter, int index)
{
    // An index outside the last layout's page count draws nothing, not even a footer.
    if (index < 0 || index >= pageCount())
        return;
    painter.save();
    // Indexes past the table pages map in order onto pictures_: with three table pages, index 4
    // draws pictures_[1].
    if (index >= pages_.size()) {
        PrintPages::drawFullSizePicture(painter, pictures_.at(index - pages_.size()), pageArea_);
    } else {
        const QRectF rect = pages_.at(index);
        double offset = 0;
        // A table split across pages repeats its main column on each, so that every page
        // tells whose rows it holds.
        if (layout_.repeated >= 0) {
            // The repeated column's width in page units. It is drawn at x 0 over the band's rows,
            // and the cut columns are shifted right by this width.
            const double width = layout_.widths.at(layout_.repeated) * layout_.page.scale;
            drawColumns(painter, {layout_.repeated}, {0}, QRectF(0, rect.y(), width, rect.height()),
                        0);
            offset = width;
        }
        drawColumns(painter, cut_, cutLefts_, rect, offset);
    }
    // The footer is drawn after the restore, so it uses unscaled points and is placed against the
    // printable size.
    painter.restore();
    if (options_.includePageNumber)
        PrintPages::drawFooter(painter, printable_,
                               QObject::tr("Page %1 of %2").arg(index + 1).arg(pageCount()),
                               Qt::AlignHCenter);
}

bool print(QPagedPaintDevice& device, RecordTableModel& model, RecordListDelegate& delegate,
           const QList<int>& columnWidths, const Options& options, const Progress& progress)
{
    // The cells are fitted with the screen's font measures: a printer of the screen's
    // resolution draws their texts at those measures, so nothing measured as fitting is cut.
    const Printing::Module* print = Printing::module();
    // Without a printing module, the device is handled as if it were not a printer.
    QPrinter* printer = print ? Printing::printerOf(device) : nullptr;
    if (printer)
        print->setResolution(*printer, PrintPages::widgetResolution());
    Job job(model, delegate, columnWidths);
    // Layout runs after the resolution change, using the device's page layout; its count drives
    // the page loop.
    const int total = job.layout(device.pageLayout(), options);

    // The print job and the PDF are titled with the database's name.
    const QString title = delegate.listViewDatabaseName();
    // A name already set on the printer or PDF writer is kept; only an empty one is replaced with
    // the database name.
    if (printer && print->docName(*printer).isEmpty())
        print->setDocName(*printer, title);
    else if (auto* writer = dynamic_cast<QPdfWriter*>(&device); writer && writer->title().isEmpty())
        writer->setTitle(title);

    PrintPages sheets(device);
    // If the paint session cannot start, nothing is drawn and false is returned.
    if (!sheets.begin())
        return false;
    for (int i = 0; i < total; ++i) {
        sheets.startPage();
        job.drawPage(sheets.painter(), i);
        // Progress is called after each drawn page with a 1-based count. Returning false aborts
        // the printer job, ends the session and returns false, which also keeps writePdf() from
        // committing.
        if (progress && !progress(i + 1, total)) {
            if (printer)
                print->abort(*printer);
            sheets.end();
            return false;
        }
    }
    // Ending the session decides the result.
    return sheets.end();
}

} // namespace RecordTablePrinter
