#pragma once

#include "PrintOptions.h"

#include <QWidget>

class QCheckBox;

// The program's own options in the print dialog and the print panel: page numbers, fit to
// page, pictures, full-size pictures and, for the card form, the background. Every change is
// kept here and announced, so that the owner stores the options and the preview follows.
class AccessoryPrintViewController : public QWidget {
    Q_OBJECT
public:
    // `withBackground`: the card form's accessory; without, the record table's.
    explicit AccessoryPrintViewController(bool withBackground, QWidget* parent = nullptr);

    // Fills the check boxes; the full-size box is enabled only with the pictures.
    void setOptions(const PrintOptions& options);
    const PrintOptions& options() const { return options_; }

    struct SummaryItem {
        QString name;
        QString description; // "Yes" or "No"
        bool operator==(const SummaryItem&) const = default;
    };
    // One item per option, in the order of the check boxes.
    QList<SummaryItem> localizedSummaryItems() const;

    QCheckBox* includeRecordNumber() const { return includeRecordNumber_; }
    QCheckBox* fitToPage() const { return fitToPage_; }
    QCheckBox* printImages() const { return printImages_; }
    QCheckBox* printFullResImages() const { return printFullResImages_; }
    QCheckBox* printBackground() const { return printBackground_; }

signals:
    void optionsChanged(const PrintOptions& options);

private:
    void takeChange();

    QCheckBox* includeRecordNumber_ = nullptr;
    QCheckBox* fitToPage_ = nullptr;
    QCheckBox* printImages_ = nullptr;
    QCheckBox* printFullResImages_ = nullptr;
    QCheckBox* printBackground_ = nullptr;
    PrintOptions options_;
    bool filling_ = false;
};
