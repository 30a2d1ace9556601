#pragma once

#include "PrintLayout.h"
#include "PrintOptions.h"
#include "RecordDict.h"
#include "RecordPrintPanel.h"

#include <QHash>
#include <QPageLayout>
#include <QString>

#include <functional>
#include <memory>

class DatabaseDocument;
class FieldsView;
class QPagedPaintDevice;
class QPainter;
class QUndoStack;
class QWidget;
class RecordFormController;
class PrintPages;

// Prints records as card forms: each record is shown in a form of its own that is never on
// screen, laid out at the print width and cut into pages, followed by its full-size picture
// pages when asked. The user's form is never touched. Each record's laid-out form is kept, so
// that laying the pages out again for other options and drawing one page are cheap.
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
    // The same on a page layout; the pages are kept for `drawPage`.
    QList<PrintLayout::Page> layout(const QPageLayout& pageLayout, const RecordList& records,
                                    const PrintOptions& options);
    // Draws page `index` of the last layout with its footer, `painter` in points at the top
    // left of the printable area.
    void drawPage(QPainter& painter, int index);
    // Prints on a printer or a PDF writer whose page layout is set; false when it failed.
    bool print(QPagedPaintDevice& device, const RecordList& records, const PrintOptions& options);
    // A PDF file on A4 with the standard margins, written completely or not at all.
    bool writePdf(const QString& path, const RecordList& records, const PrintOptions& options);

    // The print panel's pages of `records`, laid out and drawn by `printer`.
    static RecordPrintPanel::Pages previewPages(std::shared_ptr<RecordCardPrinter> printer,
                                                RecordList records);

    FieldsView* form() const { return view_; }

private:
    // What the form looks like for one record at one width, with or without its pictures.
    struct FormKey {
        qint64 recId = 0;
        int width = 0;
        bool images = true;
        bool operator==(const FormKey&) const = default;
        friend size_t qHash(const FormKey& key, size_t seed = 0)
        {
            return qHashMulti(seed, key.recId, key.width, key.images);
        }
    };
    struct FormShape {
        QList<QRectF> frames; // the visible editors
        QSizeF size;
        QList<double> lineTops; // where the lines of the texts start: a page may end there
    };

    // Lays the pages out; prints them too when `sheets` is given.
    QList<PrintLayout::Page> run(const QPageLayout& pageLayout, const RecordList& records,
                                 const PrintOptions& options, PrintPages* sheets);
    const FormShape& shapeOf(const RecordDict& record);
    // Shows record `index` of the last layout in the form, unless it shows it already.
    void showRecord(int index);
    void showForPrint(const RecordDict& record, const PrintOptions& options, double width);

    DatabaseDocument& document_;
    std::unique_ptr<QWidget> window_;
    FieldsView* view_ = nullptr;
    std::unique_ptr<QUndoStack> undoStack_;
    std::unique_ptr<RecordFormController> controller_;
    double originalWidth_ = 0;

    // The last layout.
    RecordList records_;
    PrintOptions options_;
    QList<PrintLayout::Page> pages_;
    QSizeF printable_;
    QSizeF picturePage_;
    int width_ = 0;

    QHash<FormKey, FormShape> shapes_;
    FormKey shown_;
    bool shownBackground_ = false;
};
