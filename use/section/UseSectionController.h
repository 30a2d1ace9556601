#pragma once

#include "CardListModel.h"
#include "GroupCommands.h"
#include "RecordListDelegate.h"
#include "RecordListState.h"
#include "UseSectionContext.h"
#include "UseSectionInterface.h"

#include <QObject>
#include <QPointer>

#include <memory>

class AppearancePanel;
class DatabaseDocument;
class FieldsView;
class GroupsBarController;
class RecordOutputCommands;
class QHBoxLayout;
class QLabel;
class QListView;
class QMenu;
class QScrollArea;
class QStackedWidget;
class QTableView;
class QToolButton;
class RecordTableModel;
class SectionHost;
class UseCardForm;
class UseRecordListViewController;

// The Use section of one database window: the listed records (the selected group's members,
// narrowed by the search text, in the database's sort order) in the card list beside the card
// form or in the record table; adding, duplicating, deleting and editing records with undo;
// search and sort. The areas (groups bar, group commands, output, appearance panel) plug in
// through UseSectionContext, addCommandArea() and the two places of the layout.
class UseSectionController : public QObject,
                             public UseSectionInterface,
                             public UseSectionContext,
                             public RecordListDelegate {
    Q_OBJECT
public:
    // How near the card view's divider may come to its left and right edges.
    static constexpr int kCardListMinimumWidth = 199;
    static constexpr int kFormMinimumWidth = 715;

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
    bool validate(int tag, QAction& action) override;
    void perform(int tag) override;

    // --- UseSectionContext ---
    DatabaseDocument& document() override { return document_; }
    QWidget* hostWindow() const override;
    const RecordList& listedRecords() const override { return listed_; }
    QList<int> selectedRows() const override;
    RecordList selectedRecords() const override;
    int selectedGroupPosition() const override { return groupPosition_; }
    void selectGroupPosition(int position) override;
    void reloadListedRecords() override;
    bool isTableViewShown() const override { return tableShown_; }
    void commitPendingEdit() override;
    bool askAccessCodeWithInfoText(const QString& text) override;
    double cardFormWidth() const override;

    // --- Areas ---
    // Commands this section does not know go to the first area that validates them.
    void addCommandArea(CommandTarget* area);
    // The groups bar above the records, the appearance panel below the card list.
    void setGroupsBarWidget(QWidget* widget);
    void setAppearancePanel(QWidget* panel);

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
    QStringList recentSearches() const;
    void clearRecentSearches();
    // The sort field menu: "Date Created", "Date Modified", then the sortable fields.
    QMenu* sortMenu();
    void setSortField(qint64 fieldId);
    void reverseSortOrder();
    const SortingParameters& sorting() const { return listState_.sorting(); }
    QString sortTitle() const { return sortTitle_; }

    // --- What tests and the areas look at ---
    QListView* cardList() const { return cardList_; }
    CardListModel* cardListModel() const { return cardModel_; }
    FieldsView* fieldsView() const { return fieldsView_; }
    QScrollArea* formScroll() const { return formScroll_; }
    QTableView* recordTable() const;
    UseRecordListViewController* recordTableController() const { return tableController_; }
    RecordTableModel* recordTableModel() const { return tableModel_; }
    UseCardForm& cardForm() { return *form_; }
    QLabel* welcomeLabel() const { return welcome_; }
    QLabel* recordCountLabel() const { return countLabel_; }
    bool isFormShown() const;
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
    bool canCleanUndoRedo() override { return canCleanUndoRedo_; }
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

signals:
    // The listed records were rebuilt (group, search, sort, add, delete, edit).
    void listingChanged();
    // The selected rows changed.
    void selectionChanged();
    void viewSwitched(bool tableShown);

protected:
    // Delete and Tab in the card list.
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void buildInterface();
    // The appearance panel, the groups bar with the group commands, and the record output.
    void buildAreas();
    // Shows `menu` (which the caller hands over) at the mouse and deletes it once closed.
    void popUpMenu(QMenu* menu);
    void showRecordContextMenu(int row);
    void setUpSearchField();
    void normaliseCheckboxCaptions();
    // The group's members (or all records), searched and sorted.
    RecordList listing();
    // The listing taken anew; the record `keepRecordId` (or the row before `previousRow`)
    // selected afterwards. `anew` drops the selection and every row even when the records
    // are the same ones (another group or search).
    void rebuildListing(qint64 keepRecordId, int previousRow, bool anew = false);
    void applySorting(qint64 keepRecordId, int previousRow);
    void takeListing(RecordList listed, qint64 keepRecordId, int previousRow, bool anew = false);
    RecordList sourceRecords() const;
    void onCardSelectionChanged();
    void showSelectedRecord();
    void manageWelcome();
    void updateControls();
    void updateSortControls();
    void setTableShown(bool shown);
    void focusFirstEditor();
    void onFormSaved(qint64 recordId);
    void stampEditDate();
    bool groupIsSmart() const;
    void showSortMenuAt(QWidget* anchor);
    // The sort title of the field: its name, or "Date Created" or "Date Modified".
    void takeSortTitle(qint64 fieldId);
    // Stores the sorting, sorts the listed records and keeps the selected one.
    void changeSorting(const SortingParameters& sorting);
    CommandTarget* areaFor(int tag);
    // Puts the record table's new undo steps on the window's undo stack.
    void mirrorTableSteps();
    void stepTable(bool undo);
    void dropTableSteps();

    SectionHost& host_;
    DatabaseDocument& document_;
    QPointer<QWidget> view_;
    QWidget* groupsBarSlot_ = nullptr;
    QWidget* appearanceSlot_ = nullptr;
    QStackedWidget* views_ = nullptr;
    QListView* cardList_ = nullptr;
    CardListModel* cardModel_ = nullptr;
    QStackedWidget* formArea_ = nullptr;
    QLabel* welcome_ = nullptr;
    QLabel* welcomeTable_ = nullptr;
    QScrollArea* formScroll_ = nullptr;
    FieldsView* fieldsView_ = nullptr;
    UseRecordListViewController* tableController_ = nullptr;
    RecordTableModel* tableModel_ = nullptr;
    QLabel* countLabel_ = nullptr;
    QToolButton* addButton_ = nullptr;
    QToolButton* removeButton_ = nullptr;
    QToolButton* cardViewButton_ = nullptr;
    QToolButton* tableViewButton_ = nullptr;
    QToolButton* sortFieldButton_ = nullptr;
    QToolButton* sortOrderButton_ = nullptr;
    QMenu* sortMenu_ = nullptr;
    QPointer<QMenu> rowMenu_; // the record table's right-click menu
    std::unique_ptr<UseCardForm> form_;
    AppearancePanel* appearance_ = nullptr;
    GroupsBarController* groupsBar_ = nullptr;
    GroupCommands* groupCommands_ = nullptr;
    RecordOutputCommands* output_ = nullptr;
    QHBoxLayout* barLayout_ = nullptr;

    FieldStructure structure_;
    RecordListState listState_;
    RecordList listed_;
    QList<CommandTarget*> areas_;
    QString sortTitle_;
    int groupPosition_ = 0;
    bool tableShown_ = false;
    bool notifySelectionChanged_ = true;
    bool canCleanUndoRedo_ = true;
    bool fontButtonEnabled_ = false;
    bool loaded_ = false;
    bool showCreatedModified_ = true;
    int tableSteps_ = 0; // the record table's undo steps that are on the undo stack
    bool tableStepping_ = false;
    bool mirrorPending_ = false;
    bool syncingTable_ = false;
    bool showingRecord_ = false;
    // While the list follows a save of the form: the form already shows what it saved.
    bool listingAfterFormSave_ = false;
    QPointer<QMenu> poppedMenu_;
};
