/*
 * Prints records as card forms through a window that is shown but never put on screen, which holds
 * a FieldsView driven by its own controller and undo stack. run lays the pages out: for each
 * record, shapeOf shows the record once per record, width and pictures choice and caches its
 * editor frames, size and text line tops; fitScale then chooses between shrinking the form onto
 * one page and cutting it with FormGeometry::pageRects; appendRecord stacks the pages. drawPage
 * reads the records_ and pages_ of the last run, so it must follow a layout; it shows the page's
 * record again only when the form shows another one.
 */
#include "RecordCardPrinter.h"

#include "DatabaseDocument.h"
#include "DateFieldEditor.h"
#include "FieldEditor.h"
#include "FieldsView.h"
#include "FormTextField.h"
#include "LargeTextFieldEditor.h"
#include "PictureFieldEditor.h"
#include "Pictures.h"
#include "PrintPages.h"
#include "Printing.h"
#include "RecordFormController.h"
#include "TablePagination.h"

#include <QApplication>
#include <QPageLayout>
#include <QPagedPaintDevice>
#include <QPdfWriter>
#include <QPicture>
#include <QSaveFile>
#include <QUndoStack>
#include <QWidget>

RecordCardPrinter::RecordCardPrinter(DatabaseDocument& document,
                                     std::function<bool(const QString&)> askAccessCode)
    : document_(document), window_(std::make_unique<QWidget>()),
      undoStack_(std::make_unique<QUndoStack>())
{
    // Shown, so that every editor is laid out as on screen, but never put on the screen.
    window_->setAttribute(Qt::WA_DontShowOnScreen);
    // window_ owns the view as its parent, so no separate owner is kept.
    view_ = new FieldsView(window_.get());
    controller_ = std::make_unique<RecordFormController>(document_, view_, undoStack_.get(),
                                                         std::move(askAccessCode));
    // A page is rendered as soon as its record is shown: its pictures must be there.
    controller_->form().setWaitsForPictures(true);
    // Editors exist only once the controller has loaded, so setForPrint is applied after load.
    controller_->load();
    for (FieldEditor* editor : controller_->form().editors())
        editor->setForPrint(true);
    view_->setBackgroundForPrint();
    window_->resize(800, 600);
    // Showing the window makes Qt lay the editors out, which the shapes measured later depend on.
    window_->show();
}

RecordCardPrinter::~RecordCardPrinter() = default;

void RecordCardPrinter::showForPrint(const RecordDict& record, const PrintOptions& options,
                                     double width)
{
    // shown_ remembers what the form now shows, so showRecord can skip showing it again; the width
    // is cut to an int, so 523.7 becomes 523.
    shown_ = FormKey{record.recId, int(width), options.printImages};
    shownBackground_ = options.printBackground;
    view_->resize(int(width), view_->height());
    window_->resize(int(width), window_->height());
    view_->setPrintBackground(options.printBackground);
    // After the record is shown, each picture, large text and date editor is resized to its
    // content at the new width, and pictures are hidden when they are not printed.
    controller_->showRecord(record.recId);
    for (FieldEditor* editor : controller_->form().editors()) {
        if (auto* picture = qobject_cast<PictureFieldEditor*>(editor)) {
            picture->hideImage(!options.printImages);
            picture->resizeImageView();
        } else if (auto* large = qobject_cast<LargeTextFieldEditor*>(editor)) {
            large->resizeTextField();
        } else if (auto* date = qobject_cast<DateFieldEditor*>(editor)) {
            date->resizeDateField();
        }
    }
    const QList<FieldsView::Row> rows = view_->rows();
    view_->setArray(rows);
}

namespace {

// The footer in the band kept free at the foot of the printable area, in points.
void drawFooter(QPainter& painter, const QSizeF& printable, const QString& text)
{
    // Clipping is turned off so that a clip set by the caller does not hide the footer; the band
    // is the bottom 20 points, so a printable area 770 high puts the text between 750 and 770.
    painter.save();
    painter.setClipping(false);
    painter.setPen(Qt::black);
    QFont font = QApplication::font();
    font.setPixelSize(13);
    painter.setFont(font);
    painter.drawText(QRectF(0, printable.height() - 20, printable.width(), 20),
                     Qt::AlignRight | Qt::AlignVCenter, text);
    painter.restore();
}

} // namespace

const RecordCardPrinter::FormShape& RecordCardPrinter::shapeOf(const RecordDict& record)
{
    // A cached shape is reused for the same record, width and pictures choice, whatever the
    // background.
    const FormKey key{record.recId, width_, options_.printImages};
    auto found = shapes_.constFind(key);
    if (found != shapes_.constEnd())
        return *found;
    // On a cache miss the record is shown, which also updates shown_, and its layout is measured.
    showForPrint(record, options_, width_);
    FormShape shape;
    for (const FieldsView::Row& row : view_->rows())
        for (FieldEditor* editor : row)
            if (editor->isVisibleTo(view_)) {
                shape.frames.append(QRectF(editor->geometry()));
                for (const FormTextField* text : editor->findChildren<FormTextField*>()) {
                    // A text's top in view coordinates plus each of its line tops gives where each
                    // line starts in the form: a field at 200 with lines at 0 and 16 gives 200 and
                    // 216.
                    const double top = text->mapTo(view_, QPoint(0, 0)).y();
                    for (const double line : text->lineTops())
                        shape.lineTops.append(top + line);
                }
            }
    shape.size = QSizeF(view_->size());
    return *shapes_.insert(key, shape);
}

void RecordCardPrinter::showRecord(int index)
{
    // run skips null records, so a page never points to one.
    const RecordDict& record = *records_.at(index);
    const FormKey key{record.recId, width_, options_.printImages};
    // The background is not part of FormKey because it changes only the painting, not the shape,
    // so it is compared on its own.
    if (key == shown_ && shownBackground_ == options_.printBackground)
        return;
    showForPrint(record, options_, width_);
}

QList<PrintLayout::Page> RecordCardPrinter::run(const QPageLayout& pageLayout,
                                                const RecordList& records,
                                                const PrintOptions& options, PrintPages* sheets)
{
    // Every measure below is in points.
    const QRectF paper = pageLayout.fullRect(QPageLayout::Point);
    const QMarginsF margins = pageLayout.margins(QPageLayout::Point);
    FormGeometry::PageGeometry page;
    page.paper = paper.size();
    page.left = margins.left();
    page.right = margins.right();
    page.top = margins.top();
    page.bottom = margins.bottom();
    page.includePageNumber = options.includePageNumber;
    records_ = records;
    options_ = options;
    printable_ = pageLayout.paintRect(QPageLayout::Point).size();
    // Picture pages and the fitting height lose the footer band when page numbers are printed.
    picturePage_ =
        QSizeF(printable_.width(),
               printable_.height() - (options.includePageNumber ? PrintPages::kFooterHeight : 0));
    // The form's own width is used when it is set; otherwise the printable width is.
    const double original = originalWidth_ > 0 ? originalWidth_ : printable_.width();
    // The width is kept as an int so that FormKey matches from one layout to the next.
    width_ = int(FormGeometry::printWidth(page, options.fitToPage, original));
    const QString imagesFolder = document_.store().imagesPath();
    const FieldStructure& structure = document_.store().structure().dbStructure();

    // Each run starts a new stack at y 0.
    pages_.clear();
    double y = 0;
    for (int t = 0; t < int(records.size()); ++t) {
        const RecordPtr& record = records.at(t);
        // A null record adds no pages, but t still advances, so recordIndex keeps its position in
        // records.
        if (!record)
            continue;
        const FormShape& shape = shapeOf(*record);
        PrintLayout::RecordPages recordPages;
        // For example, a shape of 600 by 900 on a picture page 770 high gives a factor of 0.856
        // and one form page of about 513 by 770.
        recordPages.scale = PrintLayout::fitScale(shape.size, picturePage_);
        if (recordPages.scale < 1)
            recordPages.formPages = {QRectF(QPointF(0, 0), shape.size * recordPages.scale)};
        else
            recordPages.formPages =
                FormGeometry::pageRects(shape.frames, shape.size, page, shape.lineTops);
        recordPages.formHeight = shape.size.height() * recordPages.scale;
        if (options.fullSizePages())
            recordPages.pictures = PrintLayout::imagesOfRecord(*record, structure, imagesFolder);
        // first marks where this record's pages begin, so that only those pages are printed now.
        const qsizetype first = pages_.size();
        PrintLayout::appendRecord(pages_, y, t, recordPages, picturePage_);
        if (!sheets)
            continue;
        for (qsizetype i = first; i < pages_.size(); ++i) {
            // Printing right after each record is laid out finds that record still shown, so
            // drawPage does not show it again.
            sheets->startPage();
            drawPage(sheets->painter(), int(i));
        }
    }
    return pages_;
}

void RecordCardPrinter::drawPage(QPainter& painter, int index)
{
    const PrintLayout::Page& one = pages_.at(index);
    if (one.isPicture()) {
        // The picture is decoded on every draw, and one that fails to decode leaves the page blank
        // apart from the footer.
        const QImage picture = Pictures::decodeFile(one.picture);
        if (!picture.isNull())
            painter.drawImage(TablePagination::fittedPicture(QSizeF(picture.size()), picturePage_),
                              picture);
    } else {
        showRecord(one.recordIndex);
        // The part in the form's units, ending at the page's foot where one editor taller than
        // a page makes it longer.
        const QRectF shown = QRectF(QPointF(0, 0), one.formRect.size())
                                 .intersected(QRectF(QPointF(0, 0), picturePage_ / one.scale));
        // toAlignedRect widens the part outward to whole pixels.
        const QRegion part(one.formRect.toAlignedRect());
        painter.save();
        // Scaling comes before the clip, so the clip and the rendering are both in form units.
        painter.scale(one.scale, one.scale);
        painter.setClipRect(shown);
        // Only a printer goes through a recorded picture; other devices, such as a preview image
        // or a PDF writer, are rendered into directly.
        if (painter.device() && painter.device()->devType() == QInternal::Printer) {
            // Widgets rendered straight onto a printer go through one picture of the page;
            // recorded first, their texts and lines reach the printer as texts and lines.
            QPicture recorded;
            {
                QPainter recorder(&recorded);
                // Clipped from the start: the editors' own clips then narrow the part when
                // played, rather than replace it.
                recorder.setClipRect(shown);
                view_->render(&recorder, QPoint(0, 0), part);
            }
            // The recording plays back at the origin, under the painter's scale and clip.
            painter.drawPicture(QPointF(0, 0), recorded);
        } else {
            view_->render(&painter, QPoint(0, 0), part);
        }
        painter.restore();
    }
    // The footer is drawn after restore, in unscaled points; the page of recordIndex 2 among 5
    // records reads "Record 3 of 5".
    if (options_.includePageNumber)
        drawFooter(painter, printable_,
                   PrintLayout::footerText(0, one.recordIndex + 1, int(records_.size())));
}

QList<PrintLayout::Page> RecordCardPrinter::layout(QPagedPaintDevice& device,
                                                   const RecordList& records,
                                                   const PrintOptions& options)
{
    // Nothing is printed, but pages_ and records_ are kept for drawPage.
    return run(device.pageLayout(), records, options, nullptr);
}

QList<PrintLayout::Page> RecordCardPrinter::layout(const QPageLayout& pageLayout,
                                                   const RecordList& records,
                                                   const PrintOptions& options)
{
    return run(pageLayout, records, options, nullptr);
}

RecordPrintPanel::Pages RecordCardPrinter::previewPages(std::shared_ptr<RecordCardPrinter> printer,
                                                        RecordList records)
{
    RecordPrintPanel::Pages pages;
    // The lambdas hold the shared printer, so it lives as long as the panel keeps them; draw uses
    // whichever layout ran last.
    pages.layout = [printer, records](const QPageLayout& layout, const PrintOptions& options) {
        return int(printer->layout(layout, records, options).size());
    };
    pages.draw = [printer](QPainter& painter, int index) { printer->drawPage(painter, index); };
    return pages;
}

bool RecordCardPrinter::print(QPagedPaintDevice& device, const RecordList& records,
                              const PrintOptions& options)
{
    // The recorded form's fonts are sized for the printer's resolution: the screen's keeps
    // them as large as in the form.
    const Printing::Module* print = Printing::module();
    // The resolution is set only when a printing module exists and the device is a printer.
    if (QPrinter* printer = print ? Printing::printerOf(device) : nullptr)
        print->setResolution(*printer, PrintPages::widgetResolution());
    PrintPages sheets(device);
    // When the device cannot begin, no page is laid out or printed.
    if (!sheets.begin())
        return false;
    // The result is what ending the pages reports.
    run(device.pageLayout(), records, options, &sheets);
    return sheets.end();
}

bool RecordCardPrinter::writePdf(const QString& path, const RecordList& records,
                                 const PrintOptions& options)
{
    // QSaveFile replaces the file only on commit, so each early return leaves the file at path
    // untouched.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    QPdfWriter writer(&file);
    // The writer uses the widget resolution, so rendered editors keep their on-screen sizes.
    writer.setResolution(PrintPages::widgetResolution());
    PrintPages::setStandardLayout(writer);
    if (!print(writer, records, options))
        return false;
    return file.commit();
}
