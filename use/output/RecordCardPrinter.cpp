#include "RecordCardPrinter.h"

#include "DatabaseDocument.h"
#include "DateFieldEditor.h"
#include "FieldEditor.h"
#include "FieldsView.h"
#include "LargeTextFieldEditor.h"
#include "PictureFieldEditor.h"
#include "PrintPages.h"
#include "RecordFormController.h"

#include <QPageLayout>
#include <QPagedPaintDevice>
#include <QPdfWriter>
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
    view_ = new FieldsView(window_.get());
    controller_ = std::make_unique<RecordFormController>(document_.store(), view_, undoStack_.get(),
                                                         std::move(askAccessCode));
    controller_->load();
    for (FieldEditor* editor : controller_->form().editors())
        editor->setForPrint(true);
    view_->setBackgroundForPrint();
    window_->resize(800, 600);
    window_->show();
}

RecordCardPrinter::~RecordCardPrinter() = default;

void RecordCardPrinter::showForPrint(const RecordDict& record, const PrintOptions& options,
                                     double width)
{
    view_->resize(int(width), view_->height());
    window_->resize(int(width), window_->height());
    view_->setPrintBackground(options.printBackground);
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

QList<PrintLayout::Page> RecordCardPrinter::run(QPagedPaintDevice& device,
                                                const RecordList& records,
                                                const PrintOptions& options, PrintPages* sheets)
{
    const QPageLayout pageLayout = device.pageLayout();
    const QRectF paper = pageLayout.fullRect(QPageLayout::Point);
    const QMarginsF margins = pageLayout.margins(QPageLayout::Point);
    FormGeometry::PageGeometry page;
    page.paper = paper.size();
    page.left = margins.left();
    page.right = margins.right();
    page.top = margins.top();
    page.bottom = margins.bottom();
    page.includePageNumber = options.includePageNumber;
    const QSizeF printable = pageLayout.paintRect(QPageLayout::Point).size();
    const QSizeF picturePage(printable.width(),
                             printable.height() -
                                 (options.includePageNumber ? PrintPages::kFooterHeight : 0));
    const double original = originalWidth_ > 0 ? originalWidth_ : printable.width();
    const double width = FormGeometry::printWidth(page, options.fitToPage, original);
    const QString imagesFolder = document_.store().imagesPath();
    const FieldStructure& structure = document_.store().dbStructure();

    QList<PrintLayout::Page> pages;
    double y = 0;
    const int total = int(records.size());
    for (int t = 0; t < total; ++t) {
        const RecordPtr& record = records.at(t);
        if (!record)
            continue;
        showForPrint(*record, options, width);
        PrintLayout::RecordPages recordPages;
        recordPages.formPages = view_->pagesWithPrintInfo(page);
        recordPages.formHeight = view_->height();
        if (options.fullSizePages())
            recordPages.pictures = PrintLayout::imagesOfRecord(*record, structure, imagesFolder);
        const qsizetype first = pages.size();
        PrintLayout::appendRecord(pages, y, t, recordPages, picturePage);
        if (!sheets)
            continue;
        // Printed while the form shows this record.
        for (qsizetype i = first; i < pages.size(); ++i) {
            const PrintLayout::Page& one = pages.at(i);
            sheets->startPage();
            if (one.isPicture()) {
                sheets->drawFullSizePicture(one.picture, picturePage);
            } else {
                QPainter& painter = sheets->painter();
                painter.save();
                painter.setClipRect(QRectF(QPointF(0, 0), one.formRect.size()));
                view_->render(&painter, QPoint(0, 0), QRegion(one.formRect.toAlignedRect()));
                painter.restore();
            }
            if (options.includePageNumber)
                sheets->drawFooter(PrintLayout::footerText(0, t + 1, total), Qt::AlignRight);
        }
    }
    return pages;
}

QList<PrintLayout::Page> RecordCardPrinter::layout(QPagedPaintDevice& device,
                                                   const RecordList& records,
                                                   const PrintOptions& options)
{
    return run(device, records, options, nullptr);
}

bool RecordCardPrinter::print(QPagedPaintDevice& device, const RecordList& records,
                              const PrintOptions& options)
{
    PrintPages sheets(device);
    if (!sheets.begin())
        return false;
    run(device, records, options, &sheets);
    return sheets.end();
}

bool RecordCardPrinter::writePdf(const QString& path, const RecordList& records,
                                 const PrintOptions& options)
{
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    QPdfWriter writer(&file);
    writer.setResolution(PrintPages::widgetResolution());
    PrintPages::setStandardLayout(writer);
    if (!print(writer, records, options))
        return false;
    return file.commit();
}
