#pragma once

#include "DBEntry.h"
#include "LibraryEntryReader.h"
#include "LibraryList.h"
#include "OpenSectionInterface.h"
#include "TileGrid.h"
#include "TileMenus.h"
#include "TypeAheadSearch.h"

#include "NavigationController.h"
#include "SectionFactories.h"

#include <QObject>
#include <QPointer>

#include <memory>
#include <optional>

class ApplicationServices;
class DBList;
class DBListModel;
class DBManager;
class DBWindowManager;
class LibraryBundles;
class LibraryCloud;
class LibraryTransfers;
class LibraryWindows;
class OpenSectionMenuCommands;
class OpenSectionView;
class NewDBController;
class StandardIconPicker;
class QButtonGroup;
class QMenu;
class QSlider;
class QToolButton;
class TemplateChooser;

// The Open section of the main window: the library of databases shown as tiles, and every
// whole-database command. One per run; its root view sits at the bottom of the main window's
// view stack, which it owns. Its widgets are an OpenSectionView, its menu-bar commands an
// OpenSectionMenuCommands, its database windows a LibraryWindows; the list itself is a
// LibraryList, shown through a DBListModel.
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
    // True while some tile's icon or background picture is still being read.
    bool picturesPending() const;
    void reloadDbArray();
    QStringList databasesList() const;
    QWidget* openView() override { return view(); }
    const LibraryList& library() const { return list_; }
    // The entry of the first selected tile, or nullptr.
    DBEntry* selectedEntry() const;
    DBEntry* entryNamed(const QString& bundleName) const;

    // --- Order and size ---------------------------------------------------------------------
    void sort();
    int sortSegment() const;
    // The sort control was set to `segment`: sort, keep the tiles' selection, store "Sorting".
    void sortOrderChanged(int segment);
    void sliderChanged();

    // --- Keys and type-ahead ----------------------------------------------------------------
    // One typed text: search a copy of the names off the main thread, select on it.
    void collectionViewPerformSearch(const QString& text);
    void mainThreadSelectCollectionViewObject(int index);
    void collectionViewSearchTimeout();
    const TypeAhead& typeAhead() const { return grid_->typeAheadSearch()->typeAhead(); }

    // --- Selection and menus ----------------------------------------------------------------
    void dbDBListSelectionChanged();
    // The commands of the menu bar, the tiles' menus and the action menu.
    OpenSectionMenuCommands& menuCommands() const { return *commands_; }

    // --- Store announcements (applied on the main thread) ----------------------------------
    void dbEditDateChanged(const QString& bundleName, double editSeconds);
    void dbBackgroundChanged(const QString& bundleName, const QVariantMap& changes);

    // --- Opening and closing ----------------------------------------------------------------
    void openDB(DBEntry* entry);
    void openDBNameFromSavedState(const QString& nameWithoutExtension) override;
    void closeDB(DBWindowManager* manager) override;
    bool closeAllDBs() override;
    bool placeInBottomBar(QWidget* control) override;
    bool hasDBsOpened() override;
    void applicationWillTerminate() override;
    DBEntry* keyEntry() const;

    void setShowImagesInListCol(bool show) override;
    // The database's window reads the bundle again, and its tile shows the stored look.
    void databaseChangedOnDisk(const QString& bundleName) override;

    // The whole-database commands of the menu bar.
    CommandTarget* commandTarget() override;
    // The database windows of the library.
    LibraryWindows& windows() const { return *windows_; }

    // Questions of the menu validation.
    bool hasFrontMostDB() override;
    bool hasSelectedDB() override;
    bool canPerformMenuActions() override;

    // --- Views of the main window -----------------------------------------------------------
    void setTemplateChooser(TemplateChooser* chooser);
    void createNewDB();
    void showTemplatesWindow();
    void cancelCreateNewDB();
    void showDatabasesWindow() override;
    bool manageReturn() override;
    bool manageEscape() override;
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
    // The Dropbox and cloud-drive hand-offs (LibraryCloud).
    LibraryCloud* cloud() const { return cloud_; }

    void exportDBDropbox(DBEntry* entry, int type);
    void emailDBType(int kind);
    void backupToDBox();
    void backupToICloud();
    void importFromDropbox();
    void DBoxRestore();
    bool importCardexoFile(const QString& path) override;
    void importTemplate(const QString& path) override;

    // --- Dropbox export locks ---------------------------------------------------------------
    // An export of `entry`'s bundle by `holder` starts: the database cannot be opened until
    // that export ends.
    void lockForExport(DBEntry* entry, const void* holder);
    // An export or backup window ended: only its own locks go.
    void dropboxControllerExportDidEnd(const void* holder);

    // --- Widgets (for the shell and for tests) ----------------------------------------------
    QWidget* view() const;
    DBList* dbList() const { return dbList_; }
    DBListModel* model() const { return model_; }
    QSlider* slider() const;
    QToolButton* actionButton() const;
    QToolButton* newDBButton() const;
    QToolButton* templatesButton() const;
    QButtonGroup* sortOrder() const;
    QWidget* libraryWindow() const;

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
    void picturesRead(const LibraryEntryReader::Pictures& pictures);
    void observeNotifications();
    void setUpTemplateLibrary();
    // Shows the "Warning" that refuses a name no file may have; true when refused.
    bool refuseUnusableName(const QString& name) const;
    // Lists a new entry, reads its pictures, selects its tile.
    DBEntry* addAndSelect(DBEntry entry);
    void readPicturesNow(DBEntry* entry);
    void setSortSegment(int segment);
    void reorderTiles();
    int rowOf(const DBEntry* entry) const;

    ApplicationServices* app_ = nullptr;
    SectionFactories sections_;
    QWidget* container_ = nullptr;
    OpenSectionView* ui_ = nullptr;
    DBList* dbList_ = nullptr; // the view's tiles
    DBListModel* model_ = nullptr;
    TileGrid* grid_ = nullptr;
    LibraryWindows* windows_ = nullptr;
    LibraryBundles* bundles_ = nullptr;
    std::unique_ptr<OpenSectionMenuCommands> commands_;
    NavigationController navController_;
    TemplateChooser* templateChooser_ = nullptr;
    NewDBController* newDBController_ = nullptr;
    LibraryTransfers* transfers_ = nullptr;
    LibraryCloud* cloud_ = nullptr;

    LibraryList list_;
    QList<int> observerTokens_;
    static constexpr int kPicturesAtTheLatestMs = 500;
    bool firstPaintDone_ = false;
    bool picturesAfterPaint_ = false;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
    std::shared_ptr<std::atomic<bool>> picturesCancelled_ =
        std::make_shared<std::atomic<bool>>(false);
};
