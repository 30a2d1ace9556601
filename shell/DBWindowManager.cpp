#include "DBWindowManager.h"

#include "DBWindow.h"
#include "DBWindowManagerDelegate.h"
#include "MainController.h"
#include "MenuCommandTag.h"
#include "PlaceholderSections.h"
#include "ShellServices.h"
#include "StructureSectionInterface.h"
#include "UseSectionInterface.h"

#include "DBManager.h"
#include "FolderPaths.h"

#include "Alert.h"
#include "MainThread.h"

#include <QAction>
#include <QApplication>
#include <QFileInfo>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QProgressBar>
#include <QScreen>
#include <QStackedWidget>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>

#include <atomic>
#include <thread>

namespace {
std::atomic<int> g_runningLoads{0};

QString nameWithoutExtension(const QString& name)
{
    const int dot = name.lastIndexOf(QLatin1Char('.'));
    return dot > 0 ? name.left(dot) : name;
}

// A bundle name from the library or a saved state must name an entry of Databases, never a
// path that leads out of it.
bool isPlainEntryName(const QString& name)
{
    return !name.isEmpty() && !name.contains(QLatin1Char('/')) && name != QLatin1String(".") &&
           name != QLatin1String("..") && !name.contains(QChar(0));
}

} // namespace

int DBWindowManager::runningLoads()
{
    return g_runningLoads.load();
}

DBWindowManager::DBWindowManager(const QString& dbName, QObject* parent)
    : QObject(parent), dbName_(dbName), db_(std::make_shared<DBManager>())
{
    ShellServices& services = ShellServices::shared();
    if (services.makeUseSection)
        useController_ = services.makeUseSection(*this);
    if (!useController_)
        useController_ = std::make_unique<EmptyUseSection>();
    if (services.makeStructureSection)
        structureController_ = services.makeStructureSection(*this);
    if (!structureController_)
        structureController_ = std::make_unique<EmptyStructureSection>();
    buildInterface();
}

DBWindowManager::~DBWindowManager()
{
    // The window may be closing right now (its owner dropped us from closeDB): it goes later.
    if (window_) {
        window_->disconnect(this);
        window_->hide();
        window_->deleteLater();
    }
    // The sections' views live in the window; the controllers go first, the views with it.
    useController_.reset();
    structureController_.reset();
}

QToolButton* DBWindowManager::makeItem(const QString& name, const QString& title)
{
    auto* button = new QToolButton(window_);
    button->setObjectName(name);
    button->setText(title);
    button->setToolButtonStyle(Qt::ToolButtonTextOnly);
    button->setEnabled(false);
    return button;
}

void DBWindowManager::buildInterface()
{
    window_ = new DBWindow;
    window_->setAttribute(Qt::WA_DeleteOnClose, false);
    window_->setWindowTitle(nameWithoutExtension(dbName_));
    window_->resize(1000, 700);
    connect(window_, &DBWindow::willClose, this, [this] {
        if (delegate_)
            delegate_->closeDB(this);
    });
    connect(window_, &DBWindow::didResignKey, this, [this] {
        if (loaded_)
            useController_->hasChangesToSave();
    });
    connect(window_, &DBWindow::firstResponderChanged, this, [this](QObject* responder) {
        if (loaded_)
            useController_->firstResponderChanged(responder);
    });
    if (MainController* main = MainController::shared())
        main->populateMenuBar(window_->menuBar());

    // Toolbar items.
    databasesButton_ = makeItem(QStringLiteral("databases"), tr("Databases"));
    sortingButton_ = makeItem(QStringLiteral("sorting"), tr("Sort"));
    viewsButton_ = makeItem(QStringLiteral("views"), tr("View"));
    customizeButton_ = makeItem(QStringLiteral("customize"), tr("Customize"));
    defineButton_ = makeItem(QStringLiteral("define"), tr("Define Fields"));
    defineButton_->setProperty("tag", UseSection);
    shareButton_ = makeItem(QStringLiteral("share"), tr("Share"));
    doneButton_ = makeItem(QStringLiteral("done"), tr("Done"));
    doneButton_->setMinimumWidth(80);
    doneButton_->setEnabled(true);
    searchField_ = new QLineEdit(window_);
    searchField_->setObjectName(QStringLiteral("search"));
    searchField_->setPlaceholderText(tr("Search"));
    searchField_->setClearButtonEnabled(true);
    searchField_->setMaximumWidth(240);
    searchField_->setEnabled(false);

    // The share button opens its menu on mouse-down.
    auto* shareMenu = new QMenu(shareButton_);
    if (MainController* main = MainController::shared()) {
        for (int tag : {MenuMailDatabase, MenuMailDatabaseAsCSV, MenuMailDatabaseAsTemplate}) {
            if (QAction* action = main->actionForTag(tag))
                shareMenu->addAction(action);
        }
    }
    shareButton_->setMenu(shareMenu);
    shareButton_->setPopupMode(QToolButton::InstantPopup);

    connect(databasesButton_, &QToolButton::clicked, this, [this] { showDatabasesWindow(); });
    connect(defineButton_, &QToolButton::clicked, this, [this] { switchSection(); });
    connect(doneButton_, &QToolButton::clicked, this, [this] { switchSection(); });

    useToolbar_ = new QToolBar(tr("Use"), window_);
    useToolbar_->setObjectName(QStringLiteral("useToolbar"));
    useToolbar_->setMovable(false);
    useToolbar_->addWidget(databasesButton_);
    useToolbar_->addSeparator();
    useToolbar_->addWidget(sortingButton_);
    useToolbar_->addWidget(viewsButton_);
    useToolbar_->addWidget(customizeButton_);
    useToolbar_->addWidget(shareButton_);
    auto* spacer = new QWidget(useToolbar_);
    spacer->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    useToolbar_->addWidget(spacer);
    useToolbar_->addWidget(defineButton_);
    useToolbar_->addWidget(searchField_);
    useToolbar_->hide();

    defineToolbar_ = new QToolBar(tr("Define Fields"), window_);
    defineToolbar_->setObjectName(QStringLiteral("defineToolbar"));
    defineToolbar_->setMovable(false);
    auto* defineSpacer = new QWidget(defineToolbar_);
    defineSpacer->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    defineToolbar_->addWidget(defineSpacer);
    defineToolbar_->addWidget(doneButton_);
    defineToolbar_->hide();

    // Content: the loading view until the sections are ready.
    content_ = new QStackedWidget(window_);
    loadingView_ = new QWidget(content_);
    auto* loadingLayout = new QVBoxLayout(loadingView_);
    loadingIndicator_ = new QProgressBar(loadingView_);
    loadingIndicator_->setRange(0, 0); // indeterminate: runs while it has this range
    loadingIndicator_->setMaximumWidth(200);
    loadingLayout->addStretch();
    loadingLayout->addWidget(loadingIndicator_, 0, Qt::AlignCenter);
    loadingLayout->addStretch();
    content_->addWidget(loadingView_);
    useView_ = useController_->view();
    structureView_ = structureController_->view();
    if (useView_)
        content_->addWidget(useView_);
    if (structureView_)
        content_->addWidget(structureView_);
    content_->setCurrentWidget(loadingView_);
    window_->setCentralWidget(content_);

    if (QScreen* screen = QGuiApplication::primaryScreen()) {
        QRect frame = window_->geometry();
        frame.moveCenter(screen->availableGeometry().center());
        window_->setGeometry(frame);
    }
}

QWidget* DBWindowManager::useView() const
{
    return useView_;
}

QWidget* DBWindowManager::structureView() const
{
    return structureView_;
}

QWidget* DBWindowManager::contentView() const
{
    return content_ ? content_->currentWidget() : nullptr;
}

void DBWindowManager::setWindowInfo(const DBWindowInfo& info)
{
    displayMode_ = info.section;
    if (const auto frame = DBWindowInfo::windowFrameFromSaved(info.frame))
        window_->setGeometry(*frame);
}

DBWindowInfo DBWindowManager::windowInfo() const
{
    DBWindowInfo info;
    info.name = dbName_;
    info.frame = DBWindowInfo::savedFrameFromWindow(window_ ? window_->geometry() : QRect());
    info.section = currentSection() == DefineSection ? 1 : 0;
    return info;
}

void DBWindowManager::loadDb()
{
    if (loading_ || loaded_)
        return;
    if (!isPlainEntryName(dbName_)) {
        QMetaObject::invokeMethod(
            this, [this] { loadingFailed(); }, Qt::QueuedConnection);
        return;
    }
    loading_ = true;
    const QString path = FolderPaths::databasesPath() + QLatin1Char('/') + dbName_;
    std::shared_ptr<DBManager> db = db_;
    QPointer<DBWindowManager> self(this);
    ++g_runningLoads;
    // The store object is the thread's alone until the hand-over; a window closed meanwhile
    // only drops the result.
    std::thread([db, path, self] {
        const bool ok = db->openDB(path) && db->loadDbData();
        MainThread::post([self, ok] {
            if (self) {
                self->loading_ = false;
                if (ok)
                    self->endOfLoading();
                else
                    self->loadingFailed();
            }
        });
        --g_runningLoads;
    }).detach();
}

void DBWindowManager::endOfLoading()
{
    DBManager* db = db_.get();
    useController_->setSearchField(searchField_);
    useController_->setDBManager(db);
    useController_->loadDB();
    structureController_->setDelegate(this);
    structureController_->setDBManager(db);
    structureController_->loadDB();
    useController_->setShowCreatedEditedDateFields(db->getCreateEditDateDisplay());

    if (displayMode_ == UseSection) {
        setToolbar(useToolbar_);
        if (useView_)
            content_->setCurrentWidget(useView_);
        defineButton_->setProperty("tag", UseSection);
        sortingButton_->setEnabled(true);
        viewsButton_->setEnabled(true);
        useController_->enableFontButton(true);
        setSearchEnabled(true);
    } else if (displayMode_ == DefineSection) {
        setToolbar(defineToolbar_);
        if (structureView_)
            content_->setCurrentWidget(structureView_);
        defineButton_->setProperty("tag", DefineSection);
        setSearchEnabled(false);
    }
    databasesButton_->setEnabled(true);
    defineButton_->setEnabled(true);
    shareButton_->setEnabled(true);
    loadingIndicator_->setRange(0, 1); // stopped
    loaded_ = true;
    emit didFinishLoading(true);
}

void DBWindowManager::loadingFailed()
{
    loadFailed_ = true;
    AlertRequest request;
    request.messageText = QStringLiteral("Error");
    request.informativeText =
        QStringLiteral("The database “%1” is damaged and could not be opened.").arg(dbName_);
    Alert::run(request, window_);
    emit didFinishLoading(false);
}

void DBWindowManager::setToolbar(QToolBar* toolbar)
{
    QToolBar* other = toolbar == useToolbar_ ? defineToolbar_ : useToolbar_;
    window_->removeToolBar(other);
    window_->addToolBar(Qt::TopToolBarArea, toolbar);
    toolbar->show();
}

void DBWindowManager::setSearchEnabled(bool enabled)
{
    searchField_->setEnabled(enabled);
}

void DBWindowManager::setMainController(DBWindowManagerDelegate* delegate)
{
    delegate_ = delegate;
    showWindow();
}

void DBWindowManager::showWindow()
{
    window_->show();
    window_->raise();
    window_->activateWindow();
}

bool DBWindowManager::closeDB()
{
    if (!window_ || window_->hasAttachedSheet())
        return false;
    window_->close();
    return true;
}

bool DBWindowManager::isKeyWindow() const
{
    return window_ && window_->isActiveWindow();
}

void DBWindowManager::renameWithName(const QString& newName)
{
    db_->renameDB(newName);
    dbName_ = newName;
    window_->setWindowTitle(nameWithoutExtension(newName));
}

// Sections ------------------------------------------------------------------------------------

void DBWindowManager::switchSection()
{
    if (!loaded_)
        return;
    if (QWidget* focus = window_->focusWidget())
        focus->clearFocus();
    if (currentSection() != DefineSection) {
        useController_->hasChangesToSave();
        useController_->cleanUndoRedoArrays();
        if (structureView_)
            content_->setCurrentWidget(structureView_);
        defineButton_->setProperty("tag", DefineSection);
        setToolbar(defineToolbar_);
        setSearchEnabled(false);
    } else {
        structureController_->hasChangesToSave();
        if (useView_)
            content_->setCurrentWidget(useView_);
        defineButton_->setProperty("tag", UseSection);
        setToolbar(useToolbar_);
        // As when loading ends in Use: a window opened in Define Fields, or whose structure
        // changed there, would otherwise keep these controls off for good.
        sortingButton_->setEnabled(true);
        viewsButton_->setEnabled(true);
        useController_->enableFontButton(true);
        setSearchEnabled(true);
    }
}

int DBWindowManager::currentSection() const
{
    return defineButton_ ? defineButton_->property("tag").toInt() : UseSection;
}

bool DBWindowManager::canSwitchToDefine() const
{
    return defineButton_->isEnabled();
}

bool DBWindowManager::canManageGroups() const
{
    return currentSection() == UseSection;
}

void DBWindowManager::performFind()
{
    searchField_->setFocus(Qt::ShortcutFocusReason);
}

bool DBWindowManager::canPerformFind() const
{
    return searchField_->isEnabled();
}

void DBWindowManager::showDatabasesWindow()
{
    if (delegate_)
        delegate_->showDatabasesWindow();
}

// Commands of the Use section -------------------------------------------------------------

void DBWindowManager::duplicateRecord()
{
    useController_->duplicateRecord();
}
void DBWindowManager::deleteRecord()
{
    useController_->deleteRecord();
}
void DBWindowManager::deleteAllRecords()
{
    useController_->deleteAllRecords();
}
void DBWindowManager::exportRecord()
{
    useController_->exportRecord();
}
void DBWindowManager::addRecord()
{
    useController_->addRecord();
}
void DBWindowManager::emailRecordsType(int type)
{
    useController_->emailRecordsType(type);
}
void DBWindowManager::print()
{
    useController_->print();
}
void DBWindowManager::addGroup()
{
    useController_->addNewGroup();
}
void DBWindowManager::addSmartGroup()
{
    useController_->addNewSmartGroup();
}
void DBWindowManager::showDBAsTable()
{
    useController_->showDBAsTable();
}
void DBWindowManager::showDBAsCard()
{
    useController_->showDBAsCard();
}
void DBWindowManager::setShowImagesInListCol(bool show)
{
    useController_->setShowImagesInListCol(show);
}
QMenu* DBWindowManager::recordGroupMenu()
{
    return useController_->recordGroupMenu();
}
QMenu* DBWindowManager::groupMenu()
{
    return useController_->groupMenu();
}
bool DBWindowManager::hasColumnListMenu()
{
    return useController_->hasColumnListMenu();
}
QMenu* DBWindowManager::columnListMenu()
{
    return useController_->columnListMenu();
}

bool DBWindowManager::canDeleteRecords()
{
    return useView_ && contentView() == useView_ && useController_->canDeleteRecords();
}

bool DBWindowManager::canAddRecord()
{
    return useView_ && contentView() == useView_ && useController_->canAddRecord();
}

int DBWindowManager::numberOfSelectedRecords()
{
    return useView_ && contentView() == useView_ ? useController_->numberOfSelectedRecords() : 0;
}

// Undo and redo follow the section shown ----------------------------------------------------

void DBWindowManager::undo()
{
    if (currentSection() == UseSection)
        useController_->undo();
    else if (currentSection() == DefineSection)
        structureController_->undo();
}

void DBWindowManager::redo()
{
    if (currentSection() == UseSection)
        useController_->redo();
    else if (currentSection() == DefineSection)
        structureController_->redo();
}

bool DBWindowManager::canUndo()
{
    if (currentSection() == UseSection)
        return useController_->canUndo();
    if (currentSection() == DefineSection)
        return structureController_->canUndo();
    return false;
}

bool DBWindowManager::canRedo()
{
    if (currentSection() == UseSection)
        return useController_->canRedo();
    if (currentSection() == DefineSection)
        return structureController_->canRedo();
    return false;
}

bool DBWindowManager::showCreatedEditedDateFields() const
{
    return db_->getCreateEditDateDisplay();
}

void DBWindowManager::setShowCreatedEditedDateFields(bool show)
{
    db_->setCreateEditDateDisplay(show);
    useController_->setShowCreatedEditedDateFields(show);
}

// From the structure editor -----------------------------------------------------------------

void DBWindowManager::reloadDbData()
{
    db_->loadDbData();
    useController_->loadDB();
    useController_->setShowCreatedEditedDateFields(db_->getCreateEditDateDisplay());
}

void DBWindowManager::reloadDbStructure()
{
    useController_->loadDB();
    if (currentSection() == DefineSection)
        useController_->enableFontButton(false);
    useController_->setShowCreatedEditedDateFields(db_->getCreateEditDateDisplay());
}
