/*
 * Builds and runs the Use section's widgets. These are a hidden groups-bar slot; a stack whose
 * page 0 is the card list (with an appearance slot below it) beside a form stack, and whose page 1
 * is the table; and a bottom bar. User input is turned into signals. The controlling code pushes
 * state back through showListed, updateButtons, selectRows, updateSortControls and showTable.
 * Besides the widgets the view keeps no state, and the page indexes it switches by depend on the
 * order in which the pages are added in buildInterface.
 */
#include "UseSectionView.h"

#include "CardListDelegate.h"
#include "CardListModel.h"
#include "CardListView.h"
#include "FieldEditor.h"
#include "FieldsView.h"
#include "FormPlan.h"
#include "FormScrollArea.h"
#include "KeyboardAreas.h"
#include "MenuChoice.h"
#include "PopUpMenu.h"
#include "RowRanges.h"
#include "UseRecordListViewController.h"

#include <QAction>
#include <QApplication>
#include <QCursor>
#include <QEvent>
#include <QHBoxLayout>
#include <QIcon>
#include <QItemSelectionModel>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPainter>
#include <QPixmap>
#include <QScrollArea>
#include <QScrollBar>
#include <QSplitter>
#include <QStackedWidget>
#include <QTableView>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>

namespace {

QLabel* makeWelcomeLabel(QWidget* parent)
{
    auto* label = new QLabel(parent);
    // Plain text keeps a database name from being read as markup.
    label->setTextFormat(Qt::PlainText);
    label->setAlignment(Qt::AlignCenter);
    label->setWordWrap(true);
    // Without auto-fill the white Window colour set below would not be painted.
    label->setAutoFillBackground(true);
    QPalette palette = label->palette();
    palette.setColor(QPalette::Window, Qt::white);
    palette.setColor(QPalette::WindowText, QColor(90, 90, 90));
    label->setPalette(palette);
    label->setMargin(24);
    return label;
}

QToolButton* makeButton(const QString& name, const QString& text, const QString& tip,
                        QWidget* parent)
{
    auto* button = new QToolButton(parent);
    button->setObjectName(name);
    button->setText(text);
    button->setToolTip(tip);
    button->setAutoRaise(true);
    return button;
}

// Holds a panel that may be wider than its place: as tall as the panel wants (it animates its
// maximum height), scrolling sideways when narrower than the panel.
class PanelScrollArea : public QScrollArea {
public:
    // The vertical bar is always off, because the area takes the panel's own height instead of
    // scrolling up and down.
    PanelScrollArea(QWidget* panel, QWidget* parent) : QScrollArea(parent), panel_(panel)
    {
        setFrameShape(QFrame::NoFrame);
        // The panel's controls take the focus, not their frame.
        setFocusPolicy(Qt::NoFocus);
        setWidgetResizable(true);
        setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
        // An Ignored horizontal policy together with the zero width in sizeHint keeps the panel
        // from widening the card list.
        setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Maximum);
        setWidget(panel);
        panel->installEventFilter(this);
    }

    QSize sizeHint() const override
    {
        if (panel_->isHidden())
            return {0, 0};
        const int height = panelHeight();
        // A closed panel is 0 high: a lone scroll bar would be left under the list.
        const int bar = height > 0 && panel_->minimumSizeHint().width() > viewport()->width()
                            ? horizontalScrollBar()->sizeHint().height()
                            : 0;
        return {0, height + bar};
    }
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (watched == panel_) {
            switch (event->type()) {
            case QEvent::Resize:
            case QEvent::Show:
            case QEvent::Hide:
            case QEvent::LayoutRequest:
                // Every change to the panel's size or visibility recomputes the bar policy and
                // caps the area's height at its hint. This lets the area follow the panel's
                // animated height, frame by frame.
                setHorizontalScrollBarPolicy(panelHeight() > 0 ? Qt::ScrollBarAsNeeded
                                                               : Qt::ScrollBarAlwaysOff);
                setMaximumHeight(sizeHint().height());
                updateGeometry();
                break;
            default:
                break;
            }
        }
        return QScrollArea::eventFilter(watched, event);
    }

private:
    // It animates its maximum height between 0 (closed) and what it wants.
    int panelHeight() const
    {
        // During an animation the maximum height is the smaller value. For example, a panel that
        // wants 120 while capped at 40 gives 40.
        return std::min(panel_->sizeHint().height(), panel_->maximumHeight());
    }

    QWidget* panel_;
};

// The search field's magnifier: the desktop theme's when it has one, else one drawn in the
// field's text colour, so that the place before the text never stands empty.
QIcon searchIcon(const QWidget& field)
{
    const QIcon themed = QIcon::fromTheme(QStringLiteral("edit-find"));
    if (!themed.isNull())
        return themed;
    const qreal ratio = field.devicePixelRatioF();
    // The size is in logical pixels scaled by the device ratio: at ratio 2 the pixmap is 32 by 32
    // device pixels, and drawing still uses 16-unit coordinates.
    QPixmap glass(QSize(16, 16) * ratio);
    glass.setDevicePixelRatio(ratio);
    glass.fill(Qt::transparent);
    QPainter painter(&glass);
    painter.setRenderHint(QPainter::Antialiasing);
    // The placeholder colour makes the glass match the field's hint text.
    QColor colour = field.palette().color(QPalette::PlaceholderText);
    painter.setPen(QPen(colour, 1.6));
    painter.drawEllipse(QRectF(2, 2, 8.5, 8.5));
    painter.setPen(QPen(colour, 2.2, Qt::SolidLine, Qt::RoundCap));
    painter.drawLine(QPointF(9.8, 9.8), QPointF(14, 14));
    return QIcon(glass);
}

} // namespace

UseSectionView::UseSectionView(CardListModel* cardModel, RecordListDelegate* tableOwner,
                               QObject* parent)
    : QObject(parent)
{
    buildInterface(cardModel, tableOwner);
}

void UseSectionView::buildInterface(CardListModel* cardModel, RecordListDelegate* tableOwner)
{
    view_ = new QWidget;
    view_->setObjectName(QStringLiteral("useSection"));
    auto* root = new QVBoxLayout(view_);
    root->setContentsMargins(0, 0, 0, 0);
    root->setSpacing(0);

    // The slot stays hidden until setGroupsBarWidget puts a widget in it.
    groupsBarSlot_ = new QWidget(view_);
    groupsBarSlot_->setObjectName(QStringLiteral("groupsBarSlot"));
    new QVBoxLayout(groupsBarSlot_);
    groupsBarSlot_->layout()->setContentsMargins(0, 0, 0, 0);
    groupsBarSlot_->hide();
    KeyboardAreas::mark(groupsBarSlot_);
    root->addWidget(groupsBarSlot_);

    views_ = new QStackedWidget(view_);
    // The stretch of 1 gives all spare height to the views, leaving the groups bar and the bottom
    // bar at their hinted heights.
    root->addWidget(views_, 1);

    // Card view: the card list (with the appearance panel below it) beside the form.
    auto* split = new QSplitter(Qt::Horizontal, views_);
    split->setObjectName(QStringLiteral("cardSplit"));
    auto* left = new QWidget(split);
    auto* leftLayout = new QVBoxLayout(left);
    leftLayout->setContentsMargins(0, 0, 0, 0);
    leftLayout->setSpacing(0);
    cardList_ = new CardListView(left);
    cardList_->setObjectName(QStringLiteral("cardList"));
    cardList_->setAccessibleName(tr("Records"));
    KeyboardAreas::mark(cardList_);
    KeyboardAreas::markStart(cardList_);
    cardList_->setSelectionMode(QAbstractItemView::ExtendedSelection);
    cardList_->setDragEnabled(true);
    cardList_->setDragDropMode(QAbstractItemView::DragOnly);
    cardList_->setMinimumWidth(kCardListMinimumWidth);
    cardList_->setModel(cardModel);
    cardList_->setItemDelegate(new CardListDelegate(cardList_));
    leftLayout->addWidget(cardList_, 1);
    // The slot stays hidden until setAppearancePanel fills it.
    appearanceSlot_ = new QWidget(left);
    appearanceSlot_->setObjectName(QStringLiteral("appearanceSlot"));
    new QVBoxLayout(appearanceSlot_);
    appearanceSlot_->layout()->setContentsMargins(0, 0, 0, 0);
    appearanceSlot_->hide();
    leftLayout->addWidget(appearanceSlot_);

    formArea_ = new QStackedWidget(split);
    formArea_->setMinimumWidth(kFormMinimumWidth);
    welcome_ = makeWelcomeLabel(formArea_);
    welcome_->setObjectName(QStringLiteral("welcome"));
    fieldsView_ = new FieldsView;
    fieldsView_->setObjectName(QStringLiteral("fieldsView"));
    fieldsView_->setAccessibleName(tr("Record"));
    formScroll_ = new FormScrollArea(fieldsView_);
    formScroll_->setFrameShape(QFrame::NoFrame);
    formScroll_->setAccessibleName(tr("Card Form"));
    KeyboardAreas::mark(formScroll_);
    // The page order (welcome, form, blank) must match the FormPage values that showFormPage and
    // showListed use as indexes.
    formArea_->addWidget(welcome_);
    formArea_->addWidget(formScroll_);
    formArea_->addWidget(new QWidget(formArea_));
    split->addWidget(left);
    split->addWidget(formArea_);
    // Only the form takes extra width when the splitter grows; the card list keeps its width.
    split->setStretchFactor(0, 0);
    split->setStretchFactor(1, 1);
    split->setChildrenCollapsible(false); // the divider stops at both limits
    // These sizes only set the first split; the splitter scales them to its real width.
    split->setSizes({240, 760});
    views_->addWidget(split);

    // Table view.
    tablePage_ = new QStackedWidget(views_);
    tableController_ = new UseRecordListViewController(tableOwner, tablePage_);
    // The controller's QObject parent becomes this view rather than the table page.
    tableController_->setParent(this);
    QTableView* table = tableController_->table();
    table->setObjectName(QStringLiteral("recordTable"));
    table->setAccessibleName(tr("Records"));
    KeyboardAreas::mark(table);
    KeyboardAreas::markStart(table);
    welcomeTable_ = makeWelcomeLabel(tablePage_);
    welcomeTable_->setObjectName(QStringLiteral("welcomeTable"));
    // The table page shows the table at index 0 and the welcome label at index 1; showListed
    // chooses between them.
    tablePage_->addWidget(table);
    tablePage_->addWidget(welcomeTable_);
    views_->addWidget(tablePage_);

    // Bottom bar: add and delete, the count, the sort field and order, card or table.
    auto* bar = new QWidget(view_);
    KeyboardAreas::mark(bar);
    // The widgets are added in the order remove, add, spacing, count; addBarButton's insertion
    // index depends on that order.
    auto* barLayout = barLayout_ = new QHBoxLayout(bar);
    barLayout->setContentsMargins(6, 2, 6, 2);
    removeButton_ = makeButton(QStringLiteral("deleteRecord"), QStringLiteral("−"),
                               tr("Delete the selected records"), bar);
    addButton_ =
        makeButton(QStringLiteral("addRecord"), QStringLiteral("+"), tr("Add a record"), bar);
    countLabel_ = new QLabel(bar);
    countLabel_->setTextFormat(Qt::PlainText);
    countLabel_->setObjectName(QStringLiteral("recordCount"));
    sortFieldButton_ = makeButton(QStringLiteral("sortField"), QString(), tr("Sort by"), bar);
    sortOrderButton_ = makeButton(QStringLiteral("sortOrder"), QString(), tr("Sort order"), bar);
    cardViewButton_ = makeButton(QStringLiteral("cardView"), tr("Cards"), tr("Show as cards"), bar);
    tableViewButton_ =
        makeButton(QStringLiteral("tableView"), tr("Table"), tr("Show as table"), bar);
    cardViewButton_->setCheckable(true);
    tableViewButton_->setCheckable(true);
    cardViewButton_->setChecked(true);
    barLayout->addWidget(removeButton_);
    barLayout->addWidget(addButton_);
    barLayout->addSpacing(12);
    barLayout->addWidget(countLabel_);
    barLayout->addStretch();
    barLayout->addWidget(sortFieldButton_);
    barLayout->addWidget(sortOrderButton_);
    barLayout->addSpacing(12);
    barLayout->addWidget(cardViewButton_);
    barLayout->addWidget(tableViewButton_);
    root->addWidget(bar);

    // The menu is built once and refilled by sortMenu() on each use.
    sortMenu_ = new QMenu(view_);

    connect(addButton_, &QToolButton::clicked, this, &UseSectionView::addClicked);
    connect(removeButton_, &QToolButton::clicked, this, &UseSectionView::removeClicked);
    connect(cardViewButton_, &QToolButton::clicked, this, &UseSectionView::cardViewClicked);
    connect(tableViewButton_, &QToolButton::clicked, this, &UseSectionView::tableViewClicked);
    connect(sortFieldButton_, &QToolButton::clicked, this,
            [this] { emit sortFieldClicked(sortFieldButton_); });
    connect(sortOrderButton_, &QToolButton::clicked, this, &UseSectionView::sortOrderClicked);
    cardList_->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(cardList_, &QWidget::customContextMenuRequested, this, [this](const QPoint& at) {
        const QModelIndex index = cardList_->indexAt(at);
        // A click on empty space reports row -1.
        emit cardMenuRequested(index.isValid() ? index.row() : -1);
    });

    // Key presses on the card list go through eventFilter before the list handles them.
    cardList_->installEventFilter(this);
    connect(cardList_->selectionModel(), &QItemSelectionModel::selectionChanged, this,
            &UseSectionView::cardSelectionChanged);
}

QAbstractItemView* UseSectionView::cardList() const
{
    return cardList_;
}

bool UseSectionView::eventFilter(QObject* watched, QEvent* event)
{
    // Only key presses on the card list are handled; everything else goes to the default filter.
    if (watched != cardList_ || event->type() != QEvent::KeyPress)
        return QObject::eventFilter(watched, event);
    const auto* key = static_cast<QKeyEvent*>(event);
    // Returning true consumes the key, so the list does not also act on it; a modified Delete or
    // Backspace passes through.
    if ((key->key() == Qt::Key_Delete || key->key() == Qt::Key_Backspace) &&
        key->modifiers() == Qt::NoModifier) {
        emit deletePressed();
        return true;
    }
    // Tab goes on into the form.
    if (key->key() == Qt::Key_Tab && key->modifiers() == Qt::NoModifier && isFormShown()) {
        emit tabPressed();
        return true;
    }
    return QObject::eventFilter(watched, event);
}

void UseSectionView::setGroupsBarWidget(QWidget* widget)
{
    // A null widget leaves the slot hidden.
    if (!widget)
        return;
    groupsBarSlot_->layout()->addWidget(widget);
    groupsBarSlot_->show();
    // The keyboard reaches the groups before the records they show: Shift+Tab from the card
    // list or the table comes to the bar.
    QWidget::setTabOrder(widget, cardList_);
    QWidget::setTabOrder(cardList_, tableController_->table());
}

void UseSectionView::setAppearancePanel(QWidget* panel, bool tableShown)
{
    if (!panel)
        return;
    // The panel is wider than the card list; it scrolls sideways in its slot rather than
    // widening the list and squeezing the form.
    auto* scroll = new PanelScrollArea(panel, appearanceSlot_);
    appearanceSlot_->layout()->addWidget(scroll);
    // The panel opens by growing from height 0, so its slot stays shown with the card list.
    appearanceSlot_->setVisible(!tableShown);
}

void UseSectionView::addBarButton(QWidget* button)
{
    // Index 3 is the count label's position, so the new button sits after the spacing that follows
    // the add button and before the count.
    barLayout_->insertWidget(3, button);
}

void UseSectionView::attachSearchField(QLineEdit* field, std::function<QStringList()> recents)
{
    if (!field)
        return;
    // Return starts a search; searchRequested is emitted without the text, so receivers read it
    // from the field.
    connect(field, &QLineEdit::returnPressed, this, &UseSectionView::searchRequested);
    // The clear button ends a search as well.
    connect(field, &QLineEdit::textChanged, this, [this](const QString& text) {
        // textChanged also fires on setText, but the menu's choices set non-empty text, so they
        // never emit searchCleared.
        if (text.isEmpty())
            emit searchCleared();
    });
    auto* menu = new QMenu(field);
    QAction* menuAction = field->addAction(searchIcon(*field), QLineEdit::LeadingPosition);
    menuAction->setToolTip(tr("Recent Searches"));
    menuAction->setText(tr("Recent Searches"));
    // The menu is cleared and refilled on each click, so it shows what `recents` returns at that
    // moment.
    connect(menuAction, &QAction::triggered, this, [this, field, menu, recents] {
        menu->clear();
        const QStringList list = recents();
        QAction* title = menu->addAction(tr("Recent Searches"));
        // The disabled first item serves as the menu's title.
        title->setEnabled(false);
        if (list.isEmpty()) {
            menu->addAction(tr("No Recent Searches"))->setEnabled(false);
        } else {
            for (const QString& text : list)
                MenuChoice::add(menu, text, this, [this, field, text] {
                    // The text is placed in the field before the signal, so the search reads the
                    // chosen text.
                    field->setText(text);
                    emit searchRequested();
                });
            menu->addSeparator();
            MenuChoice::add(menu, tr("Clear"), this, [this] { emit clearRecentSearchesClicked(); });
        }
        // The menu opens just below the field's left edge.
        menu->popup(field->mapToGlobal(QPoint(0, field->height())));
    });
}

void UseSectionView::attachToolbar(QToolButton* sorting, QToolButton* views, QToolButton* customize)
{
    // Any null button is skipped, so a toolbar may provide only some of them.
    if (sorting)
        connect(sorting, &QToolButton::clicked, this,
                [this, sorting] { emit sortFieldClicked(sorting); });
    if (views)
        connect(views, &QToolButton::clicked, this, &UseSectionView::viewsClicked);
    if (customize)
        connect(customize, &QToolButton::clicked, this, &UseSectionView::customizeClicked);
}

RowSelection UseSectionView::selectedRows() const
{
    // RowRanges turns the selection model's ranges into a RowSelection.
    return RowRanges::rows(cardList_->selectionModel()->selection());
}

void UseSectionView::selectRows(const RowSelection& rows, int rowCount)
{
    QAbstractItemModel* model = cardList_->model();
    // within(rowCount) drops rows past the model's end before they reach the selection model.
    cardList_->selectionModel()->select(RowRanges::selection(*model, rows.within(rowCount), 0, 0),
                                        QItemSelectionModel::ClearAndSelect);
    if (!rows.isEmpty() && rows.first() < rowCount) {
        // NoUpdate moves the current index without changing the selection just made.
        cardList_->selectionModel()->setCurrentIndex(model->index(rows.first(), 0),
                                                     QItemSelectionModel::NoUpdate);
        cardList_->scrollTo(model->index(rows.first(), 0));
    }
}

bool UseSectionView::isFormShown() const
{
    return formArea_->currentIndex() == int(FormPage::Form);
}

void UseSectionView::showFormPage(FormPage page)
{
    formArea_->setCurrentIndex(int(page));
}

void UseSectionView::showListed(const QString& emptyText, int count, int selectedCount)
{
    const bool listed = count > 0;
    // Nothing listed always shows the welcome page. A listing leaves the form page alone unless
    // the welcome page was up. For example, 5 listed with 2 selected switches from welcome to the
    // blank page, and with 1 selected to the form.
    if (!listed)
        formArea_->setCurrentIndex(int(FormPage::Welcome));
    else if (formArea_->currentIndex() == int(FormPage::Welcome))
        formArea_->setCurrentIndex(int(selectedCount > 1 ? FormPage::Blank : FormPage::Form));
    welcome_->setText(emptyText);
    welcomeTable_->setText(emptyText);
    // The table page shows the controller's view when there are records and the welcome label
    // otherwise.
    tablePage_->setCurrentWidget(listed ? tableController_->view() : welcomeTable_);
    countLabel_->setText(FormPlan::recordCountText(count));
}

void UseSectionView::updateButtons(bool canAdd, bool canDelete, bool hasFields)
{
    addButton_->setEnabled(canAdd);
    removeButton_->setEnabled(canDelete);
    sortFieldButton_->setEnabled(hasFields);
    sortOrderButton_->setEnabled(hasFields);
}

void UseSectionView::updateSortControls(const QString& title, bool ascending,
                                        QToolButton* toolbarButton)
{
    const QString arrow = ascending ? QStringLiteral("▲") : QStringLiteral("▼");
    sortFieldButton_->setText(title);
    sortOrderButton_->setText(arrow);
    sortOrderButton_->setToolTip(ascending ? tr("Ascending") : tr("Descending"));
    if (toolbarButton)
        toolbarButton->setText(title.isEmpty() ? tr("Sort") : title + QLatin1Char(' ') + arrow);
}

void UseSectionView::showTable(bool shown)
{
    // Stack index 1 is the table page and index 0 the card page, in the order they were added.
    views_->setCurrentIndex(shown ? 1 : 0);
    cardViewButton_->setChecked(!shown);
    tableViewButton_->setChecked(shown);
    appearanceSlot_->setVisible(!shown);
}

QMenu* UseSectionView::sortMenu(const QList<QPair<QString, qint64>>& fields, qint64 current,
                                const std::function<void(qint64)>& choose)
{
    // The menu is rebuilt on each call, so any actions from an earlier call are cleared.
    sortMenu_->clear();
    bool found = false;
    QAction* created = nullptr;
    QAction* modified = nullptr;
    for (const auto& [title, fieldId] : fields) {
        QAction* action =
            MenuChoice::add(sortMenu_, title, this, [choose, id = fieldId] { choose(id); });
        action->setCheckable(true);
        action->setData(fieldId);
        if (fieldId == -1) {
            created = action;
        } else if (fieldId == -2) {
            modified = action;
            // The separator after "Date Modified" splits the two dates from the fields.
            sortMenu_->addSeparator();
        } else if (fieldId == current) {
            action->setChecked(true);
            found = true;
        }
    }
    // The dates are checked only after the loop, when no field matched. For example, current -1
    // checks "Date Created", while current -2 or an ID not in the list checks "Date Modified".
    if (!found && created && modified)
        (current == -1 ? created : modified)->setChecked(true);
    return sortMenu_;
}

void UseSectionView::clearFocusIn(QWidget* area)
{
    // Focus outside `area` is left alone.
    if (QWidget* focus = QApplication::focusWidget(); focus && area->isAncestorOf(focus))
        focus->clearFocus();
}

void UseSectionView::scrollFormTo(QWidget* widget)
{
    QWidget* editor = widget;
    // The walk climbs to the enclosing FieldEditor so that the whole editor scrolls into view, not
    // just the inner widget; the widget itself is used when there is none.
    while (editor && !qobject_cast<FieldEditor*>(editor))
        editor = editor->parentWidget();
    // This keeps no side margin and 10 pixels above and below.
    formScroll_->ensureWidgetVisible(editor ? editor : widget, 0, 10);
}

void UseSectionView::popUpMenu(QMenu* menu)
{
    // The menu opens at the mouse position, not at any widget.
    PopUpMenu::popUp(menu, QCursor::pos());
}

#include "moc_UseSectionView.cpp"
