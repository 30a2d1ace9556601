#include "UseSectionController.h"

#include "Alert.h"
#include "AppearancePanel.h"
#include "Clock.h"
#include "DatabaseDocument.h"
#include "FieldEditor.h"
#include "FieldType.h"
#include "FieldValueText.h"
#include "FieldsView.h"
#include "FontPanelButton.h"
#include "FormPlan.h"
#include "GroupsBarController.h"
#include "GroupsBarView.h"
#include "GroupsOrderSheet.h"
#include "ImageCache.h"
#include "ListedRecordsFollower.h"
#include "RecordOutputCommands.h"
#include "RecordTableModel.h"
#include "SectionHost.h"
#include "Settings.h"
#include "SettingsKeys.h"
#include "UseCardForm.h"
#include "UseRecordListViewController.h"

#include <QAction>
#include <QApplication>
#include <QLineEdit>
#include <QListView>
#include <QMenu>
#include <QScrollArea>

#include <QTableView>
#include <QToolButton>
#include <QUndoStack>
#include <algorithm>

namespace {

GroupCommands::LibraryServices& groupLibraryServices()
{
    static GroupCommands::LibraryServices services;
    return services;
}

using FormPage = UseSectionView::FormPage;

} // namespace

UseSectionController::UseSectionController(SectionHost& host, DatabaseDocument& document,
                                           QObject* parent)
    : QObject(parent), host_(host), document_(document), state_(document),
      commands_(*this, state_, document_)
{
    cardModel_ = new CardListModel(document_, this);
    view_ = new UseSectionView(cardModel_, this, this);
    tableController_ = view_->table();
    tableModel_ = tableController_->model();
    tableModel_->followDocument(document_);
    form_ = std::make_unique<UseCardForm>(
        document_, view_->fieldsView(), document_.undoStack(DatabaseDocument::Section::Use),
        [this](const QString& text) { return host_.askAccessCodeWithInfoText(text); });
    connect(form_.get(), &RecordFormController::saved, this, &UseSectionController::onFormSaved);
    connectView();
    setUpSearchField();
    // Records changed elsewhere are read again at the next search.
    connect(&document_, &DatabaseDocument::recordsChanged, this,
            [this](const QList<qint64>& ids) { state_.listState().forgetRecords(ids); });
    connect(&document_, &DatabaseDocument::recordsRemoved, this,
            [this](const QList<qint64>& ids) { state_.listState().forgetRecords(ids); });
    connect(&document_, &DatabaseDocument::reloaded, this,
            [this] { state_.listState().forgetAllRecords(); });
    connect(&document_, &DatabaseDocument::appearanceChanged, form_.get(),
            &RecordFormController::applyLook);
    buildAreas();
    Settings::instance().observe(SettingsKey::Protect, this, [this](const QVariant& value) {
        state_.listState().setProtected(value.toBool());
    });
    // Both views' undo steps write through the section, so that the other view follows.
    form_->setEditTarget(this);
    tableModel_->setUndoStack(document_.undoStack(DatabaseDocument::Section::Use));
    tableModel_->setEditTarget(this);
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

// --- Interface -------------------------------------------------------------------------------

void UseSectionController::connectView()
{
    connect(view_, &UseSectionView::addClicked, this, [this] {
        commitPendingEdit();
        form_->emptyUndo();
        addRecord();
    });
    connect(view_, &UseSectionView::removeClicked, this, [this] {
        commitPendingEdit();
        form_->emptyUndo();
        deleteRecords();
    });
    connect(view_, &UseSectionView::cardViewClicked, this, [this] { showDBAsCard(); });
    connect(view_, &UseSectionView::tableViewClicked, this, [this] { showDBAsTable(); });
    connect(view_, &UseSectionView::sortFieldClicked, this,
            [this](QWidget* anchor) { showSortMenuAt(anchor); });
    connect(view_, &UseSectionView::sortOrderClicked, this,
            &UseSectionController::reverseSortOrder);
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
    connect(view_, &UseSectionView::cardMenuRequested, this,
            &UseSectionController::showRecordContextMenu);
    connect(view_, &UseSectionView::deletePressed, this, [this] {
        form_->emptyUndo();
        deleteRecords();
    });
    connect(view_, &UseSectionView::tabPressed, this, &UseSectionController::focusFirstEditor);
    connect(view_, &UseSectionView::cardSelectionChanged, this,
            &UseSectionController::onCardSelectionChanged);
}

void UseSectionController::buildAreas()
{
    appearance_ = new AppearancePanel(*this);
    setAppearancePanel(appearance_);
    // The panel's button sits in the bar under the card list, left of the count.
    view_->addBarButton(appearance_->panelButton());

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
            [this](int index) { popUpMenu(groupCommands_->groupMenu(index, view_->widget())); });
    connect(groupsBar_, &GroupsBarController::renameRequested, groupCommands_,
            &GroupCommands::renameGroupAt);
    connect(groupsBar_, &GroupsBarController::deleteRequested, groupCommands_,
            &GroupCommands::deleteGroupAt);
    connect(groupsBar_, &GroupsBarController::recordsDropped, groupCommands_,
            &GroupCommands::addRowsToGroup);
    auto newGroupMenu = [this] { popUpMenu(groupCommands_->newGroupMenu(view_->widget())); };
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

void UseSectionController::showRecordContextMenu(int row)
{
    commitPendingEdit();
    popUpMenu(groupCommands_->contextMenuForRightClick(row, view_->widget()));
}

double UseSectionController::cardFormWidth() const
{
    return !tableShown_ && isFormShown() ? view_->fieldsView()->width() : 0;
}

void UseSectionController::setUpSearchField()
{
    QLineEdit* field = host_.searchField();
    if (!field)
        return;
    connect(field, &QLineEdit::returnPressed, this, &UseSectionController::startSearch);
    // The clear button ends a search as well.
    connect(field, &QLineEdit::textChanged, this, [this](const QString& text) {
        if (text.isEmpty() && state_.isLoaded())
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

QWidget* UseSectionController::view()
{
    return view_->widget();
}

QWidget* UseSectionController::hostWindow() const
{
    return host_.hostWindow();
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
    ImageCache::sharedCache().releaseImages();
    state_.load(Settings::instance().boolValue(SettingsKey::Protect));
    const FieldStructure& structure = state_.structure();
    // Listed first: the form reads the pictures of the record it shows first while its
    // editors are built.
    RecordList listed = listing();
    state_.listState().prepareSearch(store.dbData());
    const int firstRow = RecordListState::rowAfterChange(listed, -1, 0);
    form_->emptyUndo();
    form_->showRecord(-1);
    form_->load(firstRow >= 0 ? listed.at(firstRow)->recId : -1);
    view_->fieldsView()->setShowCreatedEditedDateFields(showCreatedModified_);
    tableController_->setShowCreatedEditedDateFields(showCreatedModified_);
    tableController_->setDbStructure(structure);
    tableController_->sortByChanged(state_.sorting().fieldId, state_.sorting().order == 0);
    state_.setLoaded(true);
    takeListing(std::move(listed), -1, 0, true);
    if (!state_.listed().isEmpty())
        selectRows({0});
    updateSortControls();
    updateControls();
    appearance_->loadFromStore();
    groupsBar_->reload();
    groupCommands_->reportSmartGroupsChangedAtLoad();
}

RecordList UseSectionController::listing()
{
    QLineEdit* field = host_.searchField();
    return state_.listing(field ? field->text() : QString());
}

void UseSectionController::rebuildListing(qint64 keepRecordId, int previousRow, bool anew)
{
    takeListing(listing(), keepRecordId, previousRow, anew);
}

void UseSectionController::takeListing(RecordList listed, qint64 keepRecordId, int previousRow,
                                       bool anew)
{
    const bool notify = notifySelectionChanged_;
    notifySelectionChanged_ = false;
    const RecordList& records = state_.listed();
    if (!state_.takeListing(std::move(listed), anew)) {
        cardModel_->recordsChanged({keepRecordId});
        tableModel_->setRecords(records);
    } else {
        form_->setRecordOrder(records);
        cardModel_->setRecords(&records, state_.structure(), state_.sorting().fieldId);
        // The list's reset dropped its selection without a word.
        state_.setSelectedRows(view_->selectedRows());
        tableModel_->setRecords(records);
    }
    const int row = RecordListState::rowAfterChange(records, keepRecordId, previousRow);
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
    RecordList sorted = state_.listed();
    if (!state_.listState().sort(sorted))
        return;
    takeListing(std::move(sorted), keepRecordId, previousRow);
}

void UseSectionController::reloadListedRecords()
{
    const auto [keep, row] = state_.rememberedSelection();
    rebuildListing(keep, row);
}

void UseSectionController::selectGroupPosition(int position)
{
    commitPendingEdit();
    form_->emptyUndo();
    state_.setGroupPosition(position);
    rebuildListing(-1, 0, true);
    updateControls();
}

// --- Selection and form ----------------------------------------------------------------------

void UseSectionController::selectRows(const QList<int>& rows)
{
    view_->selectRows(rows, int(state_.listed().size()));
    // Rows put in or taken out move each list's selection its own way: the table follows the
    // section also when the card list's selection stayed as it was.
    if (tableController_->selectedRows() != selectedRows()) {
        syncingTable_ = true;
        tableController_->selectRowIndexes(selectedRows());
        syncingTable_ = false;
    }
    // A selection equal to the one before changes nothing, but the form must follow the list.
    showSelectedRecord();
    notifySelectionChanged_ = true;
}

void UseSectionController::onCardSelectionChanged()
{
    state_.setSelectedRows(view_->selectedRows());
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
    // The hidden form follows when the card view comes back; showing a record in it now
    // would end the table's undo history.
    if (tableShown_) {
        manageWelcome();
        return;
    }
    const QList<int> rows = selectedRows();
    const RecordList& records = state_.listed();
    if (rows.size() == 1 && rows.first() < records.size()) {
        // Filling the form anew after its own save would take the text being typed, the
        // open picker and the focus from the editor the user is in.
        const qint64 recordId = records.at(rows.first())->recId;
        if (!listingAfterFormSave_ || recordId != form_->shownRecordId()) {
            showingRecord_ = true;
            form_->showListedRecord(recordId, rows.first());
            showingRecord_ = false;
        }
        view_->showFormPage(FormPage::Form);
    } else if (rows.size() > 1) {
        view_->showFormPage(FormPage::Blank);
    } else if (records.isEmpty()) {
        form_->showListedRecord(-1);
    }
    manageWelcome();
}

void UseSectionController::manageWelcome()
{
    view_->showListed(state_.emptyText(listViewDatabaseName()), int(state_.listed().size()),
                      int(selectedRows().size()));
    updateControls();
}

void UseSectionController::updateControls()
{
    const bool hasFields = !state_.structure().isEmpty();
    view_->updateButtons(canAddRecord(), canDeleteRecords() && !selectedRows().isEmpty(),
                         hasFields);
    if (QToolButton* customize = host_.customizeButton())
        customize->setEnabled(fontButtonEnabled_ && !tableShown_ && hasFields);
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
    return state_.canAddRecord();
}

bool UseSectionController::canDeleteRecords() const
{
    return state_.canDeleteRecords();
}

void UseSectionController::stampEditDate()
{
    document_.setEditDate(Clock::currentDateTime());
}

void UseSectionController::addRecord()
{
    commands_.addRecord();
}

void UseSectionController::duplicateRecords()
{
    commands_.duplicateRecords();
}

void UseSectionController::deleteRecords()
{
    commands_.deleteRecords();
}

void UseSectionController::deleteAllRecords()
{
    commands_.deleteAllRecords();
}

void UseSectionController::clearSearchField()
{
    if (QLineEdit* field = host_.searchField()) {
        const QSignalBlocker blocker(field);
        field->clear();
    }
}

void UseSectionController::focusNewRecord()
{
    if (tableShown_) {
        tableController_->editFirstSelectedRowField();
    } else {
        focusFirstEditor();
    }
}

void UseSectionController::onFormSaved(qint64 recordId)
{
    state_.listState().forgetRecords({recordId});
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
    if (focus && view_->fieldsView()->isAncestorOf(focus))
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
    if (QWidget* focus = QApplication::focusWidget(); focus && view()->isAncestorOf(focus))
        focus->clearFocus();
    view_->showTable(shown);
    appearance_->setListView(shown);
    if (shown) {
        tableController_->view()->setFocus();
    } else {
        showSelectedRecord();
        cardList()->setFocus();
    }
    Settings::instance().setValue(SettingsKey::ListColumn, shown);
    updateControls();
    emit viewSwitched(shown);
}

void UseSectionController::showDBAsTable()
{
    if (!tableShown_)
        setTableShown(true);
    view_->showTable(true); // a click on the checked button unchecks it
}

void UseSectionController::showDBAsCard()
{
    if (tableShown_)
        setTableShown(false);
    view_->showTable(false); // a click on the checked button unchecks it
}

void UseSectionController::setShowCreatedEditedDateFields(bool show)
{
    showCreatedModified_ = show;
    view_->fieldsView()->setShowCreatedEditedDateFields(show);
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
    if (!widget || !view_->fieldsView()->isAncestorOf(widget))
        return;
    QWidget* editor = widget;
    while (editor && !qobject_cast<FieldEditor*>(editor))
        editor = editor->parentWidget();
    formScroll()->ensureWidgetVisible(editor ? editor : widget, 0, 10);
}

// --- Search and sort -------------------------------------------------------------------------

void UseSectionController::startSearch()
{
    QLineEdit* field = host_.searchField();
    UseSectionState::rememberSearch(field ? field->text() : QString());
    commitPendingEdit();
    // As the search clears the selection before it sorts, the first record found is selected.
    rebuildListing(-1, 0, true);
}

QMenu* UseSectionController::sortMenu()
{
    return view_->sortMenu(state_.sortFields(), state_.sorting().fieldId,
                           [this](qint64 fieldId) { setSortField(fieldId); });
}

void UseSectionController::showSortMenuAt(QWidget* anchor)
{
    commitPendingEdit();
    sortMenu()->popup(anchor->mapToGlobal(anchor->rect().center()));
}

void UseSectionController::setSortField(qint64 fieldId)
{
    state_.takeSortTitle(fieldId);
    if (fieldId == state_.sorting().fieldId)
        return;
    changeSorting({fieldId, state_.sorting().order});
}

void UseSectionController::reverseSortOrder()
{
    const SortingParameters& sorting = state_.sorting();
    changeSorting({sorting.fieldId, sorting.order == 0 ? 1 : 0});
}

void UseSectionController::listViewSortingChanged(qint64 fieldId, bool ascending)
{
    state_.takeSortTitle(fieldId);
    changeSorting({fieldId, ascending ? 0 : 1});
}

void UseSectionController::changeSorting(const SortingParameters& sorting)
{
    state_.setSorting(sorting);
    cardModel_->setSortField(sorting.fieldId);
    const QList<int> rows = selectedRows();
    const int row = RecordListState::rememberedRow(rows);
    applySorting(row < listed_.size() ? listed_.at(row)->recId : -1, row);
    updateSortControls();
    tableController_->sortByChanged(sorting.fieldId, sorting.order == 0);
}

void UseSectionController::updateSortControls()
{
    view_->updateSortControls(state_.sortTitle(), state_.sorting().order == 0,
                              host_.sortingButton());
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
        state_.listState().forgetRecords({recordId});
        rebuildListing(recordId, previous);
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
    rowMenu_ = groupCommands_->contextMenuForRightClick(row, view_->widget());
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

bool UseSectionController::writeRecordStep(qint64 recordId,
                                           const QList<QPair<qint64, QVariant>>& fieldValues)
{
    // Only into the record the user is on: the one the form shows, or a selected row.
    const RecordList selected = tableShown_ ? selectedRecords() : RecordList();
    const bool onRecord =
        tableShown_ ? std::any_of(selected.begin(), selected.end(),
                                  [recordId](const RecordPtr& r) { return r->recId == recordId; })
                    : form_->shownRecordId() == recordId;
    if (!onRecord || recordId < 0)
        return false;
    QList<qint64> ids;
    RecordValues values;
    for (const auto& [fieldId, value] : fieldValues) {
        const auto field =
            std::find_if(structure_.begin(), structure_.end(),
                         [fieldId](const FieldDefinition& f) { return f.id == fieldId; });
        if (field == structure_.end())
            continue;
        ids.append(fieldId);
        values.append(FieldValue(*field, value));
    }
    return !ids.isEmpty() && listViewSaveRecord(recordId, ids, values);
}

#include "moc_UseSectionController.cpp"
