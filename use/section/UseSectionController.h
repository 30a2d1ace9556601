#pragma once

#include "CardListModel.h"
#include "GroupCommands.h"
#include "RecordEditCommand.h"
#include "RecordListDelegate.h"
#include "UseSectionCommands.h"
#include "UseSectionContext.h"
#include "UseSectionInterface.h"
#include "UseSectionState.h"
#include "UseSectionView.h"

#include <QObject>
#include <QPointer>

#include <memory>

class AppearancePanel;
class DatabaseDocument;
class FieldsView;
class GroupsBarController;
class RecordOutputCommands;
class QLabel;
class QListView;
class QMenu;
class QScrollArea;
class QTableView;
class RecordTableModel;
class SectionHost;
class UseCardForm;
class UseRecordListViewController;

// The Use section of one database window: the listed records (the selected group's members,
// narrowed by the search text, in the database's sort order) in the card list beside the card
// form or in the record table; adding, duplicating, deleting and editing records with undo;
// search and sort. The areas (groups bar, group commands, output, appearance panel) plug in
// through UseSectionContext, addCommandArea() and the two places of the layout.
// It ties together its widgets (UseSectionView), what is listed and selected (UseSectionState,
// free of widgets) and its menu commands (UseSectionCommands).
class UseSectionController : public QObject,
                             public UseSectionInterface,
                             public UseSectionContext,
                             public RecordListDelegate,
                             public RecordEditTarget {
    Q_OBJECT
public:
    // How near the card view's divider may come to its left and right edges.
    static constexpr int kCardListMinimumWidth = UseSectionView::kCardListMinimumWidth;
    static constexpr int kFormMinimumWidth = UseSectionView::kFormMinimumWidth;

    UseSectionController(SectionHost& host, DatabaseDocument& document, QObject* parent = nullptr);
    ~UseSectionController() override;

    // What "Create New Database Based On This Group…" needs of the library, for every section
    // made afterwards.
    static void setGroupLibraryServices(GroupCommands::LibraryServices services);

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
    QList<int> selectedRows() const override { return state_.selectedRows(); }
    RecordList selectedRecords() const override { return state_.selectedRecords(); }
    int selectedGroupPosition() const override { return state_.groupPosition(); }
    void selectGroupPosition(int position) override;
    void reloadListedRecords() override;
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
    void addRecord();
    void duplicateRecords();
    void deleteRecords();
    void deleteAllRecords();
    bool canAddRecord() const;
    bool canDeleteRecords() const;
    void selectRows(const QList<int>& rows) override;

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
    QListView* cardList() const { return view_->cardList(); }
    CardListModel* cardListModel() const { return cardModel_; }
    FieldsView* fieldsView() const { return view_->fieldsView(); }
    QScrollArea* formScroll() const { return view_->formScroll(); }
    QTableView* recordTable() const;
    UseRecordListViewController* recordTableController() const { return tableController_; }
    RecordTableModel* recordTableModel() const { return tableModel_; }
    UseCardForm& cardForm() { return *form_; }
    QLabel* welcomeLabel() const { return view_->welcomeLabel(); }
    QLabel* recordCountLabel() const { return view_->recordCountLabel(); }
    bool isFormShown() const { return view_->isFormShown(); }
    // What the commands ask of the section.
    // The listing taken anew; the record `keepRecordId` (or the row before `previousRow`)
    // selected afterwards. `anew` drops the selection and every row even when the records
    // are the same ones (another group or search).
    void relist(qint64 keepRecordId, int previousRow, bool anew = false)
    {
        rebuildListing(keepRecordId, previousRow, anew);
    }
    void stampEditDate();
    void clearSearchField();
    // The first field of the new record takes the typing, in the form or the table.
    void focusNewRecord();
    bool isLoaded() const { return state_.isLoaded(); }
    bool showsCreatedEditedDateFields() const { return showCreatedModified_; }
    const UseSectionState& state() const { return state_; }
    bool fontButtonEnabled() const { return fontButtonEnabled_; }
    AppearancePanel* appearancePanel() const { return appearance_; }
    GroupsBarController* groupsBar() const { return groupsBar_; }
    GroupCommands* groupCommands() const { return groupCommands_; }
    RecordOutputCommands* outputCommands() const { return output_; }

    // --- RecordListDelegate (the record table) ---
    bool listViewSaveRecord(qint64 recordId, const QList<qint64>& fieldIds,
                            const RecordValues& values) override;
    bool listViewShouldRebuildCalculationFields(qint64 fieldId) override;
    QString listViewCalcExpression(const Formula& formula,
                                   const QHash<QString, QString>& values) override;
    QString listViewImagePath(qint64 imageId) override;
    // The hidden table's selection follows the card list and ends no history.
    bool canCleanUndoRedo() override { return canCleanUndoRedo_ && tableShown_; }
    bool askPasswordForCopyShow() override;
    void listViewSortingChanged(qint64 fieldId, bool ascending) override;
    void listViewColumnWidth(qint64 fieldId, int width) override;
    void listViewColumnHidden(qint64 fieldId, bool hidden) override;
    void listViewRecordShowsPassword(qint64 recordId, qint64 fieldId, bool shown) override;
    void listViewSelectRows(const QList<int>& rows) override;
    void listViewDeleteRecords(const QList<int>& rows) override;
    QMenu* listViewMenuForRow(int row) override;
    // The database's name without the bundle's extension.
    QString listViewDatabaseName() override;

    // --- RecordEditTarget (undo steps of the form and the table) ---
    bool writeRecordStep(qint64 recordId,
                         const QList<QPair<qint64, QVariant>>& fieldValues) override;

signals:
    // The listed records were rebuilt (group, search, sort, add, delete, edit).
    void listingChanged();
    // The selected rows changed.
    void selectionChanged();
    void viewSwitched(bool tableShown);

private:
    // What the section does on the view's clicks and keys, and the host's toolbar buttons.
    void connectView();
    // The appearance panel, the groups bar with the group commands, and the record output.
    void buildAreas();
    void popUpMenu(QMenu* menu) { view_->popUpMenu(menu); }
    void showRecordContextMenu(int row);
    void setUpSearchField();
    void normaliseCheckboxCaptions();
    // The group's members (or all records), searched for the search field's text and sorted.
    RecordList listing();
    // The listing taken anew; the record `keepRecordId` (or the row before `previousRow`)
    // selected afterwards. `anew` drops the selection and every row even when the records
    // are the same ones (another group or search).
    void rebuildListing(qint64 keepRecordId, int previousRow, bool anew = false);
    void applySorting(qint64 keepRecordId, int previousRow);
    void takeListing(RecordList listed, qint64 keepRecordId, int previousRow, bool anew = false);
    void onCardSelectionChanged();
    void showSelectedRecord();
    void manageWelcome();
    void updateControls();
    void updateSortControls();
    void setTableShown(bool shown);
    void focusFirstEditor();
    void onFormSaved(qint64 recordId);
    void showSortMenuAt(QWidget* anchor);
    // Stores the sorting, sorts the listed records and keeps the selected one.
    void changeSorting(const SortingParameters& sorting);

    SectionHost& host_;
    DatabaseDocument& document_;
    UseSectionState state_;
    // The state's list, structure and group, read under the names the section's code uses.
    const RecordList& listed_ = state_.listed();
    const FieldStructure& structure_ = state_.structure();
    const int& groupPosition_ = state_.groupPosition();
    UseSectionCommands commands_;
    CardListModel* cardModel_ = nullptr;
    UseSectionView* view_ = nullptr;
    UseRecordListViewController* tableController_ = nullptr;
    RecordTableModel* tableModel_ = nullptr;
    QPointer<QMenu> rowMenu_; // the record table's right-click menu
    std::unique_ptr<UseCardForm> form_;
    AppearancePanel* appearance_ = nullptr;
    GroupsBarController* groupsBar_ = nullptr;
    GroupCommands* groupCommands_ = nullptr;
    RecordOutputCommands* output_ = nullptr;

    bool tableShown_ = false;
    bool notifySelectionChanged_ = true;
    bool canCleanUndoRedo_ = true;
    bool fontButtonEnabled_ = false;
    bool showCreatedModified_ = true;
    bool syncingTable_ = false;
    bool showingRecord_ = false;
    // While the list follows a save of the form: the form already shows what it saved.
    bool listingAfterFormSave_ = false;
};
