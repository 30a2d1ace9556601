#pragma once

#include "CardListModel.h"
#include "UseSectionAreas.h"
#include "UseSectionCommands.h"
#include "UseSectionContext.h"
#include "UseSectionInterface.h"
#include "UseSectionState.h"
#include "UseSectionView.h"
#include "UseTableDelegate.h"

#include <QObject>

#include <memory>

class DatabaseDocument;
class FieldsView;
class QAbstractItemView;
class QLabel;
class QMenu;
class QScrollArea;
class QTableView;
class RecordTableModel;
struct RecordRowChanges;
class SectionHost;
class UseCardForm;
class UseRecordListViewController;

// The Use section of one database window: the listed records (the selected group's members,
// narrowed by the search text, in the database's sort order) in the card list beside the card
// form or in the record table; adding, duplicating, deleting and editing records with undo;
// search and sort. The areas (groups bar, group commands, output, appearance panel) plug in
// through UseSectionContext, addCommandArea() and the two places of the layout.
// It ties together its widgets (UseSectionView), what is listed and selected (UseSectionState,
// free of widgets), its menu commands (UseSectionCommands), the record table's delegate
// (UseTableDelegate) and its areas (UseSectionAreas), and carries the selection between the
// card list, the form and the table.
class UseSectionController : public QObject, public UseSectionInterface, public UseSectionContext {
    Q_OBJECT
public:
    // How near the card view's divider may come to its left and right edges.
    static constexpr int kCardListMinimumWidth = UseSectionView::kCardListMinimumWidth;
    static constexpr int kFormMinimumWidth = UseSectionView::kFormMinimumWidth;

    UseSectionController(SectionHost& host, DatabaseDocument& document, QObject* parent = nullptr);
    ~UseSectionController() override;

    // What "Create New Database Based On This Group…" needs of the library, for every section
    // made afterwards.
    static void setGroupLibraryServices(GroupCommands::LibraryServices services)
    {
        UseSectionAreas::setGroupLibraryServices(std::move(services));
    }

    // --- UseSectionInterface ---
    QWidget* view() override;
    void loadDocument(DatabaseDocument* document) override;
    void setShowCreatedEditedDateFields(bool show) override;
    void enableFontButton(bool enable) override;
    bool hasChangesToSave() override;
    void setShowImagesInListCol(bool show) override;
    void firstResponderChanged(QObject* responder) override;
    bool validate(int tag, QAction& action) override { return commands_.validate(tag, action); }
    void perform(int tag) override { commands_.perform(tag); }

    // --- UseSectionContext ---
    DatabaseDocument& document() override { return document_; }
    QWidget* hostWindow() const override;
    const RecordList& listedRecords() const override { return state_.listed(); }
    RowSelection selectedRows() const override { return state_.selectedRows(); }
    RecordList selectedRecords() const override { return state_.selectedRecords(); }
    int selectedGroupPosition() const override { return state_.groupPosition(); }
    void selectGroupPosition(int position) override;
    bool isTableViewShown() const override { return tableShown_; }
    void commitPendingEdit() override;
    bool askAccessCodeWithInfoText(const QString& text) override;
    double cardFormWidth() const override;

    // --- Areas ---
    // Commands this section does not know go to the first area that validates them.
    void addCommandArea(CommandTarget* area) { commands_.addCommandArea(area); }
    // The groups bar above the records, the appearance panel below the card list.
    void setGroupsBarWidget(QWidget* widget) { view_->setGroupsBarWidget(widget); }
    void setAppearancePanel(QWidget* panel) { view_->setAppearancePanel(panel, tableShown_); }

    // --- Records ---
    void addRecord() { commands_.addRecord(); }
    void duplicateRecords() { commands_.duplicateRecords(); }
    void deleteRecords() { commands_.deleteRecords(); }
    void deleteAllRecords() { commands_.deleteAllRecords(); }
    bool canAddRecord() const { return state_.canAddRecord(); }
    bool canDeleteRecords() const { return state_.canDeleteRecords(); }
    void selectRows(const RowSelection& rows) override;

    // --- Views ---
    void showDBAsTable();
    void showDBAsCard();

    // --- Search and sort ---
    // Lists the records again for the search field's text and keeps it among the recents.
    void startSearch();
    QStringList recentSearches() const { return UseSectionState::recentSearches(); }
    void clearRecentSearches() { UseSectionState::clearRecentSearches(); }
    // The sort field menu: "Date Created", "Date Modified", then the sortable fields.
    QMenu* sortMenu();
    void setSortField(qint64 fieldId);
    void reverseSortOrder();
    const SortingParameters& sorting() const { return state_.sorting(); }
    QString sortTitle() const { return state_.sortTitle(); }

    // --- What tests, the commands and the areas look at ---
    QAbstractItemView* cardList() const { return view_->cardList(); }
    CardListModel* cardListModel() const { return cardModel_; }
    FieldsView* fieldsView() const { return view_->fieldsView(); }
    QScrollArea* formScroll() const { return view_->formScroll(); }
    // The record table with the listing's rows (a hidden table takes them when asked).
    QTableView* recordTable();
    UseRecordListViewController* recordTableController();
    RecordTableModel* recordTableModel();
    UseCardForm& cardForm() { return *form_; }
    QLabel* welcomeLabel() const { return view_->welcomeLabel(); }
    QLabel* recordCountLabel() const { return view_->recordCountLabel(); }
    bool isFormShown() const { return view_->isFormShown(); }
    // What the commands ask of the section. The listing follows the document's changes by
    // itself; a command says which record to select once its writes are done: `recordId`, or
    // when it is not listed the row before `previousRow`.
    void selectRecord(qint64 recordId, int previousRow);
    // An empty search field, and every record of the group listed.
    void clearSearch();
    // The first field of the new record takes the typing, in the form or the table.
    void focusNewRecord();
    bool isLoaded() const { return state_.isLoaded(); }
    bool showsCreatedEditedDateFields() const { return showCreatedModified_; }
    const UseSectionState& state() const { return state_; }
    bool fontButtonEnabled() const { return fontButtonEnabled_; }
    AppearancePanel* appearancePanel() const { return areas_->appearancePanel(); }
    GroupsBarController* groupsBar() const { return areas_->groupsBar(); }
    GroupCommands* groupCommands() const { return areas_->groupCommands(); }
    RecordOutputCommands* outputCommands() const { return areas_->outputCommands(); }

    // --- What the record table's delegate asks of the section ---
    const UseTableDelegate& tableDelegate() const { return tableDelegate_; }
    UseTableDelegate& tableDelegate() { return tableDelegate_; }
    const UseSectionAreas& areas() const { return *areas_; }
    // Writes an edit of the table or an undo step of either view; the record stays selected,
    // and the undo history goes on.
    bool saveRecordEdit(qint64 recordId, const QList<qint64>& fieldIds, const RecordValues& values);
    // The rows the user selected in the table, which the card list and the form follow.
    void selectRowsFromTable(const RowSelection& rows);
    // False while the section saves an edit, and while the table is hidden.
    bool tableMayEndHistory() const { return canCleanUndoRedo_ && tableShown_; }
    // Stores the sorting, sorts the listed records and keeps the selected one.
    void sortBy(const SortingParameters& sorting);

signals:
    // The listed records were rebuilt (group, search, sort, add, delete, edit).
    void listingChanged();
    // The selected rows changed.
    void selectionChanged();
    void viewSwitched(bool tableShown);

private:
    // What the section does on the view's clicks and keys, the host's search field and toolbar
    // buttons.
    void connectView();
    // Records, groups and fields changed by anyone, or the whole database read again: the
    // listing, the form and the table follow.
    void followDocument();
    // `recordIds`: the records the document named (none: not said); `valuesChanged`: their
    // values changed rather than they came or went.
    void followRecords(const QList<qint64>* recordIds, bool valuesChanged);
    // Reads the structure and lists the records anew, `keepRecordId` (or the row before
    // `previousRow`) selected.
    void load(qint64 keepRecordId, int previousRow);
    // The listing taken anew; the record `keepRecordId` (or the row before `previousRow`)
    // selected afterwards. `anew` drops the selection and every row even when the records
    // are the same ones (another group or search).
    void relist(qint64 keepRecordId, int previousRow, bool anew = false);
    void showRecordContextMenu(int row);
    QString searchText() const;
    void applySorting(qint64 keepRecordId, int previousRow);
    // Whether the form keeps a record the list no longer has; lets it go when that has ended.
    bool holdsUnlistedRecord();
    void takeListing(RecordList listed, qint64 keepRecordId, int previousRow, bool anew = false,
                     const QList<qint64>* recordIds = nullptr);
    void listInTable(const RecordRowChanges& rows, bool namedByDocument);
    void catchUpTable();
    void onCardSelectionChanged();
    void showSelectedRecord();
    void manageWelcome();
    void updateControls();
    void updateSortControls();
    void setTableShown(bool shown);
    void onFormSaved(qint64 recordId);
    void showSortMenuAt(QWidget* anchor);

    SectionHost& host_;
    DatabaseDocument& document_;
    UseSectionState state_;
    UseSectionCommands commands_;
    UseTableDelegate tableDelegate_;
    CardListModel* cardModel_ = nullptr;
    UseSectionView* view_ = nullptr;
    UseRecordListViewController* tableController_ = nullptr;
    RecordTableModel* tableModel_ = nullptr;
    std::unique_ptr<UseCardForm> form_;
    UseSectionAreas* areas_ = nullptr;

    bool tableShown_ = false;
    bool notifySelectionChanged_ = true;
    bool canCleanUndoRedo_ = true;
    bool fontButtonEnabled_ = false;
    bool showCreatedModified_ = true;
    bool syncingTable_ = false;
    // The hidden table has not taken the listing's rows yet: it takes them when it is shown.
    bool tableBehind_ = false;
    bool showingRecord_ = false;
    // While the list follows a change that left the form's record as it shows it (its own
    // save, another record's change): the form is not filled anew.
    bool formKeptAsShown_ = false;
    // The form wrote while it was saving: the listing follows once it is done.
    bool followAfterFormSave_ = false;
    // The record an edit in the form took out of the list (a search or a smart group it no
    // longer matches): the form keeps it, with no row selected, so that the keys go on into it,
    // until the person picks a record or the records are listed anew. -1: none.
    qint64 heldRecordId_ = -1;
};
