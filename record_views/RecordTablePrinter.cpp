#include "RecordTablePrinter.h"

#include "CellGeometry.h"
#include "FieldType.h"
#include "PrintPages.h"
#include "RecordCellDelegate.h"
#include "RecordListColumns.h"
#include "RecordListDelegate.h"
#include "RecordTableModel.h"
#include "TablePagination.h"

#include <QApplication>
#include <QFile>
#include <QPageLayout>
#include <QPainter>
#include <QPdfWriter>
#include <QPrinter>
#include <QSaveFile>
#include <QStyleOptionViewItem>

namespace RecordTablePrinter {

namespace {
constexpr double kHeaderHeight = 24;
} // namespace

bool writePdf(const QString& path, RecordTableModel& model, RecordListDelegate& delegate,
              const QList<int>& columnWidths, const Options& options)
{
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

bool print(QPagedPaintDevice& device, RecordTableModel& model, RecordListDelegate& delegate,
           const QList<int>& columnWidths, const Options& options)
{
    PrintPages sheets(device);
    const QSizeF paint = sheets.printableSize();
    TablePagination::Page page;
    page.width = paint.width();
    page.height = paint.height() - (options.includePageNumber ? PrintPages::kFooterHeight : 0);

    QList<double> widths;
    QList<bool> resizable;
    for (int c = 0; c < model.columnCount(); ++c) {
        widths.append(columnWidths.value(c, model.columns().at(c).width));
        resizable.append(model.columns().at(c).resizable);
    }
    const TablePagination::Layout layout = TablePagination::layout(
        widths, resizable, RecordListColumns::mainColumn(model.columns()), options.fitToPage, page);
    const double s = layout.page.scale;
    const double rowHeight = CellGeometry::kRowHeight;
    const QList<QRectF> pages = TablePagination::pageRects(
        model.rowCount(), rowHeight, kHeaderHeight, layout.cutWidths(), layout.cutPage());

    // Full-size pictures: only their paths now, each read when its page is drawn.
    QStringList pictures;
    if (options.printImages && options.fullSizeImages) {
        for (int r = 0; r < model.rowCount(); ++r) {
            const RecordPtr record = model.recordAt(r);
            for (const FieldDefinition& field : model.structure()) {
                if (field.type != FieldType::Image)
                    continue;
                const qint64 imageId = record->value(field.id).toLongLong();
                if (imageId <= 0)
                    continue;
                const QString stored = delegate.listViewImagePath(imageId);
                if (!QFile::exists(stored))
                    continue;
                const QString full = stored + QStringLiteral("_FR");
                pictures.append(QFile::exists(full) ? full : stored);
            }
        }
    }
    const int total = int(pages.size() + pictures.size());

    // The print job and the PDF are titled with the database's name.
    const QString title = delegate.listViewDatabaseName();
    if (auto* printer = dynamic_cast<QPrinter*>(&device); printer && printer->docName().isEmpty())
        printer->setDocName(title);
    else if (auto* writer = dynamic_cast<QPdfWriter*>(&device); writer && writer->title().isEmpty())
        writer->setTitle(title);

    RecordCellDelegate cells;
    cells.setForPrint(true);
    cells.setShowsImages(options.printImages);
    if (!sheets.begin())
        return false;
    QPainter& painter = sheets.painter();
    QFont font = QApplication::font();
    int number = 0;
    const auto foot = [&] {
        ++number;
        if (options.includePageNumber)
            sheets.drawFooter(QObject::tr("Page %1 of %2").arg(number).arg(total),
                              Qt::AlignHCenter);
    };
    // Columns `columns` at `lefts` (unscaled), the part `slice` of them (page units) drawn
    // `offset` points from the page's left edge.
    const auto drawColumns = [&](const QList<int>& columns, const QList<double>& lefts,
                                 const QRectF& slice, double offset) {
        painter.save();
        painter.translate(offset, 0);
        painter.setClipRect(QRectF(0, 0, slice.width(), slice.height()));
        painter.translate(-slice.x(), -slice.y());
        painter.scale(s, s);
        painter.setFont(font);
        const QRectF area(slice.x() / s, slice.y() / s, slice.width() / s, slice.height() / s);
        if (area.y() < kHeaderHeight) {
            for (int i = 0; i < columns.size(); ++i) {
                const int c = columns.at(i);
                const QRectF header(lefts.at(i), 0, layout.widths.at(c), kHeaderHeight);
                if (!header.intersects(area))
                    continue;
                painter.fillRect(header, QColor(235, 235, 235));
                painter.setPen(Qt::black);
                painter.drawText(header.adjusted(4, 0, -4, 0), Qt::AlignVCenter | Qt::AlignLeft,
                                 model.headerData(c, Qt::Horizontal).toString());
            }
        }
        const int first = std::max(0, int((area.y() - kHeaderHeight) / rowHeight));
        for (int r = first; r < model.rowCount(); ++r) {
            const double top = kHeaderHeight + r * rowHeight;
            if (top >= area.bottom())
                break;
            for (int i = 0; i < columns.size(); ++i) {
                const int c = columns.at(i);
                QStyleOptionViewItem option;
                option.rect = QRectF(lefts.at(i), top, layout.widths.at(c), rowHeight).toRect();
                if (!QRectF(option.rect).intersects(area))
                    continue;
                option.font = font;
                option.palette = QApplication::palette();
                cells.paint(&painter, option, model.index(r, c));
            }
        }
        painter.restore();
    };
    const QList<int> cut = layout.cutColumns();
    QList<double> cutLefts;
    double x = 0;
    for (int c : cut) {
        cutLefts.append(x);
        x += layout.widths.at(c);
    }
    for (const QRectF& rect : pages) {
        sheets.startPage();
        double offset = 0;
        // A table split across pages repeats its main column on each, so that every page
        // tells whose rows it holds.
        if (layout.repeated >= 0) {
            const double width = layout.widths.at(layout.repeated) * s;
            drawColumns({layout.repeated}, {0}, QRectF(0, rect.y(), width, rect.height()), 0);
            offset = width;
        }
        drawColumns(cut, cutLefts, rect, offset);
        foot();
    }
    for (const QString& picturePath : std::as_const(pictures)) {
        sheets.startPage();
        sheets.drawFullSizePicture(picturePath, QSizeF(page.width, page.height));
        foot();
    }
    return sheets.end();
}

} // namespace RecordTablePrinter
