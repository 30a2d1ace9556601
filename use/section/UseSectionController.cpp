#include "UseSectionController.h"

#include "Alert.h"
#include "AppearancePanel.h"
#include "DatabaseDocument.h"
#include "FieldsView.h"
#include "FileFailure.h"
#include "FontPanelButton.h"
#include "GroupsBarController.h"
#include "ImageCache.h"
#include "RecordEditCommand.h"
#include "RecordOutputCommands.h"
#include "RecordTableModel.h"
#include "SectionHost.h"
#include "Settings.h"
#include "SettingsKeys.h"
#include "UseCardForm.h"
#include "UseRecordListViewController.h"

#include <QAbstractItemView>
#include <QLineEdit>
#include <QMenu>
#include <QPointer>
#include <QSet>
#include <QTableView>
#include <QToolButton>
#include <QUndoStack>

#include <algorithm>
#include <utility>

namespace {

using FormPage = UseSectionView::FormPage;

} // namespace

UseSectionController::UseSectionController(SectionHost& host, DatabaseDocument& document,
                                           QObject* parent)
    : QObject(parent), host_(host), document_(document), state_(document),
      commands_(*this, state_, document_), tableDelegate_(*this, state_, document_)
{
    cardModel_ = new CardListModel(document_, this);
    view_ = new UseSectionView(cardModel_, &tableDelegate_, this);
    tableController_ = view_->table();
    tableModel_ = tableController_->model();
    tableModel_->followDocument(document_);
    form_ = std::make_unique<UseCardForm>(
        document_, view_->fieldsView(), document_.undoStack(DatabaseDocument::Section::Use),
        [this](const QString& text) { return host_.askAccessCodeWithInfoText(text); });
    connect(form_.get(), &RecordFormController::writeEnded, this,
            &UseSectionController::onFormSaved);
    connectView();
    followDocument();
    connect(&document_, &DatabaseDocument::appearanceChanged, form_.get(),
            &RecordFormController::applyLook);
    areas_ = new UseSectionAreas(*this, *view_, tableShown_, this);
    addCommandArea(areas_->groupCommands());
    addCommandArea(areas_->outputCommands());
    connect(this, &UseSectionController::listingChanged, areas_->groupsBar(),
            &GroupsBarController::showSelectedGroup);
    connect(areas_, &UseSectionAreas::duplicateRecordsRequested, this,
            &UseSectionController::duplicateRecords);
    connect(areas_, &UseSectionAreas::deleteRecordsRequested, this, [this] {
        commitPendingEdit();
        form_->emptyUndo();
        deleteRecords();
    });
    // Both views' undo steps write through the section, so that the other view follows.
    form_->setEditTarget(&tableDelegate_);
    tableModel_->setUndoStack(document_.undoStack(DatabaseDocument::Section::Use));
    tableModel_->leaveHistoryToOwner();
    tableModel_->setEditTarget(&tableDelegate_);
    if (Settings::instance().boolValue(SettingsKey::ListColumn))
        setTableShown(true);
}

UseSectionController::~UseSectionController()
{
    // The form's editors live in the view, which the window deletes: let go of them first.
    form_.reset();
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
    view_->attachToolbar(host_.sortingButton(), host_.viewsButton(), host_.customizeButton());
    connect(view_, &UseSectionView::viewsClicked, this, [this] {
        if (tableShown_)
            showDBAsCard();
        else
            showDBAsTable();
    });
    connect(view_, &UseSectionView::customizeClicked, this, [this] {
        if (areas_ && appearancePanel()->panelButton()->isEnabled())
            appearancePanel()->panelButton()->click();
    });
    view_->attachSearchField(host_.searchField(), &UseSectionState::recentSearches);
    connect(view_, &UseSectionView::searchRequested, this, &UseSectionController::startSearch);
    connect(view_, &UseSectionView::searchCleared, this, [this] {
        if (state_.isLoaded())
            startSearch();
    });
    connect(view_, &UseSectionView::clearRecentSearchesClicked, this,
            &UseSectionController::clearRecentSearches);
    connect(view_, &UseSectionView::cardMenuRequested, this,
            &UseSectionController::showRecordContextMenu);
    connect(view_, &UseSectionView::deletePressed, this, [this] {
        form_->emptyUndo();
        deleteRecords();
    });
    connect(view_, &UseSectionView::tabPressed, form_.get(), &UseCardForm::focusFirstEditor);
    connect(view_, &UseSectionView::cardSelectionChanged, this,
            &UseSectionController::onCardSelectionChanged);
}

void UseSectionController::followDocument()
{
    // The section's own writes are followed like anyone's: its commands only say what to select.
    connect(&document_, &DatabaseDocument::recordsInserted, this,
            [this](const QList<qint64>& ids) { followRecords(&ids, false); });
    connect(&document_, &DatabaseDocument::recordsRemoved, this,
            [this](const QList<qint64>& ids) { followRecords(&ids, false); });
    connect(&document_, &DatabaseDocument::recordsChanged, this,
            [this](const QList<qint64>& ids) { followRecords(&ids, true); });
    // Which records joined or left a group is not said: the rows are compared.
    connect(&document_, &DatabaseDocument::groupsChanged, this,
            [this] { followRecords(nullptr, false); });
    connect(&document_, &DatabaseDocument::structureChanged, this, [this] {
        if (state_.isLoaded())
            load(-1, 0);
    });
}

void UseSectionController::followRecords(const QList<qint64>* recordIds, bool valuesChanged)
{
    if (!state_.isLoaded())
        return;
    // The form's own save is followed once the form is done with it.
    if (form_->isWriting()) {
        followAfterFormSave_ = true;
        return;
    }
    const auto [keep, row] = state_.rememberedSelection();
    // The form shows its record anew only when that record changed.
    const bool formKept =
        !valuesChanged || !recordIds || !recordIds->contains(form_->shownRecordId());
    const bool wasKept = std::exchange(formKeptAsShown_, formKept);
    // Several records picked stay picked (those still listed): a change made elsewhere must
    // not undo a selection being made for a drag or a command.
    QSet<qint64> picked;
    if (const RowSelection before = selectedRows(); before.size() > 1)
        for (const int selected : before)
            if (selected >= 0 && selected < state_.listed().size())
                picked.insert(state_.listed().at(selected)->recId);
    takeListing(state_.listing(searchText()), keep, row, false, recordIds);
    formKeptAsShown_ = wasKept;
    if (picked.size() > 1) {
        QList<int> kept;
        for (qsizetype i = 0; i < state_.listed().size(); ++i)
            if (picked.contains(state_.listed().at(i)->recId))
                kept.append(int(i));
        const RowSelection rows(kept);
        if (rows.size() > 1 && rows != selectedRows())
            selectRows(rows);
    }
}

void UseSectionController::showRecordContextMenu(int row)
{
    commitPendingEdit();
    view_->popUpMenu(areas_->recordMenu(row));
}

double UseSectionController::cardFormWidth() const
{
    return !tableShown_ && isFormShown() ? view_->fieldsView()->width() : 0;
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

void UseSectionController::loadDocument(DatabaseDocument*)
{
    load(-1, 0);
}

void UseSectionController::load(qint64 keepRecordId, int previousRow)
{
    ImageCache::sharedCache().releaseImages();
    state_.load(Settings::instance().boolValue(SettingsKey::Protect));
    const FieldStructure& structure = state_.structure();
    // Listed first: the form reads the pictures of the record it shows first while its
    // editors are built.
    RecordList listed = state_.listing(searchText());
    const int firstRow = RecordListState::rowAfterChange(listed, keepRecordId, previousRow);
    form_->emptyUndo();
    form_->showRecord(-1);
    form_->load(firstRow >= 0 ? listed.at(firstRow)->recId : -1);
    view_->fieldsView()->setShowCreatedEditedDateFields(showCreatedModified_);
    tableController_->setShowCreatedEditedDateFields(showCreatedModified_);
    tableController_->setDbStructure(structure);
    tableController_->sortByChanged(state_.sorting().fieldId, state_.sorting().order == 0);
    state_.setLoaded(true);
    takeListing(std::move(listed), keepRecordId, previousRow, true);
    if (firstRow >= 0)
        selectRows({firstRow});
    updateSortControls();
    updateControls();
    areas_->load();
}

QString UseSectionController::searchText() const
{
    const QLineEdit* field = host_.searchField();
    return field ? field->text() : QString();
}

void UseSectionController::relist(qint64 keepRecordId, int previousRow, bool anew)
{
    takeListing(state_.listing(searchText()), keepRecordId, previousRow, anew);
}

void UseSectionController::takeListing(RecordList listed, qint64 keepRecordId, int previousRow,
                                       bool anew, const QList<qint64>* recordIds)
{
    const bool notify = notifySelectionChanged_;
    notifySelectionChanged_ = false;
    const RecordList before = state_.listed();
    const RecordList& records = state_.listed();
    if (!state_.takeListing(std::move(listed), anew)) {
        cardModel_->recordsChanged({keepRecordId});
        listInTable({RecordRowChanges::Kind::Same, {}}, true);
    } else {
        // The models are told which rows came or went: those of the records the document
        // named, or, for another search or group, whatever the two lists differ in.
        const RecordRowChanges rows = recordIds ? RecordRowChanges::of(before, records, *recordIds)
                                                : RecordRowChanges::between(before, records);
        form_->setRecordOrder(records);
        cardModel_->setRecords(&records, state_.structure(), state_.sorting().fieldId, rows);
        // The list's reset dropped its selection without a word.
        state_.setSelectedRows(view_->selectedRows());
        listInTable(rows, recordIds != nullptr);
    }
    if (anew)
        heldRecordId_ = -1;
    const int row = holdsUnlistedRecord()
                        ? -1
                        : RecordListState::rowAfterChange(records, keepRecordId, previousRow);
    if (holdsUnlistedRecord()) {
        if (!selectedRows().isEmpty())
            selectRows({});
        notifySelectionChanged_ = notify;
    } else if (row >= 0) {
        selectRows({row});
    } else {
        notifySelectionChanged_ = notify;
        showSelectedRecord();
    }
    manageWelcome();
    emit listingChanged();
}

bool UseSectionController::holdsUnlistedRecord()
{
    if (heldRecordId_ < 0)
        return false;
    const RecordList& listed = state_.listed();
    const bool stillHeld =
        !tableShown_ && form_->shownRecordId() == heldRecordId_ &&
        document_.store().records().recordDataForID(heldRecordId_) &&
        std::none_of(listed.cbegin(), listed.cend(),
                     [id = heldRecordId_](const RecordPtr& r) { return r->recId == id; });
    if (!stillHeld)
        heldRecordId_ = -1;
    return stillHeld;
}

void UseSectionController::listInTable(const RecordRowChanges& rows, bool namedByDocument)
{
    // A hidden table takes a new search's, group's or order's rows only when it is shown: a long
    // list's rows take longer to take than the search. Rows the document named go in at once,
    // unless the table is behind already.
    if (tableShown_ || (namedByDocument && !tableBehind_))
        tableModel_->setRecords(state_.listed(), rows);
    else
        tableBehind_ = true;
    // Undo steps of records no longer listed go now, whether the table took the rows or not.
    RecordEditCommand::endHistoryUnlessListed(tableModel_->undoStack(), state_.listed(),
                                              heldRecordId_);
}

void UseSectionController::catchUpTable()
{
    if (!std::exchange(tableBehind_, false))
        return;
    syncingTable_ = true;
    tableModel_->setRecords(state_.listed());
    tableController_->selectRowIndexes(selectedRows());
    syncingTable_ = false;
}

void UseSectionController::applySorting(qint64 keepRecordId, int previousRow)
{
    RecordList sorted = state_.listed();
    if (!state_.listState().sort(sorted))
        return;
    takeListing(std::move(sorted), keepRecordId, previousRow);
}

void UseSectionController::selectGroupPosition(int position)
{
    commitPendingEdit();
    form_->emptyUndo();
    state_.setGroupPosition(position);
    relist(-1, 0, true);
    updateControls();
}

// --- Selection and form ----------------------------------------------------------------------

void UseSectionController::selectRows(const RowSelection& rows)
{
    view_->selectRows(rows, int(state_.listed().size()));
    // Rows put in or taken out move each list's selection its own way: the table follows the
    // section also when the card list's selection stayed as it was.
    if (!tableBehind_ && tableController_->selectedRows() != selectedRows()) {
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
    const RowSelection rows = selectedRows();
    if (!rows.isEmpty())
        heldRecordId_ = -1;
    // The record table follows the card list.
    if (!tableBehind_) {
        syncingTable_ = true;
        tableController_->selectRowIndexes(rows);
        syncingTable_ = false;
    }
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
    const RowSelection rows = selectedRows();
    const RecordList& records = state_.listed();
    if (rows.size() == 1 && rows.first() < records.size()) {
        // Filling the form anew after its own save would take the text being typed, the
        // open picker and the focus from the editor the user is in.
        const qint64 recordId = records.at(rows.first())->recId;
        if (!formKeptAsShown_ || recordId != form_->shownRecordId()) {
            showingRecord_ = true;
            form_->showListedRecord(recordId, rows.first());
            showingRecord_ = false;
        }
        view_->showFormPage(FormPage::Form);
    } else if (rows.size() > 1) {
        view_->showFormPage(FormPage::Blank);
    } else if (holdsUnlistedRecord()) {
        view_->showFormPage(FormPage::Form);
    } else if (records.isEmpty()) {
        form_->showListedRecord(-1);
    }
    manageWelcome();
}

void UseSectionController::manageWelcome()
{
    view_->showListed(state_.emptyText(state_.databaseName()), int(state_.listed().size()),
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

// --- Records ---------------------------------------------------------------------------------

void UseSectionController::clearSearch()
{
    QLineEdit* field = host_.searchField();
    if (!field || field->text().isEmpty())
        return;
    {
        const QSignalBlocker blocker(field);
        field->clear();
    }
    relist(-1, 0, true);
}

void UseSectionController::selectRecord(qint64 recordId, int previousRow)
{
    if (recordId == heldRecordId_ && holdsUnlistedRecord())
        return;
    const int row = RecordListState::rowAfterChange(state_.listed(), recordId, previousRow);
    // Following the write kept the selection there already.
    if (row >= 0 && selectedRows() != RowSelection{row})
        selectRows({row});
}

void UseSectionController::focusNewRecord()
{
    if (tableShown_) {
        tableController_->editFirstSelectedRowField();
    } else {
        form_->focusFirstEditor();
    }
}

void UseSectionController::onFormSaved(qint64 recordId)
{
    if (!std::exchange(followAfterFormSave_, false))
        return;
    // A save while the form is being filled (an editor that stores when it takes the focus)
    // is followed once the form is done.
    if (showingRecord_) {
        followAfterFormSave_ = true;
        QMetaObject::invokeMethod(
            this, [this, recordId] { onFormSaved(recordId); }, Qt::QueuedConnection);
        return;
    }
    const RowSelection rows = selectedRows();
    const int previous = rows.isEmpty() ? 0 : rows.first();
    const bool notify = notifySelectionChanged_;
    canCleanUndoRedo_ = false;
    formKeptAsShown_ = true;
    RecordList listed = state_.listing(searchText());
    const bool stays = std::any_of(listed.cbegin(), listed.cend(),
                                   [recordId](const RecordPtr& r) { return r->recId == recordId; });
    // The edit took the record out of the list: the form keeps it, whatever key comes next.
    if (!stays && !tableShown_ && form_->shownRecordId() == recordId)
        heldRecordId_ = recordId;
    const QList<qint64> saved{recordId};
    takeListing(std::move(listed), recordId, previous, false, &saved);
    formKeptAsShown_ = false;
    canCleanUndoRedo_ = true;
    notifySelectionChanged_ = notify;
}

void UseSectionController::commitPendingEdit()
{
    if (tableShown_) {
        tableController_->endEditing();
        return;
    }
    UseSectionView::clearFocusIn(view_->fieldsView());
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
    if (shown)
        catchUpTable();
    tableShown_ = shown;
    // Hiding the focused view would hand the focus to whatever comes next, an empty date
    // editor for instance, which stores the moment it takes the focus.
    UseSectionView::clearFocusIn(view());
    view_->showTable(shown);
    appearancePanel()->setListView(shown);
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
    listInTable({}, false);
}

void UseSectionController::enableFontButton(bool enable)
{
    fontButtonEnabled_ = enable;
    appearancePanel()->enableFontButton(enable);
    updateControls();
}

void UseSectionController::setShowImagesInListCol(bool show)
{
    cardModel_->setShowImages(show);
}

void UseSectionController::firstResponderChanged(QObject* responder)
{
    auto* widget = qobject_cast<QWidget*>(responder);
    if (widget && view_->fieldsView()->isAncestorOf(widget))
        view_->scrollFormTo(widget);
}

// --- Search and sort -------------------------------------------------------------------------

void UseSectionController::startSearch()
{
    UseSectionState::rememberSearch(searchText());
    commitPendingEdit();
    // As the search clears the selection before it sorts, the first record found is selected.
    relist(-1, 0, true);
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
    sortBy({fieldId, state_.sorting().order});
}

void UseSectionController::reverseSortOrder()
{
    const SortingParameters& sorting = state_.sorting();
    sortBy({sorting.fieldId, sorting.order == 0 ? 1 : 0});
}

void UseSectionController::sortBy(const SortingParameters& sorting)
{
    FileFailure::clear();
    if (!state_.setSorting(sorting)) {
        // The controls show the order the records are still in.
        const SortingParameters& kept = state_.sorting();
        state_.takeSortTitle(kept.fieldId);
        tableController_->sortByChanged(kept.fieldId, kept.order == 0);
        Alert::error(FileFailure::withCause(tr("Error saving data")), hostWindow());
        return;
    }
    cardModel_->setSortField(sorting.fieldId);
    const RowSelection rows = selectedRows();
    const int row = RecordListState::rememberedRow(rows);
    const RecordList& listed = state_.listed();
    applySorting(row < listed.size() ? listed.at(row)->recId : -1, row);
    updateSortControls();
    tableController_->sortByChanged(sorting.fieldId, sorting.order == 0);
}

void UseSectionController::updateSortControls()
{
    view_->updateSortControls(state_.sortTitle(), state_.sorting().order == 0,
                              host_.sortingButton());
}

// --- Record table and undo steps ------------------------------------------------------------

bool UseSectionController::saveRecordEdit(qint64 recordId, const QList<qint64>& fieldIds,
                                          const RecordValues& values)
{
    canCleanUndoRedo_ = false;
    const RowSelection rows = selectedRows();
    const int previous = rows.isEmpty() ? 0 : rows.first();
    // The listing follows the write with the record kept selected.
    FileFailure::clear();
    const bool ok = state_.saveRecordFields(recordId, fieldIds, values);
    if (ok) {
        selectRecord(recordId, previous);
    } else {
        // The window may close while the alert is up.
        const QPointer<UseSectionController> self(this);
        Alert::error(FileFailure::withCause(tr("Error saving data")), hostWindow());
        if (!self)
            return false;
    }
    canCleanUndoRedo_ = true;
    return ok;
}

void UseSectionController::selectRowsFromTable(const RowSelection& rows)
{
    if (!tableShown_ || syncingTable_)
        return;
    const bool notify = notifySelectionChanged_;
    notifySelectionChanged_ = false;
    selectRows(rows);
    notifySelectionChanged_ = notify;
}

QTableView* UseSectionController::recordTable()
{
    catchUpTable();
    return tableController_->table();
}

UseRecordListViewController* UseSectionController::recordTableController()
{
    catchUpTable();
    return tableController_;
}

RecordTableModel* UseSectionController::recordTableModel()
{
    catchUpTable();
    return tableModel_;
}

#include "moc_UseSectionController.cpp"
