/*
 * Builds the print-option check boxes and keeps a PrintOptions copy in step with them. setOptions
 * fills the boxes while filling_ is set, so the toggled signals it causes neither write back nor
 * emit. A user toggle goes to takeChange, which reads every box into options_ and emits
 * optionsChanged. localizedSummaryItems reports each box under its option key as Yes or No.
 */
#include "AccessoryPrintViewController.h"

#include <QCheckBox>
#include <QVBoxLayout>

AccessoryPrintViewController::AccessoryPrintViewController(bool withBackground, QWidget* parent)
    : QWidget(parent)
{
    setWindowTitle(QStringLiteral("Cardexo"));
    auto* layout = new QVBoxLayout(this);
    // Each box is named with its option key, the same key the summary uses, and every toggle runs
    // takeChange.
    const auto box = [&](const QString& text, const QString& name) {
        auto* check = new QCheckBox(text, this);
        check->setObjectName(name);
        layout->addWidget(check);
        connect(check, &QCheckBox::toggled, this, &AccessoryPrintViewController::takeChange);
        return check;
    };
    includeRecordNumber_ = box(tr("Print page numbers"), PrintOptions::kIncludePageNumber);
    fitToPage_ = box(tr("Fit to page width"), PrintOptions::kFitToPage);
    printImages_ = box(tr("Print pictures"), PrintOptions::kPrintImages);
    printFullResImages_ = box(tr("Print full-size pictures"), PrintOptions::kFullSizeImg);
    // Without a background printBackground_ stays null, and each later use checks it.
    if (withBackground) {
        printBackground_ = box(tr("Print background"), PrintOptions::kPrintBackground);
        printBackground_->setToolTip(tr("The colour and the picture behind the form"));
    }
    layout->addStretch(1);
    // Shows the default options_ in the boxes.
    setOptions(options_);
}

void AccessoryPrintViewController::setOptions(const PrintOptions& options)
{
    filling_ = true;
    options_ = options;
    includeRecordNumber_->setChecked(options.includePageNumber);
    fitToPage_->setChecked(options.fitToPage);
    printImages_->setChecked(options.printImages);
    printFullResImages_->setChecked(options.fullSizeImg);
    printFullResImages_->setEnabled(options.printImages);
    if (printBackground_)
        printBackground_->setChecked(options.printBackground);
    filling_ = false;
}

void AccessoryPrintViewController::takeChange()
{
    if (filling_)
        return;
    options_.includePageNumber = includeRecordNumber_->isChecked();
    options_.fitToPage = fitToPage_->isChecked();
    options_.printImages = printImages_->isChecked();
    // Its state stays while disabled, and comes back with the pictures.
    options_.fullSizeImg = printFullResImages_->isChecked();
    // Full-size pictures only apply while pictures are printed.
    printFullResImages_->setEnabled(options_.printImages);
    if (printBackground_)
        options_.printBackground = printBackground_->isChecked();
    emit optionsChanged(options_);
}

QList<AccessoryPrintViewController::SummaryItem>
AccessoryPrintViewController::localizedSummaryItems() const
{
    const auto item = [](const QString& key, const QCheckBox* box) {
        return SummaryItem{key, box->isChecked() ? tr("Yes") : tr("No")};
    };
    QList<SummaryItem> items{item(PrintOptions::kIncludePageNumber, includeRecordNumber_),
                             item(PrintOptions::kFitToPage, fitToPage_),
                             item(PrintOptions::kPrintImages, printImages_),
                             item(PrintOptions::kFullSizeImg, printFullResImages_)};
    if (printBackground_)
        items.append(item(PrintOptions::kPrintBackground, printBackground_));
    return items;
}

#include "moc_AccessoryPrintViewController.cpp"
