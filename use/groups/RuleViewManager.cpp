/*
 * Runs the smart-group editor dialog: a name field, an all/any match box, and a scroll area of
 * rule rows. Each row shows one RuleEditorModel row as field and operator boxes, a value editor or
 * choice box, and remove and add buttons. The model holds the data and widgets only mirror it; a
 * user edit goes through a model setter before the row is refilled. Adding or removing a row
 * rebuilds every row widget. setCriterionTree must come before setRules, because rules are mapped
 * through the model's tree. OK and Cancel report to the delegate, whose answer to OK decides
 * whether the dialog closes.
 */
#include "RuleViewManager.h"

#include "CriterionItemViews.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QSignalBlocker>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

// Each row widget is this tall, and the scroll area is sized in whole rows.
constexpr int kRowHeight = 30;
// Past five rows the scroll area stops growing and scrolls instead.
constexpr int kMostVisibleRows = 5;

// Children of a row widget, found by name.
const char* const kFieldBox = "field";
const char* const kOperatorBox = "operator";
const char* const kChoiceBox = "choice";
const char* const kValueView = "value";
// The slot holds the value editor or the choice box, and fillRow replaces its content.
const char* const kValueSlot = "slot";

} // namespace

RuleViewManager::RuleViewManager(QWidget* parent) : QDialog(parent)
{
    setWindowTitle(tr("Smart Group"));
    auto* layout = new QVBoxLayout(this);

    auto* nameRow = new QHBoxLayout;
    nameRow->addWidget(new QLabel(tr("Smart Group Name:"), this));
    nameField_ = new QLineEdit(this);
    nameField_->setObjectName(QStringLiteral("smartGroupName"));
    nameField_->setAccessibleName(tr("Smart Group Name"));
    nameRow->addWidget(nameField_, 1);
    layout->addLayout(nameRow);

    auto* matchRow = new QHBoxLayout;
    matchRow->addWidget(new QLabel(tr("Match"), this));
    matchBox_ = new QComboBox(this);
    matchBox_->setObjectName(QStringLiteral("match"));
    // Item data 0 means all and 1 means any. setMatch and match go by this data, not by the item's
    // position.
    matchBox_->addItem(tr("all"), 0);
    matchBox_->addItem(tr("any"), 1);
    matchRow->addWidget(matchBox_);
    matchRow->addWidget(new QLabel(tr("of the following rules:"), this));
    matchRow->addStretch(1);
    layout->addLayout(matchRow);

    scrollArea_ = new QScrollArea(this);
    scrollArea_->setWidgetResizable(true);
    scrollArea_->setAccessibleName(tr("Rules"));
    // No horizontal scrolling: resizeToRows widens the area to fit the widest row instead.
    scrollArea_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    rowsWidget_ = new QWidget(scrollArea_);
    rowsLayout_ = new QVBoxLayout(rowsWidget_);
    rowsLayout_->setContentsMargins(4, 0, 4, 0);
    rowsLayout_->setSpacing(0);
    // Rows are inserted before this stretch, so it stays last and keeps the rows at the top.
    rowsLayout_->addStretch(1);
    scrollArea_->setWidget(rowsWidget_);
    layout->addWidget(scrollArea_);

    auto* buttons = new QDialogButtonBox(this);
    buttons->addButton(tr("Cancel"), QDialogButtonBox::RejectRole);
    QPushButton* okButton = buttons->addButton(tr("OK"), QDialogButtonBox::AcceptRole);
    okButton->setObjectName(QStringLiteral("ok"));
    okButton->setDefault(true);
    // OK and Cancel go through ok() and cancel() rather than straight to accept and reject, so the
    // delegate hears of them first.
    connect(buttons, &QDialogButtonBox::accepted, this, &RuleViewManager::ok);
    connect(buttons, &QDialogButtonBox::rejected, this, &RuleViewManager::cancel);
    layout->addWidget(buttons);
    // Only the width is set here; resizeToRows sets the height once rows exist.
    resize(720, height());
}

void RuleViewManager::setName(const QString& name)
{
    nameField_->setText(name);
}

QString RuleViewManager::name() const
{
    return nameField_->text();
}

void RuleViewManager::setMatch(int match)
{
    // An unknown match value leaves the box as it is.
    const int index = matchBox_->findData(match);
    if (index >= 0)
        matchBox_->setCurrentIndex(index);
}

int RuleViewManager::match() const
{
    return matchBox_->currentData().toInt();
}

void RuleViewManager::setCriterionTree(const CriterionTree& tree)
{
    model_.setTree(tree);
    rebuildRows();
}

void RuleViewManager::setRules(const QList<SmartRule>& rules)
{
    model_.setRules(rules);
    // The add button sits on a row: keep one to start from.
    if (model_.rowCount() == 0 && !model_.tree().criterionArray.isEmpty())
        model_.insertRow(0);
    rebuildRows();
}

void RuleViewManager::displayAttachedToWindow(QWidget* window)
{
    if (window && window->window()->focusWidget())
        window->window()->focusWidget()->clearFocus();
    // Window-modal and opened with open(), so this returns at once and the outcome arrives through
    // ok or cancel.
    setWindowModality(Qt::WindowModal);
    open();
}

void RuleViewManager::ok()
{
    // With no delegate, OK closes the dialog. Otherwise the delegate's answer to code 1 decides,
    // and a false answer keeps the dialog open.
    if (!delegate_ || delegate_->ruleViewDidClose(*this, 1))
        done(QDialog::Accepted);
}

void RuleViewManager::cancel()
{
    // The delegate's answer to code 0 is ignored: Cancel always closes the dialog.
    if (delegate_)
        delegate_->ruleViewDidClose(*this, 0);
    done(QDialog::Rejected);
}

void RuleViewManager::reject()
{
    // reject runs on Escape and on closing the window, so those reach the delegate the same way
    // Cancel does.
    cancel();
}

QWidget* RuleViewManager::rowWidget(int row) const
{
    // Null for any index without a widget, so the lookups below return null too.
    return row >= 0 && row < rowWidgets_.size() ? rowWidgets_.at(row) : nullptr;
}

QComboBox* RuleViewManager::fieldBox(int row) const
{
    QWidget* widget = rowWidget(row);
    return widget ? widget->findChild<QComboBox*>(kFieldBox) : nullptr;
}

QComboBox* RuleViewManager::operatorBox(int row) const
{
    QWidget* widget = rowWidget(row);
    return widget ? widget->findChild<QComboBox*>(kOperatorBox) : nullptr;
}

QComboBox* RuleViewManager::choiceBox(int row) const
{
    QWidget* widget = rowWidget(row);
    // findChild searches recursively, so this finds the choice box inside the slot.
    return widget ? widget->findChild<QComboBox*>(kChoiceBox) : nullptr;
}

QWidget* RuleViewManager::valueView(int row) const
{
    QWidget* widget = rowWidget(row);
    return widget ? widget->findChild<QWidget*>(kValueView) : nullptr;
}

void RuleViewManager::addRowAfter(int row)
{
    model_.insertRow(row + 1);
    rebuildRows();
}

void RuleViewManager::removeRow(int row)
{
    // With one row left this does nothing, matching the disabled minus button.
    if (model_.rowCount() <= 1)
        return; // a smart group keeps one rule at least
    model_.removeRows({row});
    rebuildRows();
}

int RuleViewManager::visibleRowCount() const
{
    return std::min(model_.rowCount(), kMostVisibleRows);
}

void RuleViewManager::rebuildRows()
{
    // Row widgets carry their index in their buttons' connections: remake them all.
    for (QWidget* widget : std::as_const(rowWidgets_))
        delete widget;
    // Deleting a row widget also takes it out of rowsLayout_ and deletes its boxes and buttons.
    rowWidgets_.clear();
    for (int row = 0; row < model_.rowCount(); ++row) {
        auto* widget = new QWidget(rowsWidget_);
        widget->setFixedHeight(kRowHeight);
        auto* layout = new QHBoxLayout(widget);
        layout->setContentsMargins(0, 2, 0, 2);
        auto* fieldBox = new QComboBox(widget);
        fieldBox->setObjectName(kFieldBox);
        for (const Criterion& field : model_.tree().criterionArray)
            fieldBox->addItem(field.name);
        auto* operatorBox = new QComboBox(widget);
        operatorBox->setObjectName(kOperatorBox);
        auto* slot = new QWidget(widget);
        slot->setObjectName(kValueSlot);
        auto* slotLayout = new QHBoxLayout(slot);
        slotLayout->setContentsMargins(0, 0, 0, 0);
        auto* minus = new QToolButton(widget);
        minus->setText(QStringLiteral("−"));
        minus->setObjectName(QStringLiteral("remove"));
        minus->setEnabled(model_.rowCount() > 1);
        auto* plus = new QToolButton(widget);
        plus->setText(QStringLiteral("+"));
        plus->setObjectName(QStringLiteral("add"));
        layout->addWidget(fieldBox);
        layout->addWidget(operatorBox);
        layout->addWidget(slot, 1);
        layout->addWidget(minus);
        layout->addWidget(plus);
        // Inserted at its own index, ahead of the trailing stretch.
        rowsLayout_->insertWidget(row, widget);
        rowWidgets_.append(widget);

        // activated fires only on a user's choice, so fillRow's setCurrentIndex calls never loop
        // back into the model.
        connect(fieldBox, &QComboBox::activated, this, [this, row](int index) {
            model_.setField(row, index);
            fillRow(row);
            // A new field or operator can bring a different value editor, and so a different row
            // width.
            resizeToRows();
        });
        connect(operatorBox, &QComboBox::activated, this, [this, row](int index) {
            model_.setOperator(row, index);
            fillRow(row);
            resizeToRows();
        });
        // Queued: the row goes away with the button that was clicked.
        connect(
            minus, &QToolButton::clicked, this, [this, row] { removeRow(row); },
            Qt::QueuedConnection);
        connect(
            plus, &QToolButton::clicked, this, [this, row] { addRowAfter(row); },
            Qt::QueuedConnection);
        fillRow(row);
    }
    resizeToRows();
}

// Shows the row's field, operators and the one value editor or choice list it needs now.
void RuleViewManager::fillRow(int row)
{
    QWidget* widget = rowWidget(row);
    const Criterion* field = model_.fieldNode(row);
    if (!widget || !field)
        return;
    const RuleRow& data = model_.row(row);
    QComboBox* fields = fieldBox(row);
    QComboBox* operators = operatorBox(row);
    // The boxes show the model's indexes. The operator list is rebuilt because it depends on the
    // field.
    fields->setCurrentIndex(data.field);
    operators->clear();
    for (const Criterion& op : field->children)
        operators->addItem(op.name);
    operators->setCurrentIndex(data.op);

    auto* slot = widget->findChild<QWidget*>(kValueSlot);
    // Only direct children are deleted; the old editor's or choice box's own inner widgets go with
    // them.
    for (QWidget* old : slot->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly))
        delete old;
    const Criterion* op = model_.operatorNode(row);
    const int item = model_.valueItem(row);
    if (item >= 0) {
        CriterionValueView* view =
            makeCriterionValueView(model_.tree().rulesTemplate.at(item), slot);
        view->setObjectName(kValueView);
        {
            // Blocked so that loading the model's value does not fire valueEdited and write it
            // straight back to the model.
            const QSignalBlocker blocker(view);
            view->setValue(model_.value(row));
        }
        slot->layout()->addWidget(view);
        // The view is captured to read its value on each edit. The connection ends when fillRow
        // deletes the view.
        connect(view, &CriterionValueView::valueEdited, this,
                [this, row, view] { model_.setValue(row, view->value()); });
    } else if (op && !op->children.isEmpty()) {
        // An operator with neither a value item nor children leaves the slot empty.
        auto* choices = new QComboBox(slot);
        choices->setObjectName(kChoiceBox);
        for (const Criterion& choice : op->children)
            choices->addItem(choice.name);
        choices->setCurrentIndex(data.choice);
        slot->layout()->addWidget(choices);
        connect(choices, &QComboBox::activated, this,
                [this, row](int index) { model_.setChoice(row, index); });
    }
}

void RuleViewManager::resizeToRows()
{
    const int visible = std::max(1, visibleRowCount());
    // At least one row high: with 0 or 1 rows the area is 30 px, with 3 rows 90 px, and with 8
    // rows 150 px, plus the frame at top and bottom.
    scrollArea_->setFixedHeight(kRowHeight * visible + 2 * scrollArea_->frameWidth());
    // Every row whole: field, operator, value and the two buttons, with room for the scroll
    // bar that more rows than shown bring.
    int widest = 0;
    for (const QWidget* row : std::as_const(rowWidgets_))
        widest = std::max(widest, row->sizeHint().width());
    const QMargins margins = rowsLayout_->contentsMargins();
    scrollArea_->setMinimumWidth(widest + margins.left() + margins.right() +
                                 scrollArea_->verticalScrollBar()->sizeHint().width() +
                                 2 * scrollArea_->frameWidth());
    // As high as the rows ask, never narrower than the user made it.
    layout()->activate();
    // Activating the layout first makes the size hints reflect the rows just built. The width only
    // grows, up to the minimum hint, while the height follows the hint, so the dialog also shrinks
    // when rows go.
    resize(std::max(width(), minimumSizeHint().width()), sizeHint().height());
}

#include "moc_RuleViewManager.cpp"
