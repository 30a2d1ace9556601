#pragma once

#include "PrintLayout.h"
#include "PrintOptions.h"
#include "RecordDict.h"

#include <QString>

#include <functional>
#include <memory>

class DatabaseDocument;
class FieldsView;
class QPagedPaintDevice;
class QUndoStack;
class QWidget;
class RecordFormController;
class PrintPages;

// Prints records as card forms: each record is shown in a form of its own that is never on
// screen, laid out at the print width and cut into pages, followed by its full-size picture
// pages when asked. The user's form is never touched.
class RecordCardPrinter {
public:
    // `askAccessCode` is the section's prompt, for the form's password editors.
    RecordCardPrinter(DatabaseDocument& document,
                      std::function<bool(const QString&)> askAccessCode);
    ~RecordCardPrinter();

    // The width the form takes when the pages are not fitted to the page (the form's width on
    // screen); 0 fits.
    void setOriginalWidth(double width) { originalWidth_ = width; }

    // The pages the records give on `device`'s page layout, without printing.
    QList<PrintLayout::Page> layout(QPagedPaintDevice& device, const RecordList& records,
                                    const PrintOptions& options);
    // Prints on a printer or a PDF writer whose page layout is set; false when it failed.
    bool print(QPagedPaintDevice& device, const RecordList& records, const PrintOptions& options);
    // A PDF file on A4 with the standard margins, written completely or not at all.
    bool writePdf(const QString& path, const RecordList& records, const PrintOptions& options);

    FieldsView* form() const { return view_; }

private:
    // Lays the pages out; prints them too when `sheets` is given.
    QList<PrintLayout::Page> run(QPagedPaintDevice& device, const RecordList& records,
                                 const PrintOptions& options, PrintPages* sheets);
    void showForPrint(const RecordDict& record, const PrintOptions& options, double width);

    DatabaseDocument& document_;
    std::unique_ptr<QWidget> window_;
    FieldsView* view_ = nullptr;
    std::unique_ptr<QUndoStack> undoStack_;
    std::unique_ptr<RecordFormController> controller_;
    double originalWidth_ = 0;
};
