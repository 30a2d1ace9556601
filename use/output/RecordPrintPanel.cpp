#include "RecordPrintPanel.h"

#include "AccessoryPrintViewController.h"
#include "ModalChild.h"
#include "PagePreview.h"
#include "PrintPages.h"
#include "Printing.h"

#include <QDialogButtonBox>
#include <QHBoxLayout>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

namespace {
RecordPrintPanel::DialogOverride& dialogOverride()
{
    static RecordPrintPanel::DialogOverride answer;
    return answer;
}
} // namespace

void RecordPrintPanel::setDialogOverride(DialogOverride answer)
{
    dialogOverride() = std::move(answer);
}

RecordPrintPanel::RecordPrintPanel(QWidget* window, const QString& settingsKey, bool withBackground,
                                   Paint paint, Pages pages)
    : QDialog(window ? window->window() : nullptr, window ? Qt::Sheet : Qt::Dialog),
      settingsKey_(settingsKey), paint_(std::move(paint)), pages_(std::move(pages)),
      options_(PrintOptions::load(settingsKey)),
      printer_(Printing::makePrinter(QPrinter::ScreenResolution))
{
    setWindowTitle(tr("Print"));
    // Widgets print at the screen's resolution, so their texts keep their size.
    PrintPages::setStandardLayout(*printer_);
    options_.store(settingsKey_);

    auto* layout = new QVBoxLayout(this);
    auto* body = new QHBoxLayout;
    accessory_ = new AccessoryPrintViewController(withBackground, this);
    accessory_->setOptions(options_);
    connect(accessory_, &AccessoryPrintViewController::optionsChanged, this,
            &RecordPrintPanel::takeOptions);
    body->addWidget(accessory_);
    if (pages_.layout) {
        pagePreview_ = new PagePreview(pages_.draw, this);
        pagePreview_->setObjectName(QStringLiteral("preview"));
        pagePreview_->setMinimumSize(420, 480);
        refreshPreview();
        body->addWidget(pagePreview_, 1);
    } else {
        preview_ = Printing::module()->makePreview(printer_.get(), this, [this](QPrinter* printer) {
            ++previewRefreshes_;
            paint_(*printer, options_);
        });
        preview_->setObjectName(QStringLiteral("preview"));
        preview_->setMinimumSize(420, 480);
        QMetaObject::invokeMethod(preview_, "fitInView");
        body->addWidget(preview_, 1);
    }
    layout->addLayout(body, 1);

    auto* buttons = new QDialogButtonBox(this);
    QPushButton* print = buttons->addButton(tr("Print…"), QDialogButtonBox::AcceptRole);
    print->setObjectName(QStringLiteral("print"));
    print->setDefault(true);
    buttons->addButton(QDialogButtonBox::Cancel)->setObjectName(QStringLiteral("cancel"));
    connect(buttons, &QDialogButtonBox::accepted, this, [this] {
        if (printWithDialog())
            accept();
    });
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    layout->addWidget(buttons);
    setAttribute(Qt::WA_DeleteOnClose);
}

RecordPrintPanel::~RecordPrintPanel()
{
    // A print dialog still up goes before the printer it works on.
    delete printDialog_.data();
}

void RecordPrintPanel::begin()
{
    setWindowModality(Qt::WindowModal);
    open();
}

void RecordPrintPanel::takeOptions(const PrintOptions& options)
{
    options_ = options;
    options_.store(settingsKey_);
    refreshPreview();
}

void RecordPrintPanel::refreshPreview()
{
    if (!pagePreview_) {
        QMetaObject::invokeMethod(preview_, "updatePreview");
        return;
    }
    ++previewRefreshes_;
    pagePreview_->setPages(printer_->pageLayout(), pages_.layout(printer_->pageLayout(), options_));
}

QWidget* RecordPrintPanel::preview() const
{
    return pagePreview_ ? static_cast<QWidget*>(pagePreview_) : preview_;
}

int RecordPrintPanel::previewPageCount() const
{
    return pagePreview_ ? pagePreview_->pageCount() : Printing::module()->pageCount(preview_);
}

bool RecordPrintPanel::printWithDialog()
{
    bool chosen = false;
    if (dialogOverride()) {
        chosen = dialogOverride()(*printer_);
    } else {
        // The database window may close (from a queued call) while the dialog is up: the panel
        // goes with it, and the dialog with the panel.
        const QPointer<RecordPrintPanel> self(this);
        // The same options on the dialog's own tab, kept in step with the panel's.
        auto* tab = new AccessoryPrintViewController(accessory_->printBackground() != nullptr);
        tab->setOptions(options_);
        connect(tab, &AccessoryPrintViewController::optionsChanged, this,
                [this](const PrintOptions& options) {
                    accessory_->setOptions(options);
                    takeOptions(options);
                });
        const ModalChild<QDialog> dialog(
            Printing::module()->makeDialog(printer_.get(), this, {tab}));
        printDialog_ = dialog.get();
        chosen = dialog->exec() == QDialog::Accepted;
        if (!self || !dialog)
            return false;
    }
    if (!chosen)
        return false;
    // Printing lets events through, and the window may close meanwhile, the panel with it: the
    // printer, the options and the painting stay until it has stopped.
    const QPointer<RecordPrintPanel> self(this);
    const std::shared_ptr<QPrinter> printer = printer_;
    const PrintOptions options = options_;
    const Paint paint = paint_;
    const bool ok = paint(*printer, options);
    if (!self)
        return false;
    // The dialog may have changed the paper.
    if (pagePreview_)
        refreshPreview();
    emit printed(ok);
    return ok;
}

#include "moc_RecordPrintPanel.cpp"
