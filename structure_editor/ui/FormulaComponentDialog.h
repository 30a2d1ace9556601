#pragma once

#include "CalculationToken.h"
#include "OptionLists.h"

#include <QDialog>

#include <optional>

class QListWidget;
class QPushButton;

// The component window of a formula: the number fields and the four operators; one of them is
// chosen with the confirm button or a double click. Closing the window chooses nothing.
class FormulaComponentDialog : public QDialog {
    Q_OBJECT
public:
    FormulaComponentDialog(const OptionLists::NumberFields& numberFields, bool replacing,
                           QWidget* parent = nullptr);

    // The token chosen; nothing until a row of either list is selected.
    std::optional<CalculationToken> token() const;

    QListWidget* fieldsList() const { return fields_; }
    QListWidget* operatorList() const { return operators_; }
    QPushButton* confirmButton() const { return confirm_; }

private:
    void selectionChanged(QListWidget* list);
    void confirm();

    const OptionLists::NumberFields numberFields_;
    QListWidget* fields_;
    QListWidget* operators_;
    QPushButton* confirm_;
};
