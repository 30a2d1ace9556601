#pragma once

#include "PrintOptions.h"

#include <QDialog>
#include <QPointer>

#include <functional>
#include <memory>

class AccessoryPrintViewController;
class PagePreview;
class QPageLayout;
class QPainter;
class QPrinter;

// The print panel of records: a sheet on the database window with the preview of the pages
// and the program's options beside it; Print… opens the print dialog, whose extra tab holds the
// same options. Every option change is stored under the panel's settings key and the preview
// follows. The panel prints through the function it is given and touches nothing else. It is
// made only once the print module is there (Printing::module()).
class RecordPrintPanel : public QDialog {
    Q_OBJECT
public:
    // Draws the pages on a printer (the preview's or the chosen one) with the options.
    using Paint = std::function<bool(QPrinter& printer, const PrintOptions& options)>;
    // Pages that can be drawn one at a time: `layout` gives their count for the options,
    // `draw` one page of the last layout (painter in points at the printable area's top left).
    // With them the preview draws only the pages in view.
    struct Pages {
        std::function<int(const QPageLayout& layout, const PrintOptions& options)> layout;
        std::function<void(QPainter& painter, int index)> draw;
    };

    // The options come from `settingsKey` (the defaults when none are stored) and are stored
    // there at once. `withBackground`: the card form's options; without, the record table's.
    RecordPrintPanel(QWidget* window, const QString& settingsKey, bool withBackground, Paint paint,
                     Pages pages = {});
    ~RecordPrintPanel() override;

    // Shows the panel as a sheet; it deletes itself when it closes.
    void begin();

    // Runs the print dialog and prints when it is accepted; true when printed.
    bool printWithDialog();

    const PrintOptions& options() const { return options_; }
    AccessoryPrintViewController* accessory() const { return accessory_; }
    // The preview: a `PagePreview` when pages were given, else Qt's, which draws every page.
    QWidget* preview() const;
    PagePreview* pagePreview() const { return pagePreview_; }
    int previewPageCount() const;
    QPrinter& printer() { return *printer_; }
    int previewRefreshes() const { return previewRefreshes_; }

    // Tests answer the print dialog: true prints on the printer as they set it up.
    using DialogOverride = std::function<bool(QPrinter& printer)>;
    static void setDialogOverride(DialogOverride answer);

signals:
    // After the pages went to the printer: true when they were printed.
    void printed(bool ok);

private:
    void takeOptions(const PrintOptions& options);
    void refreshPreview();

    QString settingsKey_;
    Paint paint_;
    Pages pages_;
    PrintOptions options_;
    std::shared_ptr<QPrinter> printer_;
    AccessoryPrintViewController* accessory_ = nullptr;
    QWidget* preview_ = nullptr; // Qt Print Support's, when the pages are not our own
    PagePreview* pagePreview_ = nullptr;
    QPointer<QDialog> printDialog_; // while printWithDialog() runs it
    int previewRefreshes_ = 0;
};
