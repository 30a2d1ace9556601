#pragma once

#include "CommandTarget.h"
#include "DBWindowInfo.h"
#include "SectionFactories.h"
#include "SectionHost.h"

#include "LongRun.h"
#include "OpenBundles.h"

#include <QObject>
#include <QPointer>

#include <atomic>
#include <memory>

class ApplicationServices;
class DBManager;
class DBWindow;
class DBWindowManagerDelegate;
class DatabaseDocument;
class QLineEdit;
class QProgressBar;
class QPushButton;
class QStackedWidget;
class QToolBar;
class QToolButton;
class QUndoGroup;
class StructureSectionInterface;
class UseSectionInterface;

// One open database window: owns the database's document, the window with its two sections
// (Use and Define Fields) and their toolbars, and the undo group whose active stack is the
// shown section's. Reads the bundle on a background thread and hands the document to both
// sections on the main thread. As a command target it performs the window's own commands and
// passes the others on to the section shown.
class DBWindowManager : public QObject, public SectionHost, public CommandTarget {
    Q_OBJECT
public:
    enum Section { UseSection = 0, DefineSection = 1 };

    // `dbName`: the bundle folder name with its extension. `app` (not owned) fills the menu
    // bar and asks for the access code; without it the window has no menus. `sections` makes
    // the window's two sections; an empty one leaves its section empty.
    explicit DBWindowManager(const QString& dbName, ApplicationServices* app = nullptr,
                             SectionFactories sections = {}, QObject* parent = nullptr);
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
    Section currentSection() const { return section_; }
    bool canSwitchToDefine() const;
    void performFind();
    bool canPerformFind() const;
    void showDatabasesWindow();
    void setShowImagesInListCol(bool show);

    bool showCreatedEditedDateFields() const;
    void setShowCreatedEditedDateFields(bool show);

    // CommandTarget: undo, redo, find, section switch and the created/modified row here; the
    // rest goes to the section shown.
    bool validate(int tag, QAction& action) override;
    void perform(int tag) override;
    // The shown section, as a command target.
    CommandTarget* sectionTarget() const;

    // SectionHost
    QWidget* hostWindow() const override;
    QLineEdit* searchField() const override { return searchField_; }
    QToolButton* sortingButton() const override { return sortingButton_; }
    QToolButton* viewsButton() const override { return viewsButton_; }
    QToolButton* customizeButton() const override { return customizeButton_; }
    bool askAccessCodeWithInfoText(const QString& text) override;

    // State, for the library and for tests.
    bool isLoaded() const { return loaded_; }
    bool loadFailed() const { return loadFailed_; }
    DBWindow* window() const { return window_; }
    DatabaseDocument* document() const { return document_; }
    const DBManager* db() const;
    QUndoGroup* undoGroup() const { return undoGroup_; }
    UseSectionInterface* useController() const { return useController_.get(); }
    StructureSectionInterface* structureController() const { return structureController_.get(); }
    QToolBar* useToolbar() const { return useToolbar_; }
    QToolBar* defineToolbar() const { return defineToolbar_; }
    QToolButton* defineButton() const { return defineButton_; }
    QToolButton* databasesButton() const { return databasesButton_; }
    QToolButton* shareButton() const { return shareButton_; }
    QToolButton* doneButton() const { return doneButton_; }
    QProgressBar* loadingIndicator() const { return loadingIndicator_; }
    // Loads still running in this process: read in the background or not yet shown.
    static int runningLoads();
    QWidget* useView() const;
    QWidget* structureView() const;
    QWidget* contentView() const;

signals:
    void didFinishLoading(bool success);

private:
    void buildInterface();
    void makeSections();
    void endOfLoading();
    void showConversion(qsizetype done, qsizetype total);
    void loadingFailed();
    void showSection(Section section);
    void setToolbar(QToolBar* toolbar);
    void setSearchEnabled(bool enabled);
    QToolButton* makeItem(const QString& name, const QString& title);

    QString dbName_;
    ApplicationServices* app_ = nullptr;
    SectionFactories sections_;
    DatabaseDocument* document_ = nullptr;
    // While the window is open its document is the bundle's one writer.
    OpenBundles::Hold bundleHold_;
    QUndoGroup* undoGroup_ = nullptr;
    DBWindow* window_ = nullptr;
    DBWindowManagerDelegate* delegate_ = nullptr;
    std::unique_ptr<UseSectionInterface> useController_;
    std::unique_ptr<StructureSectionInterface> structureController_;
    QStackedWidget* content_ = nullptr;
    QWidget* loadingView_ = nullptr;
    QWidget* useView_ = nullptr;
    QWidget* structureView_ = nullptr;
    QProgressBar* loadingIndicator_ = nullptr;
    QPushButton* stopLoadingButton_ = nullptr; // while an old file's pictures are converted
    Background::Run loadRun_;
    // This window's share of its load in runningLoads(), until it has shown what was read.
    std::shared_ptr<void> loadRunning_;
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
    Section section_ = UseSection; // shown once loaded
    bool loaded_ = false;
    bool loadFailed_ = false;
    bool loading_ = false;
};
