#pragma once

#include "DBWindowInfo.h"
#include "StructureSectionDelegate.h"

#include <QObject>
#include <QPointer>

#include <memory>

class DBManager;
class DBWindow;
class DBWindowManagerDelegate;
class QLineEdit;
class QMenu;
class QProgressBar;
class QStackedWidget;
class QToolBar;
class QToolButton;
class StructureSectionInterface;
class UseSectionInterface;

// One open database window: owns the database's store object, the window with its two sections
// (Use and Define Fields) and their toolbars. Reads the bundle on a background thread and hands
// the loaded store object to both sections on the main thread.
class DBWindowManager : public QObject, public StructureSectionDelegate {
    Q_OBJECT
public:
    enum Section { UseSection = 0, DefineSection = 1 };

    // `dbName`: the bundle folder name with its extension.
    explicit DBWindowManager(const QString& dbName, QObject* parent = nullptr);
    ~DBWindowManager() override;

    void setWindowInfo(const DBWindowInfo& info);
    DBWindowInfo windowInfo() const;
    void loadDb();
    // Keeps the delegate (not owned) and brings the window to the front.
    void setMainController(DBWindowManagerDelegate* delegate);
    void showWindow();
    // False while a sheet is open on the window; otherwise the window closes.
    bool closeDB();
    bool isKeyWindow() const;
    const QString& dbName() const { return dbName_; }
    void renameWithName(const QString& newName);

    // Sections.
    void switchSection();
    int currentSection() const;
    bool canSwitchToDefine() const;
    bool canManageGroups() const;
    void performFind();
    bool canPerformFind() const;
    void showDatabasesWindow();

    // Commands and questions of the Use section.
    void duplicateRecord();
    void deleteRecord();
    void deleteAllRecords();
    void exportRecord();
    void addRecord();
    void emailRecordsType(int type);
    void print();
    void addGroup();
    void addSmartGroup();
    void showDBAsTable();
    void showDBAsCard();
    void setShowImagesInListCol(bool show);
    QMenu* recordGroupMenu();
    QMenu* groupMenu();
    bool hasColumnListMenu();
    QMenu* columnListMenu();
    bool canDeleteRecords();
    bool canAddRecord();
    int numberOfSelectedRecords();

    // Undo and redo go to the section shown.
    void undo();
    void redo();
    bool canUndo();
    bool canRedo();

    bool showCreatedEditedDateFields() const;
    void setShowCreatedEditedDateFields(bool show);

    // StructureSectionDelegate
    void reloadDbData() override;
    void reloadDbStructure() override;

    // State, for the library and for tests.
    bool isLoaded() const { return loaded_; }
    bool loadFailed() const { return loadFailed_; }
    DBWindow* window() const { return window_; }
    DBManager* db() const { return db_.get(); }
    UseSectionInterface* useController() const { return useController_.get(); }
    StructureSectionInterface* structureController() const { return structureController_.get(); }
    QLineEdit* searchField() const { return searchField_; }
    QToolBar* useToolbar() const { return useToolbar_; }
    QToolBar* defineToolbar() const { return defineToolbar_; }
    QToolButton* defineButton() const { return defineButton_; }
    QToolButton* databasesButton() const { return databasesButton_; }
    QToolButton* shareButton() const { return shareButton_; }
    QToolButton* doneButton() const { return doneButton_; }
    // The controls the Use section drives.
    QToolButton* sortingButton() const { return sortingButton_; }
    QToolButton* viewsButton() const { return viewsButton_; }
    QToolButton* customizeButton() const { return customizeButton_; }
    QProgressBar* loadingIndicator() const { return loadingIndicator_; }
    // Background loads still running in this process.
    static int runningLoads();
    QWidget* useView() const;
    QWidget* structureView() const;
    QWidget* contentView() const;

signals:
    void didFinishLoading(bool success);

private:
    void buildInterface();
    void endOfLoading();
    void loadingFailed();
    void setToolbar(QToolBar* toolbar);
    void setSearchEnabled(bool enabled);
    QToolButton* makeItem(const QString& name, const QString& title);

    QString dbName_;
    std::shared_ptr<DBManager> db_;
    DBWindow* window_ = nullptr;
    DBWindowManagerDelegate* delegate_ = nullptr;
    std::unique_ptr<UseSectionInterface> useController_;
    std::unique_ptr<StructureSectionInterface> structureController_;
    QStackedWidget* content_ = nullptr;
    QWidget* loadingView_ = nullptr;
    QWidget* useView_ = nullptr;
    QWidget* structureView_ = nullptr;
    QProgressBar* loadingIndicator_ = nullptr;
    QToolBar* useToolbar_ = nullptr;
    QToolBar* defineToolbar_ = nullptr;
    QToolButton* databasesButton_ = nullptr;
    QToolButton* sortingButton_ = nullptr;
    QToolButton* viewsButton_ = nullptr;
    QToolButton* customizeButton_ = nullptr;
    QToolButton* defineButton_ = nullptr;
    QToolButton* shareButton_ = nullptr;
    QToolButton* doneButton_ = nullptr;
    QLineEdit* searchField_ = nullptr;
    int displayMode_ = UseSection;
    bool loaded_ = false;
    bool loadFailed_ = false;
    bool loading_ = false;
};
