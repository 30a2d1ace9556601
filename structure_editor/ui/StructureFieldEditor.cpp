/*
 * Builds the box for one field: a header band and a body whose controls depend on the field type.
 * The body has a label edit unless the field is a separator, plus a checkbox, a caption edit, an
 * item list or a formula list. Every edit is sent to StructureController under key_. refresh()
 * then rereads the field and rewrites the controls with refreshing_ set, so the signals that
 * rewrite triggers are ignored. Row drops from the ReorderList become controller moves. The
 * header's event filter turns a long enough press-drag into dragRequested. The formula component
 * window runs modally, or through a static test hook when one is set.
 */
#include "StructureFieldEditor.h"

#include "Artwork.h"
#include "FieldPalette.h"
#include "FieldType.h"
#include "FormulaComponentDialog.h"
#include "ModalChild.h"
#include "OptionLists.h"
#include "ReorderList.h"
#include "StructureController.h"

#include <QApplication>
#include <QCheckBox>
#include <QHBoxLayout>
#include <QHash>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QPixmap>
#include <QPointer>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

StructureFieldEditor::ComponentRunner& componentRunner()
{
    // The hook is empty until setComponentRunner is called, and then runComponentWindow falls back
    // to exec().
    static StructureFieldEditor::ComponentRunner runner;
    return runner;
}

// Declared ahead because picture() uses it before its definition.
QString pictureName(FieldType type);

// One drawing per type, shared by every box.
QPixmap picture(FieldType type)
{
    // Each type's 20-pixel pixmap is drawn on first use and then reused by every later box.
    static QHash<FieldType, QPixmap> drawn;
    auto it = drawn.find(type);
    if (it == drawn.end())
        it = drawn.insert(type, QPixmap::fromImage(Artwork::named(pictureName(type), 20)));
    return it.value();
}

QString pictureName(FieldType type)
{
    // Main uses the small text picture and a fixed separator uses the separator's, because the
    // palette lookup below matches entries by type.
    if (type == FieldType::Main)
        type = FieldType::SmallText;
    if (type == FieldType::FixedSeparator)
        type = FieldType::Separator;
    for (const PaletteEntry& entry : FieldPalette::entries()) {
        if (entry.fieldType == type)
            return entry.icon;
    }
    return {};
}

bool isSeparator(FieldType type)
{
    return type == FieldType::Separator || type == FieldType::FixedSeparator;
}

// The first element of a list, or the value itself.
QVariant firstOf(const QVariant& options)
{
    // Options may be a list or a single value; for example, [true] gives true, [] gives an invalid
    // value and true gives true.
    if (options.typeId() == QMetaType::QVariantList) {
        const QVariantList list = options.toList();
        return list.isEmpty() ? QVariant() : list.first();
    }
    return options;
}

QString captionOf(const QVariant& options)
{
    const QVariantMap map = firstOf(options).toMap();
    const QVariant caption = map.value(QStringLiteral("Caption"));
    // For example, [{"Caption":"Done"}] gives "Done", while [] gives an empty map and falls back
    // to "Yes".
    return caption.isValid() ? caption.toString() : QStringLiteral("Yes");
}

QToolButton* smallButton(const QString& text, const QString& tip, QWidget* parent)
{
    auto* button = new QToolButton(parent);
    button->setText(text);
    button->setToolTip(tip);
    // The buttons show only a symbol, so screen readers get the tooltip text as the name.
    button->setAccessibleName(tip);
    button->setAutoRaise(true);
    return button;
}

} // namespace

StructureFieldEditor* StructureFieldEditor::holding(QWidget* widget)
{
    // The walk starts at the widget itself and goes up through its parents, so any control inside
    // a box maps to that box.
    for (QWidget* w = widget; w; w = w->parentWidget()) {
        if (auto* box = qobject_cast<StructureFieldEditor*>(w))
            return box;
    }
    return nullptr;
}

void StructureFieldEditor::setComponentRunner(ComponentRunner runner)
{
    // The hook is shared by every box; passing an empty function restores exec().
    componentRunner() = std::move(runner);
}

StructureFieldEditor::StructureFieldEditor(StructureController& controller, int key,
                                           QWidget* parent)
    : QFrame(parent), controller_(controller), key_(key)
{
    setObjectName(QStringLiteral("structureField"));
    setFocusPolicy(Qt::ClickFocus);
    setAutoFillBackground(true);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(8, 2, 8, 8);
    layout->setSpacing(4);

    header_ = new QWidget(this);
    header_->setFixedHeight(kHeaderHeight);
    // Header presses and moves go through eventFilter, which detects field drags.
    header_->installEventFilter(this);
    auto* headerLayout = new QHBoxLayout(header_);
    headerLayout->setContentsMargins(0, 0, 0, 0);
    disclosure_ = new QToolButton(header_);
    disclosure_->setArrowType(Qt::DownArrow);
    disclosure_->setAutoRaise(true);
    disclosure_->setToolTip(tr("Collapse"));
    disclosure_->setAccessibleName(tr("Field options"));
    connect(disclosure_, &QToolButton::clicked, this, [this] { setCollapsed(!collapsed_); });
    auto* icon = new QLabel(header_);
    icon->setPixmap(picture(type()));
    title_ = new QLabel(header_);
    title_->setTextFormat(Qt::PlainText);
    // The title and icon let mouse presses through, so a press on them still reaches the header's
    // filter.
    title_->setAttribute(Qt::WA_TransparentForMouseEvents);
    icon->setAttribute(Qt::WA_TransparentForMouseEvents);
    remove_ = smallButton(QStringLiteral("✕"), tr("Remove Field"), header_);
    connect(remove_, &QToolButton::clicked, this, [this] { controller_.deleteField(key_); });
    headerLayout->addWidget(disclosure_);
    headerLayout->addWidget(icon);
    headerLayout->addWidget(title_, 1);
    headerLayout->addWidget(remove_);
    layout->addWidget(header_);

    body_ = new QWidget(this);
    auto* body = new QVBoxLayout(body_);
    body->setContentsMargins(0, 0, 0, 0);
    if (!isSeparator(type())) {
        auto* row = new QHBoxLayout;
        row->addWidget(new QLabel(tr("Label:"), body_));
        labelEdit_ = new QLineEdit(body_);
        labelEdit_->setObjectName(QStringLiteral("fieldLabel"));
        labelEdit_->setAccessibleName(tr("Label"));
        row->addWidget(labelEdit_, 1);
        body->addLayout(row);
        // The title follows typing at once; the controller is told only when editing finishes.
        connect(labelEdit_, &QLineEdit::textEdited, title_, &QLabel::setText);
        connect(labelEdit_, &QLineEdit::editingFinished, this, [this] { labelEdited(); });
    }
    buildOptions(body);
    layout->addWidget(body_);

    const StructureField* f = controller_.field(key_);
    // A field the controller marks as not removable has no remove button and shows its label in
    // bold.
    if (f && !f->removable) {
        remove_->hide();
        QFont bold = title_->font();
        bold.setBold(true);
        title_->setFont(bold);
        if (labelEdit_)
            labelEdit_->setFont(bold);
    }
    refresh();
}

FieldType StructureFieldEditor::type() const
{
    const StructureField* f = controller_.field(key_);
    return f ? f->type : FieldType::Main;
}

void StructureFieldEditor::buildOptions(QVBoxLayout* body)
{
    // Date, time, image and password fields break out to the shared checkbox code below; every
    // other case returns early.
    switch (type()) {
    case FieldType::Date:
    case FieldType::Time:
    case FieldType::DateTime:
        optionBox_ = new QCheckBox(tr("Show the Now button"), body_);
        break;
    case FieldType::Image:
        optionBox_ = new QCheckBox(tr("Optimize pictures for mobile"), body_);
        break;
    case FieldType::Password:
        optionBox_ = new QCheckBox(tr("Ask for the access code before showing"), body_);
        break;
    case FieldType::Checkbox: {
        auto* row = new QHBoxLayout;
        row->addWidget(new QLabel(tr("Caption:"), body_));
        captionEdit_ = new QLineEdit(body_);
        row->addWidget(captionEdit_, 1);
        body->addLayout(row);
        connect(captionEdit_, &QLineEdit::editingFinished, this, [this] { captionEdited(); });
        return;
    }
    case FieldType::Choose:
        buildChooseItems(body);
        return;
    case FieldType::Calculation:
        buildFormula(body);
        return;
    default:
        return;
    }
    body->addWidget(optionBox_);
    // clicked fires only on user clicks, so setChecked in refresh() does not come back here.
    connect(optionBox_, &QCheckBox::clicked, this, [this](bool on) { optionToggled(on); });
}

void StructureFieldEditor::buildChooseItems(QVBoxLayout* body)
{
    buildList(body, body_, tr("Items:"), {tr("Add Item"), tr("Remove Item"), tr("Edit Item")});
    connect(add_, &QToolButton::clicked, this, [this] { addRow(); });
    connect(removeRow_, &QToolButton::clicked, this, [this] { removeRow(); });
    connect(edit_, &QToolButton::clicked, this, [this] { editRow(); });
    // The rename is stored once the list has finished its edit: storing rebuilds the list.
    connect(items_, &QListWidget::itemChanged, this, [this](QListWidgetItem* item) {
        // Changes made while refresh() runs are not user renames.
        if (refreshing_)
            return;
        // Row and text are captured now, because refresh() deletes the item before the queued call
        // runs.
        QMetaObject::invokeMethod(
            this, [this, row = items_->row(item), text = item->text()] { renameRow(row, text); },
            Qt::QueuedConnection);
    });
    connect(items_, &ReorderList::rowDropped, this,
            [this](int from, int to) { rowDropped(from, to); });
}

void StructureFieldEditor::buildList(QVBoxLayout* layout, QWidget* parent, const QString& title,
                                     const QStringList& tips)
{
    auto* label = new QLabel(title, parent);
    layout->addWidget(label);
    // items_ and the three buttons are set here; a box builds at most one list, either choose
    // items or a formula.
    items_ = new ReorderList(parent);
    // A screen reader names the list as its label reads, without the colon.
    QString name = title;
    if (name.endsWith(QLatin1Char(':')))
        name.chop(1);
    items_->setAccessibleName(name);
    label->setBuddy(items_);
    items_->setMaximumHeight(120);
    layout->addWidget(items_);
    auto* buttons = new QHBoxLayout;
    // tips needs three entries, in the order add, remove, edit.
    add_ = smallButton(QStringLiteral("+"), tips.at(0), parent);
    removeRow_ = smallButton(QStringLiteral("−"), tips.at(1), parent);
    edit_ = smallButton(tr("Edit"), tips.at(2), parent);
    for (QToolButton* b : {add_, removeRow_, edit_})
        buttons->addWidget(b);
    buttons->addStretch();
    layout->addLayout(buttons);
}

void StructureFieldEditor::buildFormula(QVBoxLayout* body)
{
    warning_ = new QLabel(tr("There is no number field in this database. Add number fields "
                             "to build a formula."),
                          body_);
    warning_->setWordWrap(true);
    body->addWidget(warning_);
    formulaControls_ = new QWidget(body_);
    auto* controls = new QVBoxLayout(formulaControls_);
    controls->setContentsMargins(0, 0, 0, 0);
    buildList(controls, formulaControls_, tr("Formula:"),
              {tr("Add Component"), tr("Remove Component"), tr("Replace Component")});
    // Formula tokens cannot be typed in place; the edit button opens the component window instead.
    items_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    auto* result = new QHBoxLayout;
    result->addWidget(new QLabel(tr("Result:"), formulaControls_));
    formula_ = new QLabel(formulaControls_);
    formula_->setTextFormat(Qt::PlainText);
    formula_->setWordWrap(true);
    result->addWidget(formula_, 1);
    controls->addLayout(result);
    body->addWidget(formulaControls_);
    connect(add_, &QToolButton::clicked, this, [this] { runComponentWindow(false); });
    connect(edit_, &QToolButton::clicked, this, [this] { runComponentWindow(true); });
    connect(removeRow_, &QToolButton::clicked, this, [this] { removeRow(); });
    connect(items_, &ReorderList::rowDropped, this,
            [this](int from, int to) { rowDropped(from, to); });
}

void StructureFieldEditor::refresh()
{
    const StructureField* f = controller_.field(key_);
    if (!f)
        return;
    // Handlers that check refreshing_ ignore the signals raised by the writes below.
    refreshing_ = true;
    title_->setText(f->label);
    // The edit is rewritten only when it differs, because setText would otherwise move the cursor
    // while the user works.
    if (labelEdit_ && labelEdit_->text() != f->label)
        labelEdit_->setText(f->label);
    if (optionBox_) {
        // A password field keeps an "Ask" map in its first option, and other fields keep a
        // boolean; for example, [{"Ask":true}] is checked and [false] is not.
        const bool on = f->type == FieldType::Password
                            ? firstOf(f->options).toMap().value(QStringLiteral("Ask")).toBool()
                            : firstOf(f->options).toBool();
        optionBox_->setChecked(on);
    }
    if (captionEdit_)
        captionEdit_->setText(captionOf(f->options));
    if (items_)
        refreshList();
    refreshing_ = false;
}

void StructureFieldEditor::refreshList()
{
    const StructureField* f = controller_.field(key_);
    // The selection is kept across the rebuild when that row still exists.
    const int current = items_->currentRow();
    // Clearing and refilling would otherwise emit itemChanged and selection signals.
    const QSignalBlocker block(items_);
    items_->clear();
    if (f->type == FieldType::Choose) {
        for (const QString& text : f->options.toStringList()) {
            auto* item = new QListWidgetItem(text, items_);
            item->setFlags(item->flags() | Qt::ItemIsEditable);
        }
    } else {
        const OptionLists::NumberFields numbers = controller_.numberFields();
        // Any field that is not a choose field is treated as a formula here, since only those two
        // types build a list.
        const Formula formula = CalculationToken::listFromStructure(f->options);
        for (const CalculationToken& token : formula)
            items_->addItem(OptionLists::tokenText(token, numbers));
        formula_->setText(controller_.formulaText(key_));
        // Without number fields, the warning replaces all the formula controls.
        const bool none = numbers.isEmpty();
        warning_->setVisible(none);
        formulaControls_->setVisible(!none);
        // Replacing needs at least one token to select.
        edit_->setEnabled(!formula.isEmpty());
    }
    removeRow_->setEnabled(items_->count() > 0);
    if (current >= 0 && current < items_->count())
        items_->setCurrentRow(current);
}

void StructureFieldEditor::setCollapsed(bool collapsed)
{
    // Returning early avoids a needless relayout signal.
    if (collapsed == collapsed_)
        return;
    // A collapsed box keeps no focus inside it.
    if (collapsed && isAncestorOf(QApplication::focusWidget()))
        QApplication::focusWidget()->clearFocus();
    collapsed_ = collapsed;
    body_->setVisible(!collapsed);
    disclosure_->setArrowType(collapsed ? Qt::RightArrow : Qt::DownArrow);
    disclosure_->setToolTip(collapsed ? tr("Expand") : tr("Collapse"));
    // adjustSize fits the frame to its new hint, and heightChanged lets the column lay out its
    // rows again.
    adjustSize();
    emit heightChanged();
}

int StructureFieldEditor::expandedHeight() const
{
    if (!collapsed_)
        return sizeHint().height();
    // A collapsed hint lacks the body, so the body's hint and one layout spacing are added back;
    // for example, 38 + 100 + 4 gives 142.
    return sizeHint().height() + body_->sizeHint().height() + layout()->spacing();
}

void StructureFieldEditor::setHighlighted(bool highlighted)
{
    if (highlighted == highlighted_)
        return;
    highlighted_ = highlighted;
    update();
}

void StructureFieldEditor::labelEdited()
{
    const StructureField* f = controller_.field(key_);
    // Unchanged text is not sent again, and busy_ blocks re-entry while setLabel runs.
    if (refreshing_ || busy_ || !f || labelEdit_->text() == f->label)
        return;
    busy_ = true;
    controller_.setLabel(key_, labelEdit_->text());
    busy_ = false;
    // refresh() shows what the controller stored, which may differ from what was typed.
    refresh();
}

void StructureFieldEditor::optionToggled(bool checked)
{
    if (refreshing_)
        return;
    // Password uses its own setter; other checkboxes store [checked].
    if (type() == FieldType::Password)
        controller_.setAskPassword(key_, checked);
    else
        controller_.setOptions(key_, QVariantList{checked});
    refresh();
}

void StructureFieldEditor::captionEdited()
{
    const StructureField* f = controller_.field(key_);
    if (refreshing_ || busy_ || !f || captionEdit_->text() == captionOf(f->options))
        return;
    busy_ = true;
    // The caption is stored as a map under "Caption", which captionOf reads back.
    controller_.setOptions(key_, QVariantMap{{QStringLiteral("Caption"), captionEdit_->text()}});
    busy_ = false;
    refresh();
}

void StructureFieldEditor::addRow()
{
    // When the controller adds nothing, the list is left as it is.
    if (!controller_.addChooseItem(key_))
        return;
    refresh();
    // The new item opens for typing its name, once the list has settled.
    QTimer::singleShot(100, items_, [list = items_] {
        if (list->count() == 0)
            return;
        list->setCurrentRow(list->count() - 1);
        list->editItem(list->currentItem());
    });
}

void StructureFieldEditor::removeRow()
{
    const int row = items_->currentRow();
    if (row < 0 || row >= items_->count())
        return;
    if (type() == FieldType::Choose) {
        if (!controller_.removeChooseItem(key_, row))
            return;
    } else {
        if (!controller_.removeToken(key_, row))
            return;
    }
    refresh();
    // The selection moves to the row above the removed one; for example, removing row 2 selects
    // row 1, and removing row 0 selects the new row 0.
    if (items_->count() > 0)
        items_->setCurrentRow(qMax(0, row - 1));
}

void StructureFieldEditor::editRow()
{
    if (QListWidgetItem* item = items_->currentItem())
        items_->editItem(item);
}

void StructureFieldEditor::renameRow(int row, const QString& text)
{
    // The result is not checked, because refresh() shows whatever the controller kept.
    controller_.renameChooseItem(key_, row, text);
    refresh();
}

void StructureFieldEditor::rowDropped(int from, int dropRow)
{
    const bool moved = type() == FieldType::Choose ? controller_.moveChooseItem(key_, from, dropRow)
                                                   : controller_.moveToken(key_, from, dropRow);
    if (moved) {
        refresh();
        // dropRow counts slots before the row is taken out; for example, moving from 1 with
        // dropRow 4 lands at 3, and moving from 3 with dropRow 1 lands at 1.
        const int to = from < dropRow ? dropRow - 1 : dropRow;
        items_->setCurrentRow(qMin(to, items_->count() - 1));
    }
}

void StructureFieldEditor::runComponentWindow(bool replacing)
{
    const int row = items_->currentRow();
    // Nothing to replace without a selected token.
    if (replacing && (row < 0 || row >= items_->count()))
        return;
    // A structure change may rebuild this editor while the dialog is up.
    const QPointer<StructureFieldEditor> self(this);
    const ModalChild<FormulaComponentDialog> dialog(
        new FormulaComponentDialog(controller_.numberFields(), replacing, window()));
    // A set hook returns a dialog result in place of running exec().
    const int result = componentRunner() ? componentRunner()(*dialog) : dialog->exec();
    // Nothing is stored if the dialog was cancelled, or if the editor or dialog is gone.
    if (result != QDialog::Accepted || !self || !dialog)
        return;
    const std::optional<CalculationToken> token = dialog->token();
    if (!token)
        return;
    // Replacing writes over the selected row; otherwise the token is appended at the end.
    const bool stored = replacing ? controller_.replaceToken(key_, row, *token)
                                  : controller_.appendToken(key_, *token);
    if (!stored)
        return;
    refresh();
    // The replaced or appended token becomes the selection.
    items_->setCurrentRow(replacing ? row : items_->count() - 1);
}

bool StructureFieldEditor::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == header_) {
        if (event->type() == QEvent::MouseButtonPress) {
            auto* mouse = static_cast<QMouseEvent*>(event);
            // Only a left press arms a field drag; the press point is kept so the move distance
            // can be measured.
            if (mouse->button() == Qt::LeftButton) {
                pressed_ = true;
                pressPoint_ = mouse->position().toPoint();
                setFocus(Qt::MouseFocusReason);
            }
        } else if (event->type() == QEvent::MouseMove && pressed_) {
            auto* mouse = static_cast<QMouseEvent*>(event);
            // Manhattan distance is measured from the press point; for example, a press at (5,5)
            // and a move to (12,8) give 10. Clearing pressed_ allows one drag per press.
            if ((mouse->position().toPoint() - pressPoint_).manhattanLength() >=
                QApplication::startDragDistance()) {
                pressed_ = false;
                emit dragRequested(key_);
            }
        } else if (event->type() == QEvent::MouseButtonRelease) {
            pressed_ = false;
        }
    }
    // Events are passed on and not consumed, so the header's own handling still runs.
    return QFrame::eventFilter(watched, event);
}

void StructureFieldEditor::paintEvent(QPaintEvent* event)
{
    QFrame::paintEvent(event);
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPen pen(highlighted_ ? palette().color(QPalette::Highlight) : palette().color(QPalette::Mid));
    pen.setWidthF(highlighted_ ? 2.5 : 1.0);
    painter.setPen(pen);
    // The border is drawn 2 pixels in from the edge, so even the 2.5-wide highlight stroke stays
    // inside the frame.
    painter.drawRoundedRect(QRectF(rect()).adjusted(2, 2, -2, -2), 6, 6);
}

#include "moc_StructureFieldEditor.cpp"
