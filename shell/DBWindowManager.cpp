/*
 * Owns everything for one open database: its document, a hold on its bundle folder, the window
 * with two toolbars and a stacked content area, and the Use and Define Fields section controllers.
 * The constructor builds the window and sections with a loading view in front. loadDb then reads
 * the database in the background: success hands the document to both controllers and shows the
 * saved section, while failure alerts and closes. Undo, redo, find, close and section switching
 * are handled here; other commands go to the shown section once loading has ended.
 */
#include "DBWindowManager.h"

#include "ApplicationServices.h"
#include "DBWindow.h"
#include "DBWindowManagerDelegate.h"
#include "MenuCommandTag.h"
#include "PlaceholderSections.h"
#include "StructureSectionInterface.h"
#include "UseSectionInterface.h"
#include "WindowPlacement.h"

#include "DBManager.h"
#include "DatabaseDocument.h"
#include "FileFailure.h"
#include "FolderPaths.h"
#include "LongRun.h"
#include "WorkPools.h"

#include "Alert.h"
#include "KeyboardAreas.h"
#include "UndoHistory.h"

#include <QAction>
#include <QApplication>
#include <QFileInfo>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <QStackedWidget>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>

#include <QUndoGroup>

#include <atomic>
#include <climits>

namespace {
// Number of database loads in progress across all windows. It falls only when both the worker's
// copy and loadRunning_ have released the load's shared handle.
std::atomic<int> g_runningLoads{0};

QString nameWithoutExtension(const QString& name)
{
    // Only a dot after the first character counts: "Books.ext" gives "Books", "a.b.c" gives "a.b",
    // and ".hidden" stays whole.
    const int dot = name.lastIndexOf(QLatin1Char('.'));
    return dot > 0 ? name.left(dot) : name;
}

// A bundle name from the library or a saved state must name an entry of Databases, never a
// path that leads out of it.
bool isPlainEntryName(const QString& name)
{
    // Rejects, for example, "", "..", "a/b" and any name holding a NUL character.
    return !name.isEmpty() && !name.contains(QLatin1Char('/')) && name != QLatin1String(".") &&
           name != QLatin1String("..") && !name.contains(QChar(0));
}

} // namespace

int DBWindowManager::runningLoads()
{
    return g_runningLoads.load();
}

DBWindowManager::DBWindowManager(const QString& dbName, ApplicationServices* app,
                                 SectionFactories sections, QObject* parent)
    : QObject(parent), dbName_(dbName), app_(app), sections_(std::move(sections))
{
    // The document comes first, since the section factories receive it; makeSections must follow
    // buildInterface, which creates content_, the area the section views are added to.
    document_ =
        new DatabaseDocument(FolderPaths::databasesPath() + QLatin1Char('/') + dbName, this);
    bundleHold_.reset(document_->bundlePath());
    undoGroup_ = new QUndoGroup(this);
    // Both sections' undo stacks join one group, so Undo and Redo follow whichever stack
    // showSection makes active.
    undoGroup_->addStack(document_->undoStack(DatabaseDocument::Section::Use));
    undoGroup_->addStack(document_->undoStack(DatabaseDocument::Section::Structure));
    buildInterface();
    makeSections();
}

DBWindowManager::~DBWindowManager()
{
    // The window may be closing right now (its owner dropped us from closeDB): it goes later.
    if (window_) {
        // Cut off first, so the window's close and focus signals no longer reach a manager being
        // destroyed and menu commands no longer route to it.
        window_->disconnect(this);
        window_->setCommandTarget(nullptr);
        window_->hide();
        window_->deleteLater();
    }
    // The sections' views live in the window; the controllers go first, the views with it.
    useController_.reset();
    structureController_.reset();
}

const DBManager* DBWindowManager::db() const
{
    return &document_->store();
}

QToolButton* DBWindowManager::makeItem(const QString& name, const QString& title)
{
    // Items start disabled; endOfLoading and showSection enable them once there is data to act on.
    auto* button = new QToolButton(window_);
    button->setObjectName(name);
    button->setText(title);
    button->setToolButtonStyle(Qt::ToolButtonTextOnly);
    // A click acts and the keyboard stays where the user was typing; Tab reaches it.
    button->setFocusPolicy(Qt::TabFocus);
    button->setEnabled(false);
    return button;
}

void DBWindowManager::buildInterface()
{
    window_ = new DBWindow;
    // Closing does not delete the window; this manager's destructor schedules its deletion.
    window_->setAttribute(Qt::WA_DeleteOnClose, false);
    window_->setWindowTitle(nameWithoutExtension(dbName_));
    window_->resize(1000, 700);
    window_->setCommandTarget(this);
    connect(window_, &DBWindow::willClose, this, [this] {
        // This object goes later: what runs next (a sync, a restore) may write the bundle.
        bundleHold_.reset();
        if (delegate_)
            delegate_->closeDB(this);
    });
    // Until loading ends the controllers have no document, so key and focus changes are ignored.
    connect(window_, &DBWindow::didResignKey, this, [this] {
        if (loaded_)
            useController_->hasChangesToSave();
    });
    connect(window_, &DBWindow::firstResponderChanged, this, [this](QObject* responder) {
        if (loaded_)
            useController_->firstResponderChanged(responder);
    });
    // The window gets its own menu bar, filled with the application's shared actions; without an
    // application object the menu bar stays empty.
    if (app_)
        app_->populateMenuBar(window_->menuBar());

    // Toolbar items.
    databasesButton_ = makeItem(QStringLiteral("databases"), tr("Databases"));
    sortingButton_ = makeItem(QStringLiteral("sorting"), tr("Sort"));
    viewsButton_ = makeItem(QStringLiteral("views"), tr("View"));
    customizeButton_ = makeItem(QStringLiteral("customize"), tr("Customize"));
    defineButton_ = makeItem(QStringLiteral("define"), tr("Define Fields"));
    shareButton_ = makeItem(QStringLiteral("share"), tr("Share"));
    doneButton_ = makeItem(QStringLiteral("done"), tr("Done"));
    doneButton_->setMinimumWidth(80);
    doneButton_->setEnabled(true);
    searchField_ = new QLineEdit(window_);
    searchField_->setObjectName(QStringLiteral("search"));
    searchField_->setPlaceholderText(tr("Search"));
    searchField_->setClearButtonEnabled(true);
    searchField_->setAccessibleName(tr("Search"));
    for (QAction* clear : searchField_->findChildren<QAction*>()) {
        clear->setText(tr("Clear Search"));
        // A change of its action shows the clear button, empty field or not: drawn then, though
        // transparent, it would read its icon file on the window's first paint. The field shows
        // it again when text comes.
        for (QToolButton* button : searchField_->findChildren<QToolButton*>())
            if (button->defaultAction() == clear)
                button->setVisible(!searchField_->text().isEmpty());
    }
    searchField_->setMaximumWidth(240);
    searchField_->setEnabled(false);

    // The share button opens its menu on mouse-down.
    auto* shareMenu = new QMenu(shareButton_);
    if (app_) {
        // Only the mail actions the application knows are added; a tag without an action is left
        // out.
        for (int tag : {MenuMailDatabase, MenuMailDatabaseAsCSV, MenuMailDatabaseAsTemplate}) {
            if (QAction* action = app_->actionForTag(tag))
                shareMenu->addAction(action);
        }
    }
    shareButton_->setMenu(shareMenu);
    shareButton_->setPopupMode(QToolButton::InstantPopup);

    connect(databasesButton_, &QToolButton::clicked, this, [this] { showDatabasesWindow(); });
    // Define Fields and Done both toggle the section; only one is on screen at a time, since each
    // sits on a different toolbar.
    connect(defineButton_, &QToolButton::clicked, this, [this] { switchSection(); });
    connect(doneButton_, &QToolButton::clicked, this, [this] { switchSection(); });

    KeyboardAreas::install(window_);
    useToolbar_ = new QToolBar(tr("Use"), window_);
    KeyboardAreas::mark(useToolbar_);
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
    // Both toolbars stay hidden until showSection puts one of them in the window.
    useToolbar_->hide();

    defineToolbar_ = new QToolBar(tr("Define Fields"), window_);
    KeyboardAreas::mark(defineToolbar_);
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
    content_->setCurrentWidget(loadingView_);
    window_->setCentralWidget(content_);

    if (QScreen* screen = QGuiApplication::primaryScreen()) {
        // Made smaller, a window's place and size would not come back.
        const QRect room =
            screen->availableGeometry().marginsRemoved(WindowPlacement::kAssumedDecoration);
        // For example, a room of 800 by 600 gives a minimum of 800 by 575. The limits are 915 wide
        // and 521 plus the 54-point toolbar band high, each capped by the room.
        window_->setMinimumSize(DBWindowInfo::smallestWindow(room.size()));
        QRect frame = window_->geometry();
        // Centers the default 1000 by 700 frame on the screen; a saved frame applied later by
        // setWindowInfo replaces it.
        frame.moveCenter(screen->availableGeometry().center());
        window_->setGeometry(frame);
    }
}

void DBWindowManager::makeSections()
{
    // A missing factory, or one that returns null, gets an empty section, so neither controller is
    // null after this. Their views may still be null, and a null view is not added.
    if (sections_.makeUseSection)
        useController_ = sections_.makeUseSection(*this, *document_);
    if (!useController_)
        useController_ = std::make_unique<EmptyUseSection>();
    if (sections_.makeStructureSection)
        structureController_ = sections_.makeStructureSection(*this, *document_);
    if (!structureController_)
        structureController_ = std::make_unique<EmptyStructureSection>();
    useView_ = useController_->view();
    structureView_ = structureController_->view();
    if (useView_)
        content_->addWidget(useView_);
    if (structureView_)
        content_->addWidget(structureView_);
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

QWidget* DBWindowManager::hostWindow() const
{
    return window_;
}

bool DBWindowManager::askAccessCodeWithInfoText(const QString& text)
{
    // Without an application object there is no protection to ask for, so the action may go on.
    return !app_ || app_->askAccessCodeWithInfoText(text);
}

void DBWindowManager::setWindowInfo(const DBWindowInfo& info)
{
    // Any section value but 1 opens in Use, and the chosen section takes effect when loading ends.
    // A saved frame too small to use leaves the centered default geometry.
    section_ = info.section == 1 ? DefineSection : UseSection;
    if (const auto frame = DBWindowInfo::windowFrameFromSaved(info.frame))
        window_->setGeometry(*frame);
}

DBWindowInfo DBWindowManager::windowInfo() const
{
    DBWindowInfo info;
    info.name = dbName_;
    // With no window, the null rectangle is stored as a zero frame.
    info.frame = DBWindowInfo::savedFrameFromWindow(window_ ? window_->geometry() : QRect());
    info.section = currentSection() == DefineSection ? 1 : 0;
    return info;
}

void DBWindowManager::loadDb()
{
    // A second call while loading, or after a load, does nothing.
    if (loading_ || loaded_)
        return;
    if (!isPlainEntryName(dbName_)) {
        // The failure is queued, so it reaches the caller after loadDb returns, as a real load's
        // result would.
        QMetaObject::invokeMethod(
            this, [this] { loadingFailed(); }, Qt::QueuedConnection);
        return;
    }
    loading_ = true;
    // An old file's picture conversion may be long: it shows how far it is, and offers Stop.
    // The steps reach the read through `steps`, set before it starts.
    auto steps = std::make_shared<const Background::Steps*>(nullptr);
    std::function<bool()> read =
        document_->initialRead([this, steps](qsizetype done, qsizetype total) {
            (*steps)->report([this, done, total] { showConversion(done, total); });
            // Returning false from the progress callback stops the read once the Stop button has
            // asked for it.
            return !(*steps)->stopRequested();
        });
    // The load runs until its worker is done and this window has shown what it read, failed or
    // gone: work that waits for it (AfterFirstPaint) then comes after the records are drawn.
    ++g_runningLoads;
    // A shared handle with no object, whose deleter lowers the count. The deleter runs once, when
    // the worker's copy and loadRunning_ have both been released.
    std::shared_ptr<void> running(nullptr, [](void*) { --g_runningLoads; });
    loadRunning_ = running;
    // The store object is the worker's alone until the hand-over; a window closed meanwhile
    // drops the result.
    loadRun_ = Background::start(
        this,
        [read, steps, running](const Background::Steps& run) mutable {
            *steps = &run;
            const bool ok = read();
            // The worker's share ends with the read; the count stays up through loadRunning_ until
            // the result is on screen.
            running.reset();
            return ok;
        },
        [this](bool ok) {
            loading_ = false;
            if (ok)
                endOfLoading();
            else
                loadingFailed();
        },
        Background::sharedPool());
}

void DBWindowManager::showConversion(qsizetype done, qsizetype total)
{
    // A progress report queued before the load ended can arrive afterwards, and is ignored here.
    if (!loading_)
        return;
    // The Stop button is made on the first report only, below the progress bar, and stays for the
    // rest of the load.
    if (!stopLoadingButton_) {
        stopLoadingButton_ = new QPushButton(tr("Stop"), loadingView_);
        stopLoadingButton_->setObjectName(QStringLiteral("stopConversion"));
        stopLoadingButton_->setToolTip(tr("Leave the pictures not converted yet as they are"));
        loadingView_->layout()->addWidget(stopLoadingButton_);
        loadingView_->layout()->setAlignment(stopLoadingButton_, Qt::AlignCenter);
        connect(stopLoadingButton_, &QPushButton::clicked, this, [this] {
            loadRun_.stop();
            // Stopping only asks the worker; the button stays disabled so the request is not
            // repeated while the read winds down.
            stopLoadingButton_->setEnabled(false);
        });
    }
    // A real range turns the indeterminate bar into a determinate one, so 10 of 40 pictures shows
    // a quarter. Totals beyond int are capped at INT_MAX.
    loadingIndicator_->setRange(0, int(std::min<qsizetype>(total, INT_MAX)));
    loadingIndicator_->setValue(int(std::min(done, total)));
}

void DBWindowManager::endOfLoading()
{
    if (stopLoadingButton_)
        stopLoadingButton_->hide();
    // Both controllers receive the document before showSection, so the section shown already has
    // its records.
    useController_->loadDocument(document_);
    structureController_->loadDocument(document_);
    useController_->setShowCreatedEditedDateFields(db()->appearance().getCreateEditDateDisplay());
    showSection(section_);
    databasesButton_->setEnabled(true);
    defineButton_->setEnabled(true);
    shareButton_->setEnabled(true);
    loadingIndicator_->setRange(0, 1); // stopped
    // From here on, commands reach the sections and the focus and key signals reach the Use
    // controller.
    loaded_ = true;
    loadRunning_.reset();
    emit didFinishLoading(true);
}

void DBWindowManager::loadingFailed()
{
    loadFailed_ = true;
    // Releases the load count too; for a rejected name no count was taken, and this does nothing.
    loadRunning_.reset();
    AlertRequest request;
    request.messageText = QStringLiteral("Error");
    request.informativeText =
        QStringLiteral("The database “%1” is damaged and could not be opened.").arg(dbName_);
    // The library may close this window while the alert is up (a restore closes them all).
    const QPointer<DBWindowManager> self(this);
    Alert::run(request, window_);
    if (!self)
        return;
    emit didFinishLoading(false);
    // Nothing to show: the window goes and the library comes back. Later, since the owner
    // drops this manager when its window closes.
    QMetaObject::invokeMethod(
        this,
        [this] {
            // Closing may drop this manager at once: nothing of it is used after.
            DBWindowManagerDelegate* delegate = delegate_;
            // closeDB refuses while a sheet is open, and the library is then not shown either.
            if (!closeDB())
                return;
            if (delegate)
                delegate->showDatabasesWindow();
        },
        Qt::QueuedConnection);
}

void DBWindowManager::showSection(Section section)
{
    section_ = section;
    if (section == DefineSection) {
        setToolbar(defineToolbar_);
        if (structureView_)
            content_->setCurrentWidget(structureView_);
        setSearchEnabled(false);
        undoGroup_->setActiveStack(document_->undoStack(DatabaseDocument::Section::Structure));
    } else {
        setToolbar(useToolbar_);
        if (useView_)
            content_->setCurrentWidget(useView_);
        // A window opened in Define Fields, or whose structure changed there, would otherwise
        // keep these controls off for good.
        sortingButton_->setEnabled(true);
        viewsButton_->setEnabled(true);
        useController_->enableFontButton(true);
        setSearchEnabled(true);
        undoGroup_->setActiveStack(document_->undoStack(DatabaseDocument::Section::Use));
    }
}

void DBWindowManager::setToolbar(QToolBar* toolbar)
{
    QToolBar* other = toolbar == useToolbar_ ? defineToolbar_ : useToolbar_;
    // Only one toolbar is in the window at a time; the other is taken out before this one is
    // added.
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
    // Setting the delegate is what first shows the window.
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
    // A window with an open sheet is not closed, and false tells the caller to stop.
    if (!window_ || window_->hasAttachedSheet())
        return false;
    // Closing emits willClose, which releases the bundle hold and lets the delegate drop this
    // manager, possibly before close returns.
    window_->close();
    return true;
}

bool DBWindowManager::isKeyWindow() const
{
    return window_ && window_->isActiveWindow();
}

void DBWindowManager::renameWithName(const QString& newName)
{
    document_->renameBundle(newName);
    // The hold moves to the renamed bundle's path, read back from the document after the rename.
    bundleHold_.reset(document_->bundlePath());
    dbName_ = newName;
    window_->setWindowTitle(nameWithoutExtension(newName));
}

// Sections ------------------------------------------------------------------------------------

void DBWindowManager::switchSection()
{
    // Before loading has ended there is nothing to switch to.
    if (!loaded_)
        return;
    if (QWidget* focus = window_->focusWidget())
        focus->clearFocus();
    if (currentSection() != DefineSection) {
        // Pending edits of the section being left are saved first. That section's undo history is
        // then cleared, since its steps may refer to what the other section changes.
        useController_->hasChangesToSave();
        // Structure changes may remove what the record edits refer to.
        UndoHistory::clear(document_->undoStack(DatabaseDocument::Section::Use));
        showSection(DefineSection);
    } else {
        structureController_->hasChangesToSave();
        UndoHistory::clear(document_->undoStack(DatabaseDocument::Section::Structure));
        showSection(UseSection);
    }
    // The focus cleared above goes to the section now shown, not nowhere.
    if (QWidget* shown = content_->currentWidget())
        KeyboardAreas::focusFirstIn(shown);
}

bool DBWindowManager::canSwitchToDefine() const
{
    // The Define Fields button is enabled only by endOfLoading, so this is false until the
    // database is loaded; it serves the switch in both directions.
    return defineButton_->isEnabled();
}

void DBWindowManager::performFind()
{
    searchField_->setFocus(Qt::ShortcutFocusReason);
}

bool DBWindowManager::canPerformFind() const
{
    // True only in the Use section of a loaded database, where showSection enables search.
    return searchField_->isEnabled();
}

void DBWindowManager::showDatabasesWindow()
{
    if (delegate_)
        delegate_->showDatabasesWindow();
}

void DBWindowManager::setShowImagesInListCol(bool show)
{
    useController_->setShowImagesInListCol(show);
}

bool DBWindowManager::showCreatedEditedDateFields() const
{
    return db()->appearance().getCreateEditDateDisplay();
}

void DBWindowManager::setShowCreatedEditedDateFields(bool show)
{
    // Clears the last failure first, so the alert describes this save; when saving fails, the view
    // keeps its current setting.
    FileFailure::clear();
    if (!document_->setDateFieldsShown(show)) {
        Alert::error(FileFailure::withCause(tr("Error saving data")), window_);
        return;
    }
    useController_->setShowCreatedEditedDateFields(show);
}

// Commands ------------------------------------------------------------------------------------

namespace {
// "Undo" alone, or with what it undoes when the step has a name.
QString titled(const QString& plain, const QString& withName, const QString& name)
{
    // For example, a step named "Typing" gives "Undo Typing", and an unnamed step gives plain
    // "Undo".
    return name.isEmpty() ? plain : withName.arg(name);
}
} // namespace

CommandTarget* DBWindowManager::sectionTarget() const
{
    // Null before loading ends, which makes every command not handled by this manager unavailable.
    if (!loaded_)
        return nullptr;
    if (currentSection() == DefineSection)
        return structureController_.get();
    return useController_.get();
}

bool DBWindowManager::validate(int tag, QAction& action)
{
    switch (tag) {
    case MenuUndo:
        if (!loaded_ || !undoGroup_->canUndo())
            return false;
        action.setText(titled(tr("Undo"), tr("Undo %1"), undoGroup_->undoText()));
        return true;
    case MenuRedo:
        if (!loaded_ || !undoGroup_->canRedo())
            return false;
        action.setText(titled(tr("Redo"), tr("Redo %1"), undoGroup_->redoText()));
        return true;
    case MenuCloseWindow:
        // Close is allowed even while loading, but not while a sheet is open.
        return window_ && !window_->hasAttachedSheet();
    case MenuFind:
        return canPerformFind();
    case MenuSwitchSection:
        if (!canSwitchToDefine())
            return false;
        action.setText(currentSection() == DefineSection ? tr("Switch to Use")
                                                         : tr("Switch to Define Fields"));
        return true;
    default:
        break;
    }
    CommandTarget* section = sectionTarget();
    return section && section->validate(tag, action);
}

void DBWindowManager::perform(int tag)
{
    switch (tag) {
    case MenuUndo:
        undoGroup_->undo();
        return;
    case MenuRedo:
        undoGroup_->redo();
        return;
    case MenuFind:
        performFind();
        return;
    case MenuSwitchSection:
        switchSection();
        return;
    case MenuCloseWindow:
        // After the menu's own handling: closing may end this manager.
        QTimer::singleShot(0, window_, [window = window_] { window->close(); });
        return;
    default:
        break;
    }
    if (CommandTarget* section = sectionTarget())
        section->perform(tag);
}

#include "moc_DBWindowManager.cpp"
