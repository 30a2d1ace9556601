#pragma once

#include "DBEntry.h"
#include "LibraryCloud.h"
#include "LibraryEntryReader.h"
#include "LibraryList.h"
#include "LibraryTransfers.h"
#include "LibraryWindows.h"
#include "OpenSectionInterface.h"
#include "OpenSectionState.h"
#include "OpenSectionView.h"
#include "TileGrid.h"
#include "TileMenus.h"
#include "TypeAheadSearch.h"

#include "NavigationController.h"
#include "SectionFactories.h"

#include <QObject>

#include <memory>

class ApplicationServices;
class DBList;
class DBListModel;
class DBWindowManager;
class LibraryBundles;
class OpenSectionMenuCommands;
class NewDBController;
class QSlider;
class QToolButton;
class TemplateChooser;

// The Open section of the main window: the library of databases shown as tiles, and every
// whole-database command. One per run; its root view sits at the bottom of the main window's
// view stack, which it owns. It puts together its parts by role: its widgets are an
// OpenSectionView, its state without widgets (the LibraryList, the DBListModel over it, the
// sort order) an OpenSectionState, its menu-bar commands an OpenSectionMenuCommands, its
// database windows a LibraryWindows; the whole-database commands are LibraryBundles,
// LibraryTransfers and LibraryCloud. It reads the list and its pictures.
class OpenSectionController : public QObject, public OpenSectionInterface {
    Q_OBJECT
public:
    static constexpr int kSliderMinimum = TileGrid::kSliderMinimum;
    static constexpr int kSliderMaximum = TileGrid::kSliderMaximum;

    // Builds the library view inside `container` (the main window's content area) and runs the
    // set-up: observers, slider and sort order from the settings, the list from disk. `app`
    // (not owned) gives the database windows their menus and the access code; `sections` makes
    // the two sections of each database window.
    OpenSectionController(QWidget* container, NavigationControllerDelegate* stackDelegate,
                          ApplicationServices* app = nullptr, SectionFactories sections = {},
                          QObject* parent = nullptr);
    ~OpenSectionController() override;

    // --- The library list -------------------------------------------------------------------
    void loadDbArray();
    bool picturesPending() const { return state_->picturesPending(); }
    void reloadDbArray();
    QStringList databasesList() const { return list_.names(); }
    QWidget* openView() override { return view(); }
    const LibraryList& library() const { return list_; }
    // The list, its model and sort order without widgets.
    OpenSectionState& state() const { return *state_; }
    // The entry of the first selected tile, or nullptr.
    DBEntry* selectedEntry() const;
    DBEntry* entryNamed(const QString& bundleName) const { return state_->entryNamed(bundleName); }
    int sortSegment() const { return state_->sortSegment(); }

    // --- Keys and type-ahead ----------------------------------------------------------------
    void collectionViewSearchTimeout() { grid_->typeAheadSearch()->timeout(); }
    const TypeAhead& typeAhead() const { return grid_->typeAheadSearch()->typeAhead(); }

    // --- Selection and menus ----------------------------------------------------------------
    void dbDBListSelectionChanged();
    // The commands of the menu bar, the tiles' menus and the action menu.
    OpenSectionMenuCommands& menuCommands() const { return *commands_; }
    CommandTarget* commandTarget() override;

    // --- Opening and closing (LibraryWindows) -----------------------------------------------
    void openDB(DBEntry* entry) { windows_->openDB(entry); }
    void openDBNameFromSavedState(const QString& nameWithoutExtension) override
    {
        windows_->openDBNameFromSavedState(nameWithoutExtension);
    }
    void closeDB(DBWindowManager* manager) override { windows_->closeDB(manager); }
    bool closeAllDBs() override { return windows_->closeAllDBs(); }
    bool hasDBsOpened() override { return windows_->hasDBsOpened(); }
    DBEntry* keyEntry() const { return windows_->keyEntry(); }
    void setShowImagesInListCol(bool show) override { windows_->setShowImagesInListCol(show); }
    LibraryWindows& windows() const { return *windows_; }
    bool placeInBottomBar(QWidget* control) override { return ui_->placeInBottomBar(control); }
    void programEnding() override;

    // Questions of the menu validation.
    bool hasFrontMostDB() override { return windows_->keyWindowManager() != nullptr; }
    bool hasSelectedDB() override;
    bool canPerformMenuActions() override;

    // --- Views of the main window -----------------------------------------------------------
    void setTemplateChooser(TemplateChooser* chooser) { ui_->setTemplateChooser(chooser); }
    void createNewDB() { ui_->showTemplateChooser(true); }
    void showTemplatesWindow();
    void showDatabasesWindow() override;
    bool manageReturn() override { return ui_->manageReturn(); }
    bool manageEscape() override { return ui_->manageEscape(); }
    NavigationController& navController() { return navController_; }

    // --- Creating, renaming, deleting -------------------------------------------------------
    // The typed name (without extension) for the entry; true when the entry has that name now.
    bool renameDB(DBEntry* entry, const QString& value);
    void deleteDB(DBEntry* entry);
    // Starts the in-place rename of the entry's tile.
    void startRename(DBEntry* entry);

    // --- Creating from a template, duplicating, the icon, reset (LibraryBundles) -------------
    LibraryBundles& bundles() const { return *bundles_; }
    // The key window's database, else the selected one, when it can be duplicated.
    void duplicateDB();
    NewDBController* newDBController() const { return newDBController_; }

    // Exports, imports and mails of whole databases (LibraryTransfers). Export type: 0 the
    // bundle, 1 CSV, 2 template; mail kind likewise.
    void exportDB(DBEntry* entry, int type);
    LibraryTransfers* transfers() const { return transfers_; }
    void emailDBType(int kind) { transfers_->emailDBType(kind); }
    bool importCardexoFile(const QString& path) override
    {
        return transfers_->importCardexoFile(path);
    }
    void importTemplate(const QString& path) override { transfers_->importTemplate(path); }

    // The Dropbox and cloud-drive hand-offs (LibraryCloud).
    LibraryCloud* cloud() const { return cloud_; }
    void exportDBDropbox(DBEntry* entry, int type);
    void backupToDBox() { cloud_->backupToDBox(); }
    void backupToCloudFolder() { cloud_->backupToCloudFolder(); }
    void importFromDropbox() { cloud_->importFromDropbox(); }
    void DBoxRestore() { cloud_->DBoxRestore(); }

    // --- Dropbox export locks ---------------------------------------------------------------
    // An export of `entry`'s bundle by `holder` starts: the database cannot be opened until
    // that export ends.
    void lockForExport(DBEntry* entry, const void* holder);
    // An export or backup window ended: only its own locks go.
    void dropboxControllerExportDidEnd(const void* holder) { list_.unlockAll(holder); }

    // --- Widgets (for the shell and for tests) ----------------------------------------------
    OpenSectionView& sectionView() const { return *ui_; }
    QWidget* view() const { return ui_->view(); }
    DBList* dbList() const { return dbList_; }
    DBListModel* model() const { return model_; }
    QSlider* slider() const { return ui_->slider(); }
    QToolButton* actionButton() const { return ui_->actionButton(); }
    QToolButton* newDBButton() const { return ui_->newDBButton(); }
    QToolButton* templatesButton() const { return ui_->templatesButton(); }
    QToolButton* sortButton(int segment) const { return ui_->sortButton(segment); }
    QWidget* libraryWindow() const { return ui_->libraryWindow(); }

private:
    friend class LibraryBundles;
    friend class LibraryCloud;
    friend class LibraryTransfers;
    friend class LibraryWindows;
    friend class OpenSectionMenuCommands;
    void connectView();
    void loadPictures(const QList<LibraryList::EntryPtr>& entries);
    void startPicturesAfterPaint();
    bool eventFilter(QObject* watched, QEvent* event) override;
    void picturesRead(const LibraryEntryReader::Pictures& pictures)
    {
        state_->applyPictures(pictures);
    }
    void setUpTemplateLibrary();
    // Shows the "Warning" that refuses a name no file may have; true when refused.
    bool refuseUnusableName(const QString& name) const;
    // The "Error" that refuses a database or template holding more than the program puts in
    // its file.
    void refuseForeignDatabase(const QString& name) const;
    // Lists a new entry, has its pictures read, selects its tile.
    DBEntry* addAndSelect(DBEntry entry);
    // Off the main thread: pictures from outside may take long to decode.
    void rereadPictures(DBEntry* entry);
    void reorderTiles() { state_->reorderTiles(); }
    int rowOf(const DBEntry* entry) const { return state_->rowOf(entry); }

    ApplicationServices* app_ = nullptr;
    SectionFactories sections_;
    OpenSectionState* state_;
    // The state's list and model, under the names the section's parts use.
    LibraryList& list_;
    DBListModel* model_;
    OpenSectionView* ui_ = nullptr;
    DBList* dbList_ = nullptr; // the view's tiles
    TileGrid* grid_ = nullptr;
    LibraryWindows* windows_ = nullptr;
    LibraryBundles* bundles_ = nullptr;
    std::unique_ptr<OpenSectionMenuCommands> commands_;
    NavigationController navController_;
    NewDBController* newDBController_ = nullptr;
    LibraryTransfers* transfers_ = nullptr;
    LibraryCloud* cloud_ = nullptr;

    static constexpr int kPicturesAtTheLatestMs = 500;
    bool firstPaintDone_ = false;
    bool picturesAfterPaint_ = false;
    bool tileCachePruned_ = false;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
    std::shared_ptr<std::atomic<bool>> picturesCancelled_ =
        std::make_shared<std::atomic<bool>>(false);
};
