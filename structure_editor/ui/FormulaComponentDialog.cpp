/*
 * Shows a modal picker with two side-by-side lists: the labels of the given number fields and the
 * four operator characters. Selecting a row in one list clears the other, so token() sees at most
 * one selection and turns its row back into a field or operator token. The confirm button is
 * enabled only while token() has a value, and confirm() accepts only then; the caller reads
 * token() after the dialog is accepted.
 */
#include "FormulaComponentDialog.h"

#include <QDialogButtonBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>

namespace {
// Row i of the operator list is character i of this string, so token() maps a selected row back by
// index; for example, row 2 gives '*'.
const QString kOperators = QStringLiteral("+-*/");
}

FormulaComponentDialog::FormulaComponentDialog(const OptionLists::NumberFields& numberFields,
                                               bool replacing, QWidget* parent)
    : QDialog(parent), numberFields_(numberFields), fields_(new QListWidget(this)),
      operators_(new QListWidget(this)),
      confirm_(new QPushButton(replacing ? tr("Replace") : tr("Add"), this))
{
    setWindowTitle(tr("Add Component"));
    setModal(true);
    // Rows are added in numberFields_ order, so a selected row indexes numberFields_ directly in
    // token().
    for (const auto& field : numberFields_)
        fields_->addItem(field.second);
    for (QChar op : kOperators)
        operators_->addItem(QString(op));

    auto* lists = new QHBoxLayout;
    for (auto [list, title] :
         {std::pair{fields_, tr("Number fields")}, std::pair{operators_, tr("Operators")}}) {
        auto* column = new QVBoxLayout;
        column->addWidget(new QLabel(title, this));
        column->addWidget(list);
        lists->addLayout(column);
        // The list is captured by value, so the handler knows which of the two lists changed.
        connect(list, &QListWidget::itemSelectionChanged, this,
                [this, view = list] { selectionChanged(view); });
        connect(list, &QListWidget::itemDoubleClicked, this, [this] { confirm(); });
    }
    auto* buttons = new QDialogButtonBox(this);
    buttons->addButton(confirm_, QDialogButtonBox::AcceptRole);
    buttons->addButton(QDialogButtonBox::Cancel);
    // Accepting goes through confirm() rather than accept(), so it cannot close the dialog without
    // a chosen token.
    connect(buttons, &QDialogButtonBox::accepted, this, [this] { confirm(); });
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    confirm_->setEnabled(false);

    auto* layout = new QVBoxLayout(this);
    layout->addLayout(lists);
    layout->addWidget(buttons);
}

void FormulaComponentDialog::selectionChanged(QListWidget* list)
{
    // At most one of the two lists holds a selection.
    QListWidget* other = list == fields_ ? operators_ : fields_;
    if (!list->selectedItems().isEmpty() && !other->selectedItems().isEmpty()) {
        // Clearing would emit itemSelectionChanged on the other list and re-enter this handler;
        // the blocker stops that, and row -1 also drops its current item.
        const QSignalBlocker block(other);
        other->clearSelection();
        other->setCurrentRow(-1);
    }
    confirm_->setEnabled(token().has_value());
}

std::optional<CalculationToken> FormulaComponentDialog::token() const
{
    const QList<QListWidgetItem*> field = fields_->selectedItems();
    if (!field.isEmpty()) {
        const int row = fields_->row(field.first());
        // The bounds check turns a row with no matching entry into no token rather than an
        // out-of-range at().
        if (row >= 0 && row < numberFields_.size())
            return CalculationToken::field(numberFields_.at(row).first);
    }
    const QList<QListWidgetItem*> op = operators_->selectedItems();
    if (!op.isEmpty()) {
        const int row = operators_->row(op.first());
        if (row >= 0 && row < kOperators.size())
            return CalculationToken::oper(kOperators.at(row));
    }
    return std::nullopt;
}

void FormulaComponentDialog::confirm()
{
    // A double click on an empty part of a list chooses nothing.
    if (token())
        accept();
}

#include "moc_FormulaComponentDialog.cpp"
