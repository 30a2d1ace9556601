#pragma once

#include "DBEntry.h"
#include "LibraryEntryReader.h"
#include "LibraryList.h"
#include "OpenSectionInterface.h"
#include "TileGrid.h"
#include "TileMenus.h"
#include "TypeAheadSearch.h"

#include "NavigationController.h"

#include <QObject>
#include <QPointer>

#include <memory>
#include <optional>

class ApplicationServices;
class DBList;
class DBListItemDelegate;
class DBListModel;
class DBManager;
class DBWindowManager;
class LibraryCloud;
class LibraryTransfers;
class NewDBController;
class StandardIconPicker;
class QButtonGroup;
class QMenu;
class QHBoxLayout;
class QSlider;
class QToolButton;
class TemplateChooser;

// The Open section of the main window: the library of databases shown as tiles, and every
// whole-database command. One per run; its root view sits at the bottom of the main window's
// view stack, which it owns.
class OpenSectionController : public QObject, public OpenSectionInterface {
    Q_OBJECT
public:
    static constexpr int kSliderMinimum = TileGrid::kSliderMinimum;
    static constexpr int kSliderMaximum = TileGrid::kSliderMaximum;

    // Builds the library view inside `container` (the main window's content area) and runs the
    // set-up: observers, slider and sort order from the settings, the list from disk.
    OpenSectionController(QWidget* container, NavigationControllerDelegate* stackDelegate,
                          QObject* parent = nullptr);
    ~OpenSectionController() override;

    // Registers the library with the shell, which creates it for the main window.
    static void registerWithShell();

    // --- The library list -------------------------------------------------------------------
    void loadDbArray();
    // True while some tile's icon or background picture is still being read.
    bool picturesPending() const;
    void reloadDbArray();
    QStringList databasesList() const;
    QWidget* openView() override { return view_; }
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
    QMenu* tileMenu(DBEntry* entry); // a new menu for the tile of `entry`
    // Whether a command of the tile and action menus is there to use.
    bool isCommandAvailable(LibraryCommand command, int tag) const;
    void runCommand(LibraryCommand command, int tag, DBEntry* entry);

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
    void saveDBsWindowState();
    void applicationWillTerminate() override;
    DBWindowManager* keyWindowManager() const;
    DBEntry* keyEntry() const;

    void switchToNextDB();
    void switchToPrevDB();
    bool canSwitchBetweenDBs();
    void setShowImagesInListCol(bool show) override;
    // The database's window reads the bundle again, and its tile shows the stored look.
    void databaseChangedOnDisk(const QString& bundleName) override;

    // CommandTarget: the whole-database commands of the menu.
    bool validate(int tag, QAction& action) override;
    void perform(int tag) override;
    // The menus of database windows, the shared actions and the access code (not owned).
    void setApplicationServices(ApplicationServices* app) { app_ = app; }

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

    // --- Creating from a template, duplicating, the icon, reset (OpenSectionCommands.cpp) -----
    // The chooser's choice: a new bundle named after the template, selected with its name in
    // editing.
    void createNewDatabaseWithTemplate(const QString& templatePath);
    // "NewDatabaseCreatedNotification": the Use section made the database `name` (without
    // extension, under its "name" key) from a group; it is listed and opened.
    void newDbCreatedFromUseSection(const QString& name);
    void duplicateDB(DBEntry* entry);
    void duplicateDB();
    // Shows the icon picker for the entry; its end comes back to standardIconPickerDidEnd().
    void changeIcon(DBEntry* entry);
    void standardIconPickerDidEnd(StandardIconPicker* picker, int code, DBEntry* entry);
    // Closes the database's window first (asking), then shows the reset sheet.
    void recoverDB(DBEntry* entry);
    void recoverDBDone(const QString& bundleName, bool succeeded);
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
    QWidget* view() const { return view_; }
    DBList* dbList() const { return dbList_; }
    DBListModel* model() const { return model_; }
    QSlider* slider() const { return slider_; }
    QToolButton* actionButton() const { return actionButton_; }
    QToolButton* newDBButton() const { return newDBButton_; }
    QToolButton* templatesButton() const { return templatesButton_; }
    QButtonGroup* sortOrder() const { return sortOrder_; }
    QWidget* libraryWindow() const;

private:
    friend class LibraryCloud;
    friend class LibraryTransfers;
    void buildView(QWidget* container);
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
    DBWindowManager* openManager(DBEntry* entry, const std::optional<QVariantMap>& record);
    QList<DBWindowManager*> openManagers() const;
    void bringForward(QWidget* window);
    QList<QRect> screenFrames() const;

    ApplicationServices* app_ = nullptr;
    QWidget* container_ = nullptr;
    QWidget* view_ = nullptr;
    DBList* dbList_ = nullptr;
    DBListModel* model_ = nullptr;
    DBListItemDelegate* tileDelegate_ = nullptr;
    QSlider* slider_ = nullptr;
    QHBoxLayout* barLayout_ = nullptr; // the bottom bar
    QButtonGroup* sortOrder_ = nullptr;
    QToolButton* actionButton_ = nullptr;
    QMenu* actionMenu_ = nullptr;
    TileGrid* grid_ = nullptr;
    NavigationController navController_;
    TemplateChooser* templateChooser_ = nullptr;
    NewDBController* newDBController_ = nullptr;
    LibraryTransfers* transfers_ = nullptr;
    LibraryCloud* cloud_ = nullptr;
    QToolButton* newDBButton_ = nullptr;
    QToolButton* templatesButton_ = nullptr;

    LibraryList list_;
    QList<int> observerTokens_;
    static constexpr int kPicturesAtTheLatestMs = 500;
    bool firstPaintDone_ = false;
    bool picturesAfterPaint_ = false;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
    std::shared_ptr<std::atomic<bool>> picturesCancelled_ =
        std::make_shared<std::atomic<bool>>(false);
};
