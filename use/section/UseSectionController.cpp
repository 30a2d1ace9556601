#include "UseSectionController.h"

#include "Alert.h"
#include "AppearancePanel.h"
#include "CardListDelegate.h"
#include "Clock.h"
#include "DatabaseDocument.h"
#include "FieldEditor.h"
#include "FieldType.h"
#include "FieldValueText.h"
#include "FieldsView.h"
#include "FontPanelButton.h"
#include "FormPlan.h"
#include "FormScrollArea.h"
#include "GroupsBarController.h"
#include "GroupsBarView.h"
#include "GroupsOrderSheet.h"
#include "ImageCache.h"
#include "ListedRecordsFollower.h"
#include "MenuCommandTag.h"
#include "Pictures.h"
#include "RecordOutputCommands.h"
#include "RecordTableModel.h"
#include "SectionHost.h"
#include "Settings.h"
#include "SettingsKeys.h"
#include "ShellServices.h"
#include "TableEditCommand.h"
#include "UseCardForm.h"
#include "UseRecordListViewController.h"

#include <QAction>
#include <QApplication>
#include <QCursor>
#include <QFile>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QMenu>
#include <QScrollArea>
#include <QScrollBar>
#include <QSplitter>

#include <QEvent>
#include <QStackedWidget>
#include <QTableView>
#include <QToolButton>
#include <QUndoStack>
#include <QVBoxLayout>
#include <algorithm>

namespace {

constexpr int kMaximumRecentSearches = 10;
GroupCommands::LibraryServices& groupLibraryServices()
{
    static GroupCommands::LibraryServices services;
    return services;
}
enum FormPage { WelcomePage = 0, FormPageShown = 1, BlankPage = 2 };

// A new record's value of one field.
QVariant defaultValue(FieldType type)
{
    switch (type) {
    case FieldType::DateTime:
        return QVariantList{QString(""), QString("")};
    case FieldType::Image:
        return QVariantList{0};
    case FieldType::Choose:
        return qint64(-1);
    case FieldType::NumberPair:
        return QVariantList{0.0, 0.0};
    case FieldType::CreationTime:
    case FieldType::ModificationTime:
        return {};
    default:
        if (const int code = fieldTypeCode(type);
            (code >= 19 && code <= 29) || type > FieldType::FixedSeparator)
            return {};
        return QString("");
    }
}

QLabel* makeWelcomeLabel(QWidget* parent)
{
    auto* label = new QLabel(parent);
    label->setAlignment(Qt::AlignCenter);
    label->setWordWrap(true);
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

} // namespace

UseSectionController::UseSectionController(SectionHost& host, DatabaseDocument& document,
                                           QObject* parent)
    : QObject(parent), host_(host), document_(document)
{
    buildInterface();
    form_ = std::make_unique<UseCardForm>(
        document_.formStore(), fieldsView_, document_.undoStack(DatabaseDocument::Section::Use),
        [this](const QString& text) { return host_.askAccessCodeWithInfoText(text); });
    connect(form_.get(), &RecordFormController::saved, this, &UseSectionController::onFormSaved);
    setUpSearchField();
    // Records changed elsewhere are read again at the next search.
    connect(&document_, &DatabaseDocument::recordsChanged, this,
            [this](const QList<qint64>& ids) { listState_.forgetRecords(ids); });
    connect(&document_, &DatabaseDocument::recordsRemoved, this,
            [this](const QList<qint64>& ids) { listState_.forgetRecords(ids); });
    connect(&document_, &DatabaseDocument::reloaded, this,
            [this] { listState_.forgetAllRecords(); });
    connect(&document_, &DatabaseDocument::appearanceChanged, form_.get(),
            &RecordFormController::applyLook);
    buildAreas();
    Settings::instance().observe(SettingsKey::Protect, this, [this](const QVariant& value) {
        listState_.setProtected(value.toBool());
    });
    // Whoever empties the undo stack empties the record table's steps with it.
    QUndoStack* stack = document_.undoStack(DatabaseDocument::Section::Use);
    connect(stack, &QUndoStack::indexChanged, this, [this, stack] {
        if (stack->count() == 0 && tableSteps_ > 0) {
            tableModel_->changes().cleanUndoRedo();
            tableSteps_ = 0;
        }
    });
    if (Settings::instance().boolValue(SettingsKey::ListColumn))
        setTableShown(true);
}

UseSectionController::~UseSectionController()
{
    // The form's editors live in the view, which the window deletes: let go of them first.
    form_.reset();
}

void UseSectionController::setGroupLibraryServices(GroupCommands::LibraryServices services)
{
    groupLibraryServices() = std::move(services);
}

void UseSectionController::registerWithShell()
{
    ShellServices::shared().makeUseSection = [](SectionHost& host, DatabaseDocument& document) {
        return std::unique_ptr<UseSectionInterface>(new UseSectionController(host, document));
    };
}

// --- Interface -------------------------------------------------------------------------------

void UseSectionController::buildInterface()
{
    view_ = new QWidget;
    view_->setObjectName(QStringLiteral("useSection"));
    auto* root = new QVBoxLayout(view_);
    root->setContentsMargins(0, 0, 0, 0);
    root->setSpacing(0);

    groupsBarSlot_ = new QWidget(view_);
    groupsBarSlot_->setObjectName(QStringLiteral("groupsBarSlot"));
    new QVBoxLayout(groupsBarSlot_);
    groupsBarSlot_->layout()->setContentsMargins(0, 0, 0, 0);
    groupsBarSlot_->hide();
    root->addWidget(groupsBarSlot_);

    views_ = new QStackedWidget(view_);
    root->addWidget(views_, 1);

    // Card view: the card list (with the appearance panel below it) beside the form.
    auto* split = new QSplitter(Qt::Horizontal, views_);
    split->setObjectName(QStringLiteral("cardSplit"));
    auto* left = new QWidget(split);
    auto* leftLayout = new QVBoxLayout(left);
    leftLayout->setContentsMargins(0, 0, 0, 0);
    leftLayout->setSpacing(0);
    cardList_ = new QListView(left);
    cardList_->setObjectName(QStringLiteral("cardList"));
    cardList_->setSelectionMode(QAbstractItemView::ExtendedSelection);
    cardList_->setUniformItemSizes(true);
    cardList_->setDragEnabled(true);
    cardList_->setDragDropMode(QAbstractItemView::DragOnly);
    cardList_->setMinimumWidth(kCardListMinimumWidth);
    cardModel_ = new CardListModel(document_, this);
    cardList_->setModel(cardModel_);
    cardList_->setItemDelegate(new CardListDelegate(cardList_));
    leftLayout->addWidget(cardList_, 1);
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
    formScroll_ = new FormScrollArea(fieldsView_);
    formScroll_->setFrameShape(QFrame::NoFrame);
    formArea_->addWidget(welcome_);
    formArea_->addWidget(formScroll_);
    formArea_->addWidget(new QWidget(formArea_));
    split->addWidget(left);
    split->addWidget(formArea_);
    split->setStretchFactor(0, 0);
    split->setStretchFactor(1, 1);
    split->setChildrenCollapsible(false); // the divider stops at both limits
    split->setSizes({240, 760});
    views_->addWidget(split);

    // Table view.
    auto* tablePage = new QStackedWidget(views_);
    tableController_ = new UseRecordListViewController(this, tablePage);
    tableController_->setParent(this);
    tableModel_ = tableController_->model();
    tableModel_->followDocument(document_);
    connect(tableController_, &UseRecordListViewController::undoHistoryEnded, this,
            &UseSectionController::dropTableSteps);
    QTableView* table = tableController_->table();
    table->setObjectName(QStringLiteral("recordTable"));
    welcomeTable_ = makeWelcomeLabel(tablePage);
    welcomeTable_->setObjectName(QStringLiteral("welcomeTable"));
    tablePage->addWidget(table);
    tablePage->addWidget(welcomeTable_);
    views_->addWidget(tablePage);

    // Bottom bar: add and delete, the count, the sort field and order, card or table.
    auto* bar = new QWidget(view_);
    auto* barLayout = barLayout_ = new QHBoxLayout(bar);
    barLayout->setContentsMargins(6, 2, 6, 2);
    removeButton_ = makeButton(QStringLiteral("deleteRecord"), QStringLiteral("−"),
                               tr("Delete the selected records"), bar);
    addButton_ =
        makeButton(QStringLiteral("addRecord"), QStringLiteral("+"), tr("Add a record"), bar);
    countLabel_ = new QLabel(bar);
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

    sortMenu_ = new QMenu(view_);

    connect(addButton_, &QToolButton::clicked, this, [this] {
        commitPendingEdit();
        form_->emptyUndo();
        addRecord();
    });
    connect(removeButton_, &QToolButton::clicked, this, [this] {
        commitPendingEdit();
        form_->emptyUndo();
        deleteRecords();
    });
    connect(cardViewButton_, &QToolButton::clicked, this, [this] { showDBAsCard(); });
    connect(tableViewButton_, &QToolButton::clicked, this, [this] { showDBAsTable(); });
    connect(sortFieldButton_, &QToolButton::clicked, this,
            [this] { showSortMenuAt(sortFieldButton_); });
    connect(sortOrderButton_, &QToolButton::clicked, this, &UseSectionController::reverseSortOrder);
    if (QToolButton* sorting = host_.sortingButton())
        connect(sorting, &QToolButton::clicked, this, [this, sorting] { showSortMenuAt(sorting); });
    if (QToolButton* views = host_.viewsButton())
        connect(views, &QToolButton::clicked, this, [this] {
            if (tableShown_)
                showDBAsCard();
            else
                showDBAsTable();
        });
    if (QToolButton* customize = host_.customizeButton())
        connect(customize, &QToolButton::clicked, this, [this] {
            if (appearance_ && appearance_->panelButton()->isEnabled())
                appearance_->panelButton()->click();
        });
    cardList_->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(cardList_, &QWidget::customContextMenuRequested, this, [this](const QPoint& at) {
        const QModelIndex index = cardList_->indexAt(at);
        showRecordContextMenu(index.isValid() ? index.row() : -1);
    });

    cardList_->installEventFilter(this);
    connect(cardList_->selectionModel(), &QItemSelectionModel::selectionChanged, this,
            &UseSectionController::onCardSelectionChanged);
}

void UseSectionController::buildAreas()
{
    appearance_ = new AppearancePanel(*this);
    setAppearancePanel(appearance_);
    // The panel's button sits in the bar under the card list, left of the count.
    barLayout_->insertWidget(3, appearance_->panelButton());

    groupCommands_ = new GroupCommands(*this, this);
    groupCommands_->setLibraryServices(groupLibraryServices());
    addCommandArea(groupCommands_);
    auto* bar = new GroupsBarView;
    bar->setObjectName(QStringLiteral("groupsBar"));
    groupsBar_ = new GroupsBarController(*this, bar, this);
    connect(this, &UseSectionController::listingChanged, groupsBar_,
            &GroupsBarController::showSelectedGroup);
    new ListedRecordsFollower(*this, this);
    setGroupsBarWidget(bar);
    connect(groupsBar_, &GroupsBarController::menuRequested, this,
            [this](int index) { popUpMenu(groupCommands_->groupMenu(index, view_)); });
    connect(groupsBar_, &GroupsBarController::renameRequested, groupCommands_,
            &GroupCommands::renameGroupAt);
    connect(groupsBar_, &GroupsBarController::deleteRequested, groupCommands_,
            &GroupCommands::deleteGroupAt);
    connect(groupsBar_, &GroupsBarController::recordsDropped, groupCommands_,
            &GroupCommands::addRowsToGroup);
    auto newGroupMenu = [this] { popUpMenu(groupCommands_->newGroupMenu(view_)); };
    connect(bar, &GroupsBarView::plusClicked, this, newGroupMenu);
    connect(bar, &GroupsBarView::voidClicked, this, newGroupMenu);
    connect(bar, &GroupsBarView::minusClicked, this, [this, bar] {
        if (bar->selectedItem() > 0)
            groupCommands_->deleteGroupAt(bar->selectedItem());
    });
    connect(groupCommands_, &GroupCommands::reorderRequested, this,
            [this](const QList<GroupOrderEntry>& entries) {
                auto* sheet = new GroupsOrderSheet(hostWindow());
                sheet->setAttribute(Qt::WA_DeleteOnClose);
                sheet->setArray(entries);
                connect(sheet, &QDialog::finished, this, [this, sheet](int code) {
                    groupCommands_->reorderFinished(code, sheet->array());
                });
                sheet->open();
            });
    connect(groupCommands_, &GroupCommands::duplicateRecordsRequested, this,
            &UseSectionController::duplicateRecords);
    connect(groupCommands_, &GroupCommands::deleteRecordsRequested, this, [this] {
        commitPendingEdit();
        form_->emptyUndo();
        deleteRecords();
    });

    output_ = new RecordOutputCommands(*this, this);
    addCommandArea(output_);
}

void UseSectionController::popUpMenu(QMenu* menu)
{
    if (!menu)
        return;
    // The menu closes before its item's command runs, and that command may open an alert
    // whose event loop would carry out a deletion asked for now, under the menu's own
    // handling of the click. So a closed menu is deleted only when the next one opens.
    if (poppedMenu_ && poppedMenu_ != menu)
        poppedMenu_->deleteLater();
    poppedMenu_ = menu;
    menu->popup(QCursor::pos());
}

void UseSectionController::showRecordContextMenu(int row)
{
    commitPendingEdit();
    popUpMenu(groupCommands_->contextMenuForRightClick(row, view_));
}

double UseSectionController::cardFormWidth() const
{
    return !tableShown_ && isFormShown() ? fieldsView_->width() : 0;
}

void UseSectionController::setUpSearchField()
{
    QLineEdit* field = host_.searchField();
    if (!field)
        return;
    connect(field, &QLineEdit::returnPressed, this, &UseSectionController::startSearch);
    // The clear button ends a search as well.
    connect(field, &QLineEdit::textChanged, this, [this](const QString& text) {
        if (text.isEmpty() && loaded_)
            startSearch();
    });
    auto* recents = new QMenu(field);
    QAction* menuAction =
        field->addAction(QIcon::fromTheme(QStringLiteral("edit-find")), QLineEdit::LeadingPosition);
    menuAction->setToolTip(tr("Recent Searches"));
    connect(menuAction, &QAction::triggered, this, [this, field, recents] {
        recents->clear();
        const QStringList list = recentSearches();
        QAction* title = recents->addAction(tr("Recent Searches"));
        title->setEnabled(false);
        if (list.isEmpty()) {
            recents->addAction(tr("No Recent Searches"))->setEnabled(false);
        } else {
            for (const QString& text : list)
                recents->addAction(text, this, [this, field, text] {
                    field->setText(text);
                    startSearch();
                });
            recents->addSeparator();
            recents->addAction(tr("Clear"), this, &UseSectionController::clearRecentSearches);
        }
        recents->popup(field->mapToGlobal(QPoint(0, field->height())));
    });
}

bool UseSectionController::eventFilter(QObject* watched, QEvent* event)
{
    if (watched != cardList_ || event->type() != QEvent::KeyPress)
        return QObject::eventFilter(watched, event);
    const auto* key = static_cast<QKeyEvent*>(event);
    if ((key->key() == Qt::Key_Delete || key->key() == Qt::Key_Backspace) &&
        key->modifiers() == Qt::NoModifier) {
        form_->emptyUndo();
        deleteRecords();
        return true;
    }
    // Tab goes on into the form.
    if (key->key() == Qt::Key_Tab && key->modifiers() == Qt::NoModifier && isFormShown()) {
        focusFirstEditor();
        return true;
    }
    return QObject::eventFilter(watched, event);
}

QWidget* UseSectionController::view()
{
    return view_;
}

QWidget* UseSectionController::hostWindow() const
{
    return host_.hostWindow();
}

void UseSectionController::addCommandArea(CommandTarget* area)
{
    if (area && !areas_.contains(area))
        areas_.append(area);
}

void UseSectionController::setGroupsBarWidget(QWidget* widget)
{
    if (!widget)
        return;
    groupsBarSlot_->layout()->addWidget(widget);
    groupsBarSlot_->show();
}

namespace {

// Holds a panel that may be wider than its place: as tall as the panel wants (it animates its
// maximum height), scrolling sideways when narrower than the panel.
class PanelScrollArea : public QScrollArea {
public:
    PanelScrollArea(QWidget* panel, QWidget* parent) : QScrollArea(parent), panel_(panel)
    {
        setFrameShape(QFrame::NoFrame);
        setWidgetResizable(true);
        setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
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
        return std::min(panel_->sizeHint().height(), panel_->maximumHeight());
    }

    QWidget* panel_;
};

} // namespace

void UseSectionController::setAppearancePanel(QWidget* panel)
{
    if (!panel)
        return;
    // The panel is wider than the card list; it scrolls sideways in its slot rather than
    // widening the list and squeezing the form.
    auto* scroll = new PanelScrollArea(panel, appearanceSlot_);
    appearanceSlot_->layout()->addWidget(scroll);
    // The panel opens by growing from height 0, so its slot stays shown with the card list.
    appearanceSlot_->setVisible(!tableShown_);
}

// --- Loading ---------------------------------------------------------------------------------

void UseSectionController::normaliseCheckboxCaptions()
{
    const FieldStructure structure = document_.store().dbStructure();
    for (const FieldDefinition& field : structure) {
        if (field.type != FieldType::Checkbox)
            continue;
        // The answer of this write-back is not needed: the form shows the caption either way.
        if (const auto options = FormPlan::checkboxStructureToStore(field.structure))
            document_.setFieldLabel(field.name, field.id, *options);
    }
}

void UseSectionController::loadDocument(DatabaseDocument*)
{
    const DBManager& store = document_.store();
    normaliseCheckboxCaptions();
    structure_ = store.dbStructure();
    ImageCache::sharedCache().releaseImages();
    listState_.setProtected(Settings::instance().boolValue(SettingsKey::Protect));
    listState_.setStructure(structure_);
    if (groupPosition_ < 0 || groupPosition_ > store.groups().size())
        groupPosition_ = 0;
    listState_.setSorting(store.sortingParameters());
    // Listed first: the form reads the pictures of the record it shows first while its
    // editors are built.
    RecordList listed = listing();
    listState_.prepareSearch(store.dbData());
    const int firstRow = RecordListState::rowAfterChange(listed, -1, 0);
    form_->emptyUndo();
    form_->showRecord(-1);
    form_->load(firstRow >= 0 ? listed.at(firstRow)->recId : -1);
    fieldsView_->setShowCreatedEditedDateFields(showCreatedModified_);
    if (const auto title = FormPlan::sortTitle(listState_.sorting().fieldId, structure_))
        sortTitle_ = *title;
    tableController_->setShowCreatedEditedDateFields(showCreatedModified_);
    tableController_->setDbStructure(structure_);
    tableController_->sortByChanged(listState_.sorting().fieldId, listState_.sorting().order == 0);
    loaded_ = true;
    takeListing(std::move(listed), -1, 0, true);
    if (!listed_.isEmpty())
        selectRows({0});
    updateSortControls();
    updateControls();
    appearance_->loadFromStore();
    groupsBar_->reload();
    groupCommands_->reportSmartGroupsChangedAtLoad();
}

RecordList UseSectionController::sourceRecords() const
{
    const DBManager& store = document_.store();
    if (groupPosition_ > 0 && groupPosition_ <= store.groups().size())
        return store.groups().at(groupPosition_ - 1).records;
    return store.dbData();
}

bool UseSectionController::groupIsSmart() const
{
    const GroupList& groups = document_.store().groups();
    return groupPosition_ > 0 && groupPosition_ <= groups.size() &&
           groups.at(groupPosition_ - 1).smart;
}

RecordList UseSectionController::listing()
{
    QLineEdit* field = host_.searchField();
    return listState_.list(sourceRecords(), field ? field->text() : QString());
}

void UseSectionController::rebuildListing(qint64 keepRecordId, int previousRow, bool anew)
{
    takeListing(listing(), keepRecordId, previousRow, anew);
}

void UseSectionController::takeListing(RecordList listed, qint64 keepRecordId, int previousRow,
                                       bool anew)
{
    const bool same = !anew && listed == listed_;
    const bool notify = notifySelectionChanged_;
    notifySelectionChanged_ = false;
    if (same) {
        cardModel_->recordsChanged({keepRecordId});
        tableModel_->setRecords(listed_);
    } else {
        listed_ = std::move(listed);
        form_->setRecordOrder(listed_);
        cardModel_->setRecords(&listed_, structure_, listState_.sorting().fieldId);
        tableModel_->setRecords(listed_);
    }
    const int row = RecordListState::rowAfterChange(listed_, keepRecordId, previousRow);
    if (row >= 0) {
        selectRows({row});
    } else {
        notifySelectionChanged_ = notify;
        showSelectedRecord();
    }
    manageWelcome();
    emit listingChanged();
}

void UseSectionController::applySorting(qint64 keepRecordId, int previousRow)
{
    RecordList sorted = listed_;
    if (!listState_.sort(sorted))
        return;
    takeListing(std::move(sorted), keepRecordId, previousRow);
}

void UseSectionController::reloadListedRecords()
{
    const QList<int> rows = selectedRows();
    const int row = RecordListState::rememberedRow(rows);
    const qint64 keep = row < listed_.size() && !rows.isEmpty() ? listed_.at(row)->recId : -1;
    rebuildListing(keep, row);
}

void UseSectionController::selectGroupPosition(int position)
{
    if (position < 0 || position > document_.store().groups().size())
        position = 0;
    commitPendingEdit();
    form_->emptyUndo();
    groupPosition_ = position;
    rebuildListing(-1, 0, true);
    updateControls();
}

// --- Selection and form ----------------------------------------------------------------------

QList<int> UseSectionController::selectedRows() const
{
    QList<int> rows;
    for (const QModelIndex& index : cardList_->selectionModel()->selectedIndexes())
        rows.append(index.row());
    std::sort(rows.begin(), rows.end());
    return rows;
}

RecordList UseSectionController::selectedRecords() const
{
    RecordList records;
    for (int row : selectedRows())
        if (row < listed_.size())
            records.append(listed_.at(row));
    return records;
}

void UseSectionController::selectRows(const QList<int>& rows)
{
    QItemSelection selection;
    for (int row : rows)
        if (row >= 0 && row < listed_.size())
            selection.select(cardModel_->index(row), cardModel_->index(row));
    cardList_->selectionModel()->select(selection, QItemSelectionModel::ClearAndSelect);
    if (!rows.isEmpty() && rows.first() >= 0 && rows.first() < listed_.size()) {
        cardList_->selectionModel()->setCurrentIndex(cardModel_->index(rows.first()),
                                                     QItemSelectionModel::NoUpdate);
        cardList_->scrollTo(cardModel_->index(rows.first()));
    }
    // A selection equal to the one before changes nothing, but the form must follow the list.
    showSelectedRecord();
    notifySelectionChanged_ = true;
}

void UseSectionController::onCardSelectionChanged()
{
    const QList<int> rows = selectedRows();
    // The record table follows the card list.
    syncingTable_ = true;
    tableController_->selectRowIndexes(rows);
    syncingTable_ = false;
    // A selection the user changed ends the undo history; one that follows a save or a search
    // does not.
    if (notifySelectionChanged_ && canCleanUndoRedo_)
        form_->emptyUndo();
    showSelectedRecord();
    updateControls();
    emit selectionChanged();
}

void UseSectionController::showSelectedRecord()
{
    // The hidden form follows when the card view comes back; the table's own undo steps
    // survive moving between its rows.
    if (tableShown_) {
        manageWelcome();
        return;
    }
    const QList<int> rows = selectedRows();
    if (rows.size() == 1 && rows.first() < listed_.size()) {
        // Filling the form anew after its own save would take the text being typed, the
        // open picker and the focus from the editor the user is in.
        const qint64 recordId = listed_.at(rows.first())->recId;
        if (!listingAfterFormSave_ || recordId != form_->shownRecordId()) {
            showingRecord_ = true;
            form_->showListedRecord(recordId, rows.first());
            showingRecord_ = false;
        }
        formArea_->setCurrentIndex(FormPageShown);
    } else if (rows.size() > 1) {
        formArea_->setCurrentIndex(BlankPage);
    } else if (listed_.isEmpty()) {
        form_->showListedRecord(-1);
    }
    manageWelcome();
}

bool UseSectionController::isFormShown() const
{
    return formArea_->currentIndex() == FormPageShown;
}

void UseSectionController::manageWelcome()
{
    const DBManager& store = document_.store();
    QString text = FormPlan::welcomeText(listViewDatabaseName());
    const bool listed = !listed_.isEmpty();
    if (!listed) {
        if (groupPosition_ > 0)
            text = sourceRecords().isEmpty() ? tr("No records in this group.")
                                             : tr("No records found.");
        else if (!store.dbData().isEmpty())
            text = tr("No records found.");
        formArea_->setCurrentIndex(WelcomePage);
    } else if (formArea_->currentIndex() == WelcomePage) {
        formArea_->setCurrentIndex(selectedRows().size() > 1 ? BlankPage : FormPageShown);
    }
    welcome_->setText(text);
    welcomeTable_->setText(text);
    if (auto* page = qobject_cast<QStackedWidget*>(welcomeTable_->parentWidget()))
        page->setCurrentWidget(listed ? tableController_->view() : welcomeTable_);
    countLabel_->setText(FormPlan::recordCountText(listed_.size()));
    updateControls();
}

void UseSectionController::updateControls()
{
    const bool hasFields = !structure_.isEmpty();
    addButton_->setEnabled(canAddRecord());
    removeButton_->setEnabled(canDeleteRecords() && !selectedRows().isEmpty());
    if (QToolButton* customize = host_.customizeButton())
        customize->setEnabled(fontButtonEnabled_ && !tableShown_ && hasFields);
    sortFieldButton_->setEnabled(hasFields);
    sortOrderButton_->setEnabled(hasFields);
}

void UseSectionController::focusFirstEditor()
{
    for (FieldEditor* editor : form_->form().editors())
        if (editor->focusControl()) {
            editor->setFirstResponder();
            return;
        }
}

// --- Records ---------------------------------------------------------------------------------

bool UseSectionController::canAddRecord() const
{
    return loaded_ && !structure_.isEmpty() && !groupIsSmart();
}

bool UseSectionController::canDeleteRecords() const
{
    return loaded_ && !listed_.isEmpty();
}

void UseSectionController::stampEditDate()
{
    document_.setEditDate(Clock::currentDateTime());
}

void UseSectionController::addRecord()
{
    if (!canAddRecord())
        return;
    const DBManager& store = document_.store();
    RecordValues values;
    for (const FieldDefinition& field : structure_)
        values.append(FieldValue(field, defaultValue(field.type)));
    values.append(FieldValue::creationTime(Clock::now()));
    values.append(FieldValue::modificationTime(0));
    if (!document_.addRecords({values})) {
        Alert::error(tr("Error creating new record"), hostWindow());
        return;
    }
    stampEditDate();
    enableFontButton(true);
    if (QLineEdit* field = host_.searchField()) {
        const QSignalBlocker blocker(field);
        field->clear();
    }
    const RecordPtr added = store.dbData().last();
    if (groupPosition_ > 0) {
        if (!document_.addRecordsToGroup({added}, groupPosition_ - 1))
            Alert::error(tr("Error adding new record to the group"), hostWindow());
    }
    rebuildListing(added->recId, 0);
    if (listed_.isEmpty())
        return;
    if (tableShown_) {
        tableController_->editFirstSelectedRowField();
    } else {
        focusFirstEditor();
    }
}

void UseSectionController::duplicateRecords()
{
    const RecordList selected = selectedRecords();
    if (selected.isEmpty())
        return;
    commitPendingEdit();
    const DBManager& store = document_.store();
    const double now = Clock::now();
    QList<RecordValues> copies;
    for (const RecordPtr& record : selected) {
        RecordValues values;
        for (const FieldDefinition& field : structure_) {
            const QVariant value = record->value(field.id);
            if (field.type == FieldType::Image) {
                const qint64 imageId = value.toLongLong();
                QImage picture, full;
                if (imageId > 0) {
                    picture = ImageCache::sharedCache().getImage(store.imagePath(imageId));
                    const QString fullPath = store.fullResolutionImagePath(imageId);
                    if (QFile::exists(fullPath))
                        full = Pictures::decodeFile(fullPath);
                }
                values.append(FieldValue(field, picture.isNull()
                                                    ? QVariant(QVariantList())
                                                    : FieldValue::pictureValue(picture, full)));
            } else if (field.type == FieldType::Password) {
                values.append(FieldValue(field, FieldValueText::passwordText(value)));
            } else {
                values.append(FieldValue(field, value));
            }
        }
        values.append(FieldValue::creationTime(now));
        values.append(FieldValue::modificationTime(0));
        copies.append(values);
    }
    if (!document_.addRecords(copies)) {
        Alert::error(tr("Error duplicating records"), hostWindow());
        return;
    }
    const RecordList& all = store.dbData();
    const RecordList added = all.mid(all.size() - copies.size());
    if (groupPosition_ > 0 && !groupIsSmart()) {
        if (!document_.addRecordsToGroup(added, groupPosition_ - 1))
            Alert::error(tr("Error adding duplicate records to the group"), hostWindow());
    }
    stampEditDate();
    form_->emptyUndo();
    if (added.size() == 1) {
        rebuildListing(added.first()->recId, 0);
    } else {
        rebuildListing(-1, 0);
        if (!listed_.isEmpty())
            selectRows({0});
    }
}

void UseSectionController::deleteRecords()
{
    const QList<int> rows = selectedRows();
    const RecordList records = selectedRecords();
    if (records.isEmpty())
        return;
    const bool many = records.size() > 1;
    const GroupList& groups = document_.store().groups();
    const bool inGroup = groupPosition_ > 0 && groupPosition_ <= groups.size();
    const bool plainGroup = inGroup && !groups.at(groupPosition_ - 1).smart;
    AlertRequest request;
    if (!inGroup) {
        request.messageText =
            many ? tr("Are you sure you want to delete %1 records?").arg(records.size())
                 : tr("Are you sure you want to delete this record?");
    } else if (!plainGroup) {
        request.messageText =
            many ? tr("Do you want to delete the selected records? They will be also removed from "
                      "the database.")
                 : tr("Do you want to delete the selected record? It will be also removed from the "
                      "database.");
    } else {
        const QString name = groups.at(groupPosition_ - 1).name;
        request.messageText =
            many ? tr("Do you want to delete the selected records or remove them from the group "
                      "“%1”?")
                       .arg(name)
                 : tr("Do you want to delete the selected record or remove it from the group “%1”?")
                       .arg(name);
    }
    // Only an explicit button acts; a dismissed alert cancels.
    enum class Action { Cancel, Delete, Remove };
    Action action = Action::Cancel;
    if (plainGroup) {
        request.buttons = {tr("Remove from Group"), tr("Delete"), tr("Cancel")};
        request.defaultButton = 2;
        const int answer = Alert::run(request, hostWindow()).button;
        action = answer == 0 ? Action::Remove : answer == 1 ? Action::Delete : Action::Cancel;
    } else {
        request.buttons = {tr("Delete"), tr("Cancel")};
        request.defaultButton = 1;
        action = Alert::run(request, hostWindow()).button == 0 ? Action::Delete : Action::Cancel;
    }
    if (action == Action::Cancel)
        return;
    form_->emptyUndo();
    bool ok = false;
    if (action == Action::Delete) {
        QList<qint64> ids;
        for (const RecordPtr& record : records)
            ids.append(record->recId);
        ok = document_.deleteRecords(ids);
        if (!ok)
            Alert::error(tr("Error deleting records"), hostWindow());
    } else {
        ok = document_.removeRecordsFromGroup(records, groupPosition_ - 1);
        if (!ok)
            Alert::error(tr("Error removing records from group"), hostWindow());
    }
    if (!ok)
        return;
    stampEditDate();
    rebuildListing(-1, 0, true);
    if (!listed_.isEmpty())
        selectRows({std::min(RecordListState::rowAfterDelete(rows), int(listed_.size()) - 1)});
}

void UseSectionController::deleteAllRecords()
{
    QList<int> all;
    for (int row = 0; row < listed_.size(); ++row)
        all.append(row);
    selectRows(all);
    deleteRecords();
}

void UseSectionController::onFormSaved(qint64 recordId)
{
    listState_.forgetRecords({recordId});
    // A save while the form is being filled (an editor that stores when it takes the focus)
    // relists once the form is done.
    if (showingRecord_) {
        QMetaObject::invokeMethod(
            this, [this, recordId] { onFormSaved(recordId); }, Qt::QueuedConnection);
        return;
    }
    const QList<int> rows = selectedRows();
    const int previous = rows.isEmpty() ? 0 : rows.first();
    const bool notify = notifySelectionChanged_;
    canCleanUndoRedo_ = false;
    listingAfterFormSave_ = true;
    rebuildListing(recordId, previous);
    listingAfterFormSave_ = false;
    canCleanUndoRedo_ = true;
    notifySelectionChanged_ = notify;
}

void UseSectionController::commitPendingEdit()
{
    if (tableShown_) {
        tableController_->endEditing();
        return;
    }
    QWidget* focus = QApplication::focusWidget();
    if (focus && fieldsView_->isAncestorOf(focus))
        focus->clearFocus();
    form_->save();
}

bool UseSectionController::hasChangesToSave()
{
    commitPendingEdit();
    return false;
}

bool UseSectionController::askAccessCodeWithInfoText(const QString& text)
{
    return host_.askAccessCodeWithInfoText(text);
}

// --- Views -----------------------------------------------------------------------------------

void UseSectionController::setTableShown(bool shown)
{
    commitPendingEdit();
    form_->emptyUndo();
    tableShown_ = shown;
    // Hiding the focused view would hand the focus to whatever comes next, an empty date
    // editor for instance, which stores the moment it takes the focus.
    if (QWidget* focus = QApplication::focusWidget(); focus && view_->isAncestorOf(focus))
        focus->clearFocus();
    views_->setCurrentIndex(shown ? 1 : 0);
    cardViewButton_->setChecked(!shown);
    tableViewButton_->setChecked(shown);
    appearance_->setListView(shown);
    appearanceSlot_->setVisible(!shown);
    if (shown) {
        tableController_->view()->setFocus();
    } else {
        showSelectedRecord();
        cardList_->setFocus();
    }
    Settings::instance().setValue(SettingsKey::ListColumn, shown);
    updateControls();
    emit viewSwitched(shown);
}

void UseSectionController::showDBAsTable()
{
    if (!tableShown_)
        setTableShown(true);
    tableViewButton_->setChecked(true);
}

void UseSectionController::showDBAsCard()
{
    if (tableShown_)
        setTableShown(false);
    cardViewButton_->setChecked(true);
}

void UseSectionController::setShowCreatedEditedDateFields(bool show)
{
    showCreatedModified_ = show;
    fieldsView_->setShowCreatedEditedDateFields(show);
    tableController_->setShowCreatedEditedDateFields(show);
    tableController_->setDbArray(listed_);
}

void UseSectionController::enableFontButton(bool enable)
{
    fontButtonEnabled_ = enable;
    appearance_->enableFontButton(enable);
    updateControls();
}

void UseSectionController::setShowImagesInListCol(bool show)
{
    cardModel_->setShowImages(show);
}

void UseSectionController::firstResponderChanged(QObject* responder)
{
    auto* widget = qobject_cast<QWidget*>(responder);
    if (!widget || !fieldsView_->isAncestorOf(widget))
        return;
    QWidget* editor = widget;
    while (editor && !qobject_cast<FieldEditor*>(editor))
        editor = editor->parentWidget();
    formScroll_->ensureWidgetVisible(editor ? editor : widget, 0, 10);
}

// --- Search and sort -------------------------------------------------------------------------

void UseSectionController::startSearch()
{
    QLineEdit* field = host_.searchField();
    const QString text = field ? field->text() : QString();
    if (!RecordListState::searchesNothing(text)) {
        QStringList recents = recentSearches();
        recents.removeAll(text);
        recents.prepend(text);
        while (recents.size() > kMaximumRecentSearches)
            recents.removeLast();
        Settings::instance().setValue(SettingsKey::RecentSearches, recents);
    }
    commitPendingEdit();
    // As the search clears the selection before it sorts, the first record found is selected.
    rebuildListing(-1, 0, true);
}

QStringList UseSectionController::recentSearches() const
{
    return Settings::instance().value(SettingsKey::RecentSearches).toStringList();
}

void UseSectionController::clearRecentSearches()
{
    Settings::instance().setValue(SettingsKey::RecentSearches, QStringList());
}

QMenu* UseSectionController::sortMenu()
{
    sortMenu_->clear();
    const qint64 current = listState_.sorting().fieldId;
    auto add = [this, current](const QString& title, qint64 fieldId) {
        QAction* action =
            sortMenu_->addAction(title, this, [this, fieldId] { setSortField(fieldId); });
        action->setCheckable(true);
        action->setData(fieldId);
        return action;
    };
    QAction* created = add(tr("Date Created"), -1);
    QAction* modified = add(tr("Date Modified"), -2);
    sortMenu_->addSeparator();
    bool found = false;
    for (const FieldDefinition& field : structure_) {
        if (field.type == FieldType::Image || field.type == FieldType::Separator ||
            field.type == FieldType::Password)
            continue;
        QAction* action = add(field.name, field.id);
        if (field.id == current) {
            action->setChecked(true);
            found = true;
        }
    }
    if (!found)
        (current == -1 ? created : modified)->setChecked(true);
    return sortMenu_;
}

void UseSectionController::showSortMenuAt(QWidget* anchor)
{
    commitPendingEdit();
    sortMenu()->popup(anchor->mapToGlobal(anchor->rect().center()));
}

void UseSectionController::setSortField(qint64 fieldId)
{
    takeSortTitle(fieldId);
    if (fieldId == listState_.sorting().fieldId)
        return;
    changeSorting({fieldId, listState_.sorting().order});
}

void UseSectionController::takeSortTitle(qint64 fieldId)
{
    const auto title = FormPlan::sortTitle(fieldId, structure_);
    if (fieldId == -1 || fieldId == -2)
        sortTitle_ = *title;
    else if (const auto field =
                 std::find_if(structure_.begin(), structure_.end(),
                              [fieldId](const FieldDefinition& f) { return f.id == fieldId; });
             field != structure_.end())
        sortTitle_ = field->name;
}

void UseSectionController::reverseSortOrder()
{
    const SortingParameters& sorting = listState_.sorting();
    changeSorting({sorting.fieldId, sorting.order == 0 ? 1 : 0});
}

void UseSectionController::listViewSortingChanged(qint64 fieldId, bool ascending)
{
    takeSortTitle(fieldId);
    changeSorting({fieldId, ascending ? 0 : 1});
}

void UseSectionController::changeSorting(const SortingParameters& sorting)
{
    listState_.setSorting(sorting);
    document_.setSortingParameters(sorting);
    cardModel_->setSortField(sorting.fieldId);
    const QList<int> rows = selectedRows();
    const int row = RecordListState::rememberedRow(rows);
    applySorting(row < listed_.size() ? listed_.at(row)->recId : -1, row);
    updateSortControls();
    tableController_->sortByChanged(sorting.fieldId, sorting.order == 0);
}

void UseSectionController::updateSortControls()
{
    const bool ascending = listState_.sorting().order == 0;
    const QString arrow = ascending ? QStringLiteral("▲") : QStringLiteral("▼");
    sortFieldButton_->setText(sortTitle_);
    sortOrderButton_->setText(arrow);
    sortOrderButton_->setToolTip(ascending ? tr("Ascending") : tr("Descending"));
    if (QToolButton* sorting = host_.sortingButton())
        sorting->setText(sortTitle_.isEmpty() ? tr("Sort") : sortTitle_ + QLatin1Char(' ') + arrow);
}

// --- Record table ----------------------------------------------------------------------------

bool UseSectionController::listViewSaveRecord(qint64 recordId, const QList<qint64>& fieldIds,
                                              const RecordValues& values)
{
    canCleanUndoRedo_ = false;
    const QList<int> rows = selectedRows();
    const int previous = rows.isEmpty() ? 0 : rows.first();
    const bool ok = document_.modifyRecordFields(fieldIds, values, recordId);
    if (ok) {
        stampEditDate();
        listState_.forgetRecords({recordId});
        rebuildListing(recordId, previous);
        // The table records its undo step once this save has answered.
        if (!tableStepping_ && !mirrorPending_) {
            mirrorPending_ = true;
            QMetaObject::invokeMethod(this, &UseSectionController::mirrorTableSteps,
                                      Qt::QueuedConnection);
        }
    } else {
        Alert::error(tr("Error saving data"), hostWindow());
    }
    canCleanUndoRedo_ = true;
    return ok;
}

bool UseSectionController::listViewShouldRebuildCalculationFields(qint64 fieldId)
{
    return document_.store().shouldRebuildCalculationFields(fieldId);
}

QString UseSectionController::listViewCalcExpression(const Formula& formula,
                                                     const QHash<QString, QString>& values)
{
    return DBManager::calcExpression(formula, values);
}

QString UseSectionController::listViewImagePath(qint64 imageId)
{
    return document_.store().imagePath(imageId);
}

bool UseSectionController::askPasswordForCopyShow()
{
    return form_->askPasswordForCopyShow();
}

void UseSectionController::listViewColumnWidth(qint64 fieldId, int width)
{
    document_.setColumnWidth(fieldId, width);
}

void UseSectionController::listViewColumnHidden(qint64 fieldId, bool hidden)
{
    document_.setColumnHidden(fieldId, hidden);
}

void UseSectionController::listViewRecordShowsPassword(qint64 recordId, qint64 fieldId, bool shown)
{
    const RecordPtr record = document_.store().recordDataForID(recordId);
    if (!record)
        return;
    QVariantMap value;
    value.insert(QStringLiteral("t"), FieldValueText::passwordText(record->value(fieldId)));
    value.insert(QStringLiteral("s"), shown);
    document_.setRecordValue(recordId, fieldId, value);
    if (form_->shownRecordId() == recordId)
        form_->showRecord(recordId);
}

void UseSectionController::listViewSelectRows(const QList<int>& rows)
{
    if (!tableShown_ || syncingTable_)
        return;
    const bool notify = notifySelectionChanged_;
    notifySelectionChanged_ = false;
    selectRows(rows);
    notifySelectionChanged_ = notify;
}

void UseSectionController::listViewDeleteRecords(const QList<int>& rows)
{
    if (rows != selectedRows())
        listViewSelectRows(rows);
    deleteRecords();
}

QMenu* UseSectionController::listViewMenuForRow(int row)
{
    commitPendingEdit();
    delete rowMenu_;
    rowMenu_ = groupCommands_->contextMenuForRightClick(row, view_);
    return rowMenu_;
}

QString UseSectionController::listViewDatabaseName()
{
    QString name = document_.store().dbName();
    if (name.endsWith(QLatin1String(".cardexo")))
        name.chop(8);
    return name;
}

QTableView* UseSectionController::recordTable() const
{
    return tableController_->table();
}

void UseSectionController::mirrorTableSteps()
{
    mirrorPending_ = false;
    const int steps = int(tableModel_->changes().undoEntries().size());
    QUndoStack* stack = document_.undoStack(DatabaseDocument::Section::Use);
    if (steps < tableSteps_) {
        // Steps of records that left the list were dropped by the table: start afresh.
        stack->clear();
        tableModel_->changes().cleanUndoRedo();
        tableSteps_ = 0;
        return;
    }
    while (tableSteps_ < steps) {
        ++tableSteps_;
        stack->push(
            new TableEditCommand([this] { stepTable(true); }, [this] { stepTable(false); }));
    }
}

void UseSectionController::dropTableSteps()
{
    // The table ended its own history: its steps on the window's stack would undo nothing.
    const RecordChangeQueue& changes = tableModel_->changes();
    if (changes.canUndo() || changes.canRedo())
        return;
    QUndoStack* stack = document_.undoStack(DatabaseDocument::Section::Use);
    bool mirrored = false;
    for (int i = 0; i < stack->count() && !mirrored; ++i)
        mirrored = dynamic_cast<const TableEditCommand*>(stack->command(i)) != nullptr;
    if (!mirrored)
        return;
    if (tableStepping_) {
        // Clearing now would delete the step that is running.
        QMetaObject::invokeMethod(this, &UseSectionController::dropTableSteps,
                                  Qt::QueuedConnection);
        return;
    }
    tableSteps_ = 0;
    stack->clear();
}

void UseSectionController::stepTable(bool undo)
{
    tableStepping_ = true;
    RecordChangeQueue& changes = tableModel_->changes();
    if (undo ? changes.undo() : changes.redo())
        tableSteps_ += undo ? -1 : 1;
    tableStepping_ = false;
}

// --- Commands --------------------------------------------------------------------------------

CommandTarget* UseSectionController::areaFor(int tag)
{
    QAction probe;
    for (CommandTarget* area : std::as_const(areas_))
        if (area->validate(tag, probe))
            return area;
    return nullptr;
}

bool UseSectionController::validate(int tag, QAction& action)
{
    const int selected = int(selectedRows().size());
    switch (tag) {
    case MenuAddRecord:
        return canAddRecord();
    case MenuDuplicateRecord:
        action.setText(selected >= 2 ? tr("Duplicate Records") : tr("Duplicate Record"));
        return loaded_ && selected > 0;
    case MenuDeleteRecord:
        action.setText(selected >= 2 ? tr("Delete Records…") : tr("Delete Record…"));
        return loaded_ && selected > 0;
    case MenuDeleteAllRecords:
        return canDeleteRecords();
    case MenuShowAsCard:
    case MenuShowAsTable:
        action.setCheckable(true);
        action.setChecked(tableShown_ == (tag == MenuShowAsTable));
        return loaded_;
    case MenuShowCreatedModifiedDate:
        action.setText(showCreatedModified_ ? tr("Hide Created and Modified Date")
                                            : tr("Show Created and Modified Date"));
        return loaded_;
    case MenuColumns: {
        // The same list as the table header's right click.
        QMenu* columns = tableController_->columnsListMenu();
        const bool shown = loaded_ && tableShown_ && !columns->isEmpty();
        action.setMenu(shown ? columns : nullptr);
        return shown;
    }
    default:
        break;
    }
    for (CommandTarget* area : std::as_const(areas_))
        if (area->validate(tag, action))
            return true;
    return false;
}

void UseSectionController::perform(int tag)
{
    switch (tag) {
    case MenuAddRecord:
        commitPendingEdit();
        form_->emptyUndo();
        addRecord();
        return;
    case MenuDuplicateRecord:
        duplicateRecords();
        return;
    case MenuDeleteRecord:
        commitPendingEdit();
        deleteRecords();
        return;
    case MenuDeleteAllRecords:
        commitPendingEdit();
        deleteAllRecords();
        return;
    case MenuShowAsCard:
        showDBAsCard();
        return;
    case MenuShowAsTable:
        showDBAsTable();
        return;
    case MenuShowCreatedModifiedDate:
        document_.setDateFieldsShown(!showCreatedModified_);
        setShowCreatedEditedDateFields(!showCreatedModified_);
        return;
    default:
        break;
    }
    if (CommandTarget* area = areaFor(tag))
        area->perform(tag);
}
