#include "OpenSectionController.h"
#include "NotificationNames.h"
#include "SettingsKeys.h"

#include "DBList.h"
#include "DBListItemDelegate.h"
#include "DBListModel.h"
#include "DatabaseNames.h"
#include "LibraryCloud.h"
#include "LibraryEntryReader.h"
#include "LibraryTransfers.h"
#include "NewDBController.h"
#include "TemplateChooser.h"
#include "TileGeometry.h"
#include "TypeAheadSearch.h"
#include "WindowStateList.h"

#include "Alert.h"
#include "DBManager.h"
#include "DBWindow.h"
#include "DBWindowManager.h"
#include "DropboxController.h"
#include "FolderPaths.h"
#include "MainController.h"
#include "MainThread.h"
#include "MenuCommandTag.h"
#include "NotificationCenter.h"
#include "Settings.h"
#include "ShellServices.h"

#include <QAction>
#include <QApplication>
#include <QButtonGroup>
#include <QDialog>
#include <QDir>
#include <QEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QScreen>
#include <QSlider>
#include <QTextEdit>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

// Keeps the library's views the size of the main window's content area.
class FillContainer : public QObject {
public:
    FillContainer(QWidget* container, NavigationController& stack)
        : QObject(container), stack_(stack)
    {
        container->installEventFilter(this);
    }
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::Resize || event->type() == QEvent::Show) {
            const QRect r = static_cast<QWidget*>(watched)->rect();
            for (QWidget* v : stack_.views())
                v->setGeometry(r);
        }
        return false;
    }

private:
    NavigationController& stack_;
};

} // namespace

OpenSectionController::OpenSectionController(QWidget* container,
                                             NavigationControllerDelegate* stackDelegate,
                                             QObject* parent)
    : QObject(parent), container_(container)
{
    buildView(container);
    observeNotifications();
    setUpTemplateLibrary();
    transfers_ = new LibraryTransfers(*this);
    cloud_ = new LibraryCloud(*this);
    connect(newDBController_, &NewDBController::dropboxExportTemplate, cloud_,
            &LibraryCloud::exportTemplateFile);

    Settings& settings = Settings::instance();
    grid_->setStoredSize(settings.doubleValue(SettingsKey::DBListViewSize));
    // The segment shown is the logical NOT of the stored value.
    setSortSegment(settings.intValue(SettingsKey::Sorting, 2) == 0 ? 1 : 0);

    loadDbArray();

    sliderChanged();
    actionButton_->setEnabled(false);
    navController_.setRoot(view_);
    navController_.setDelegate(stackDelegate);
    view_->setGeometry(container->rect());
    view_->show();
    dbList_->setFocus();
}

OpenSectionController::~OpenSectionController()
{
    *alive_ = false;
    *picturesCancelled_ = true;
    for (int token : std::as_const(observerTokens_))
        NotificationCenter::defaultCenter().removeObserver(token);
    for (const LibraryList::EntryPtr& entry : list_.entries()) {
        if (entry->manager)
            delete entry->manager.data();
    }
}

void OpenSectionController::registerWithShell()
{
    ShellServices::shared().makeLibraryController = [](MainController& owner, QWidget* container) {
        auto controller = std::make_unique<OpenSectionController>(container, &owner);
        controller->setApplicationServices(&owner);
        return std::unique_ptr<OpenSectionInterface>(std::move(controller));
    };
    ShellServices::shared().showImportCSVWindow = [](const QString& path,
                                                     OpenSectionInterface* delegate) {
        if (auto* library = dynamic_cast<OpenSectionController*>(delegate))
            library->transfers_->showImportCSVWindow(path);
    };
}

// --- Set-up ---------------------------------------------------------------------------------

void OpenSectionController::buildView(QWidget* container)
{
    view_ = new QWidget(container);
    view_->setObjectName(QStringLiteral("openView"));
    auto* layout = new QVBoxLayout(view_);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    dbList_ = new DBList(view_);
    dbList_->setObjectName(QStringLiteral("dbList"));
    model_ = new DBListModel(list_, this);
    tileDelegate_ = new DBListItemDelegate(dbList_);
    dbList_->setTileDelegate(tileDelegate_);
    layout->addWidget(dbList_, 1);

    auto* bar = new QWidget(view_);
    auto* barLayout = barLayout_ = new QHBoxLayout(bar);
    barLayout->setContentsMargins(8, 4, 8, 4);

    actionButton_ = new QToolButton(bar);
    actionButton_->setObjectName(QStringLiteral("actionButton"));
    actionButton_->setPopupMode(QToolButton::InstantPopup);
    actionButton_->setText(tr("Action"));
    actionMenu_ = new QMenu(actionButton_);
    actionMenu_->addAction(QString()); // the button's title item
    actionMenu_->actions().first()->setVisible(false);
    actionButton_->setMenu(actionMenu_);
    barLayout->addWidget(actionButton_);
    // The way to the template chooser and to the user's templates.
    newDBButton_ = new QToolButton(bar);
    newDBButton_->setObjectName(QStringLiteral("newDatabase"));
    newDBButton_->setText(tr("New Database…"));
    connect(newDBButton_, &QToolButton::clicked, this, [this] { createNewDB(); });
    barLayout->addWidget(newDBButton_);
    templatesButton_ = new QToolButton(bar);
    templatesButton_->setObjectName(QStringLiteral("templates"));
    templatesButton_->setText(tr("Templates…"));
    connect(templatesButton_, &QToolButton::clicked, this, [this] { showTemplatesWindow(); });
    barLayout->addWidget(templatesButton_);
    barLayout->addStretch();

    sortOrder_ = new QButtonGroup(bar);
    sortOrder_->setExclusive(true);
    const char* titles[] = {"Date", "Name"};
    for (int segment = 0; segment < 2; ++segment) {
        auto* b = new QToolButton(bar);
        b->setObjectName(segment == 0 ? QStringLiteral("sortByDate")
                                      : QStringLiteral("sortByName"));
        b->setText(tr(titles[segment]));
        b->setCheckable(true);
        sortOrder_->addButton(b, segment);
        barLayout->addWidget(b);
    }
    connect(sortOrder_, &QButtonGroup::idClicked, this,
            [this](int segment) { sortOrderChanged(segment); });

    barLayout->addSpacing(16);
    slider_ = new QSlider(Qt::Horizontal, bar);
    slider_->setObjectName(QStringLiteral("tileSize"));
    slider_->setFixedWidth(120);
    barLayout->addWidget(slider_);
    layout->addWidget(bar);

    const auto entryAt = [this](int row) {
        return row >= 0 && row < list_.count() ? list_.at(row).get() : nullptr;
    };
    grid_ = new TileGrid(dbList_, model_, tileDelegate_, slider_,
                         {.tileSize = &TileGeometry::databaseItemSize,
                          .names = [this] { return list_.names(); },
                          .rename =
                              [this](const QModelIndex& index, const QString& value) {
                                  return renameDB(DBListModel::entryOf(index), value);
                              },
                          .open =
                              [this, entryAt](int row) {
                                  if (DBEntry* entry = entryAt(row))
                                      runCommand(LibraryCommand::Open, 0, entry);
                              },
                          .menu = [this, entryAt](int row) -> QMenu* {
                              DBEntry* entry = entryAt(row);
                              return entry ? tileMenu(entry) : nullptr;
                          },
                          .returnPressed =
                              [this] {
                                  if (DBEntry* entry = selectedEntry())
                                      runCommand(LibraryCommand::Open, 0, entry);
                              },
                          .deletePressed =
                              [this] {
                                  if (DBEntry* entry = selectedEntry())
                                      deleteDB(entry);
                              }},
                         this);

    connect(dbList_->selectionModel(), &QItemSelectionModel::selectionChanged, this,
            [this] { dbDBListSelectionChanged(); });

    new FillContainer(container, navController_);
}

void OpenSectionController::observeNotifications()
{
    NotificationCenter& center = NotificationCenter::defaultCenter();
    const QPointer<OpenSectionController> self(this);
    // The store posts on the thread that wrote the time, which may be a worker, and its short-
    // lived objects may be gone by the time the main thread runs: take the name now, apply later.
    observerTokens_.append(
        center.addObserver(NotificationName::DBEditDate, nullptr, [self](const Notification& n) {
            if (!n.sender)
                return;
            const QString name = static_cast<const DBManager*>(n.sender)->dbName();
            const QVariant when = n.userInfo.value(NotificationKey::DBEdit);
            const double seconds = when.metaType().id() == QMetaType::QDateTime
                                       ? when.toDateTime().toMSecsSinceEpoch() / 1000.0
                                       : when.toDouble();
            MainThread::post([self, name, seconds] {
                if (self)
                    self->dbEditDateChanged(name, seconds);
            });
        }));
    observerTokens_.append(center.addObserver(
        NotificationName::DBBackgroundChanged, nullptr, [self](const Notification& n) {
            // This one is queued until the poster's loop is idle: a short-lived store object
            // may be gone by then, so a name in the announcement itself comes first.
            const QString& nameKey = NotificationKey::DBName;
            QVariantMap changes = n.userInfo;
            const QString name =
                changes.contains(nameKey)
                    ? changes.take(nameKey).toString()
                    : (n.sender ? static_cast<const DBManager*>(n.sender)->dbName() : QString());
            if (name.isEmpty())
                return;
            MainThread::post([self, name, changes] {
                if (self)
                    self->dbBackgroundChanged(name, changes);
            });
        }));
}

// --- The library list -----------------------------------------------------------------------

void OpenSectionController::loadDbArray()
{
    auto store = std::make_unique<DBManager>(); // one short-lived store object for the pass
    model_->reset([&] {
        list_.rebuild(
            [&](const QString& path, const QString& name) {
                return LibraryEntryReader::read(*store, path, name);
            },
            sortSegment());
    });
    // A new list: reads still running for the old one are of no use.
    *picturesCancelled_ = true;
    picturesCancelled_ = std::make_shared<std::atomic<bool>>(false);
    if (firstPaintDone_) {
        loadPictures(list_.entries());
        return;
    }
    // At start-up the window is drawn first, with every tile, and the pictures follow; a
    // library that is not shown soon reads them all the same.
    if (!picturesAfterPaint_) {
        picturesAfterPaint_ = true;
        dbList_->viewport()->installEventFilter(this);
        QTimer::singleShot(kPicturesAtTheLatestMs, this, [this] { startPicturesAfterPaint(); });
    }
}

void OpenSectionController::startPicturesAfterPaint()
{
    if (firstPaintDone_)
        return;
    firstPaintDone_ = true;
    dbList_->viewport()->removeEventFilter(this);
    loadPictures(list_.entries());
}

bool OpenSectionController::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == dbList_->viewport() && event->type() == QEvent::Paint && !firstPaintDone_)
        QTimer::singleShot(0, this, [this] { startPicturesAfterPaint(); }); // once it is drawn
    return QObject::eventFilter(watched, event);
}

void OpenSectionController::loadPictures(const QList<LibraryList::EntryPtr>& entries)
{
    // Pictures are the slow part of a large library: the tiles show first, the pictures follow.
    QStringList names;
    QList<int> requests;
    for (const LibraryList::EntryPtr& e : entries) {
        names.append(e->name);
        requests.append(++e->picturesRequest);
    }
    const std::shared_ptr<std::atomic<bool>> cancelled = picturesCancelled_;
    LibraryEntryReader::readPicturesInBackground(
        names, requests, FolderPaths::databasesPath(), cancelled, this,
        [this, cancelled](const LibraryEntryReader::Pictures& pictures) {
            if (!*cancelled)
                picturesRead(pictures);
        });
}

void OpenSectionController::picturesRead(const LibraryEntryReader::Pictures& pictures)
{
    const int row = list_.indexOfName(pictures.name);
    if (row < 0)
        return;
    DBEntry& entry = *list_.at(row);
    if (entry.picturesRequest != pictures.request)
        return; // a later read was asked for: this one may hold older pictures
    entry.backgroundMode = pictures.backgroundMode;
    entry.backgroundColor = pictures.backgroundColor;
    entry.icon = pictures.icon;
    entry.backgroundImage = pictures.background;
    entry.picturesLoaded = true;
    model_->refresh(row);
}

bool OpenSectionController::picturesPending() const
{
    for (const LibraryList::EntryPtr& e : list_.entries()) {
        if (!e->picturesLoaded)
            return true;
    }
    return false;
}

void OpenSectionController::reloadDbArray()
{
    loadDbArray();
    if (templateChooser_)
        templateChooser_->reloadCustomTemplates();
    dbDBListSelectionChanged();
}

QStringList OpenSectionController::databasesList() const
{
    return list_.names();
}

DBEntry* OpenSectionController::selectedEntry() const
{
    const int row = dbList_->firstSelectedRow();
    return row >= 0 && row < list_.count() ? list_.at(row).get() : nullptr;
}

DBEntry* OpenSectionController::entryNamed(const QString& bundleName) const
{
    const int row = list_.indexOfName(bundleName);
    return row < 0 ? nullptr : list_.at(row).get();
}

int OpenSectionController::rowOf(const DBEntry* entry) const
{
    return entry ? list_.indexOf(entry) : -1;
}

// --- Order and size -------------------------------------------------------------------------

int OpenSectionController::sortSegment() const
{
    return sortOrder_->checkedId();
}

void OpenSectionController::setSortSegment(int segment)
{
    if (QAbstractButton* b = sortOrder_->button(segment))
        b->setChecked(true);
}

void OpenSectionController::sort()
{
    list_.sort(sortSegment());
}

void OpenSectionController::reorderTiles()
{
    model_->reorder([this] { sort(); });
}

void OpenSectionController::sortOrderChanged(int segment)
{
    setSortSegment(segment);
    reorderTiles();
    Settings::instance().setValue(SettingsKey::Sorting, sortSegment() == 0 ? 1 : 0);
}

void OpenSectionController::sliderChanged()
{
    grid_->sliderChanged();
}

// --- Type-ahead -----------------------------------------------------------------------------

void OpenSectionController::collectionViewPerformSearch(const QString& text)
{
    grid_->typeAheadSearch()->search(text);
}

void OpenSectionController::mainThreadSelectCollectionViewObject(int index)
{
    dbList_->selectOnly(index);
}

void OpenSectionController::collectionViewSearchTimeout()
{
    grid_->typeAheadSearch()->timeout();
}

// --- Selection and menus --------------------------------------------------------------------

void OpenSectionController::dbDBListSelectionChanged()
{
    if (!selectedEntry()) {
        actionButton_->setEnabled(false);
        return;
    }
    actionButton_->setEnabled(true);
    TileMenus::fillActionMenu(
        actionMenu_,
        [this](LibraryCommand command, int tag) { runCommand(command, tag, selectedEntry()); },
        [this](LibraryCommand command, int tag) { return isCommandAvailable(command, tag); });
}

QMenu* OpenSectionController::tileMenu(DBEntry* entry)
{
    const int row = rowOf(entry);
    const std::weak_ptr<DBEntry> weak = row >= 0 ? list_.at(row) : LibraryList::EntryPtr();
    return TileMenus::buildTileMenu(
        dbList_,
        [this, weak](LibraryCommand command, int tag) {
            if (const auto e = weak.lock())
                runCommand(command, tag, e.get());
        },
        [this](LibraryCommand command, int tag) { return isCommandAvailable(command, tag); });
}

bool OpenSectionController::isCommandAvailable(LibraryCommand command, int) const
{
    switch (command) {
    case LibraryCommand::Open:
    case LibraryCommand::Rename:
    case LibraryCommand::Delete:
    case LibraryCommand::Duplicate:
    case LibraryCommand::ChangeIcon:
    case LibraryCommand::Recover:
    case LibraryCommand::Mail:
    case LibraryCommand::Export:
    case LibraryCommand::ExportDropbox: // without a linked account it offers the settings
        return true;
    }
    return false;
}

void OpenSectionController::runCommand(LibraryCommand command, int tag, DBEntry* entry)
{
    if (!entry || rowOf(entry) < 0 || !isCommandAvailable(command, tag))
        return;
    switch (command) {
    case LibraryCommand::Open: {
        // Not while a name is being typed in this window.
        QWidget* focus = QApplication::focusWidget();
        if (focus && focus->window() == dbList_->window() &&
            (qobject_cast<QLineEdit*>(focus) || qobject_cast<QTextEdit*>(focus)))
            return;
        openDB(entry);
        break;
    }
    case LibraryCommand::Rename:
        startRename(entry);
        break;
    case LibraryCommand::Delete:
        deleteDB(entry);
        break;
    case LibraryCommand::Duplicate:
        duplicateDB(entry);
        break;
    case LibraryCommand::ChangeIcon:
        changeIcon(entry);
        break;
    case LibraryCommand::Mail:
        // Through the application controller's single menu action, like the menu bar's items.
        if (QAction* action = app_ ? app_->actionForTag(tag) : nullptr) {
            dbList_->selectOnly(rowOf(entry));
            action->trigger();
        }
        break;
    case LibraryCommand::Export:
        exportDB(entry, tag);
        break;
    case LibraryCommand::ExportDropbox:
        exportDBDropbox(entry, tag);
        break;
    case LibraryCommand::Recover:
        recoverDB(entry);
        break;
    }
}

// --- Store announcements --------------------------------------------------------------------

void OpenSectionController::dbEditDateChanged(const QString& bundleName, double editSeconds)
{
    const int row = list_.indexOfName(bundleName);
    if (row < 0)
        return;
    list_.at(row)->edited = editSeconds;
    model_->refresh(row);
    reorderTiles();
}

void OpenSectionController::dbBackgroundChanged(const QString& bundleName,
                                                const QVariantMap& changes)
{
    const int row = list_.indexOfName(bundleName);
    if (row < 0)
        return;
    const LibraryList::EntryPtr& entry = list_.at(row);
    entry->apply(changes);
    entry->backgroundImage = LibraryEntryReader::tileSizedBackground(entry->backgroundImage);
    entry->icon = LibraryEntryReader::tileSizedIcon(entry->icon);
    model_->refresh(row);
    // Announcements are folded while they wait (the last one of a burst wins) and a read under
    // way may have started before this change: read the stored look once more.
    loadPictures({entry});
}

// --- Opening and closing --------------------------------------------------------------------

QWidget* OpenSectionController::libraryWindow() const
{
    return view_->window();
}

QList<QRect> OpenSectionController::screenFrames() const
{
    QList<QRect> frames;
    for (QScreen* screen : QGuiApplication::screens())
        frames.append(screen->availableGeometry());
    return frames;
}

DBWindowManager* OpenSectionController::openManager(DBEntry* entry,
                                                    const std::optional<QVariantMap>& record)
{
    // The last database window shown, before the new one joins them.
    QRect previous;
    for (DBWindow* window : DBWindow::allWindows()) {
        if (window->isVisible())
            previous = window->geometry();
    }
    auto* manager = new DBWindowManager(entry->name, app_);
    std::optional<DBWindowInfo> info;
    if (record)
        info = DBWindowInfo::fromMap(WindowStateList::keptOnScreen(*record, screenFrames()));
    if (info)
        manager->setWindowInfo(*info);
    // Without a frame of its own, a window would open exactly on top of the last one.
    const bool hasFrame = info && DBWindowInfo::windowFrameFromSaved(info->frame).has_value();
    if (!hasFrame && previous.isValid())
        manager->window()->setGeometry(WindowStateList::cascaded(
            previous, manager->window()->geometry().size(), screenFrames()));
    manager->loadDb();
    entry->manager = manager;
    manager->setMainController(this);
    return manager;
}

void OpenSectionController::openDB(DBEntry* entry)
{
    if (!entry || rowOf(entry) < 0)
        return;
    if (entry->isOpen()) {
        entry->manager->showWindow();
    } else if (entry->isLocked()) {
        Alert::run({tr("Warning"),
                    tr("“%1” database cannot be opened because is in use by another process.")
                        .arg(entry->displayName()),
                    {tr("OK")}},
                   libraryWindow());
        return;
    } else {
        const QVariantList stored = Settings::instance().listValue(SettingsKey::DBsWindowInfo);
        openManager(entry, WindowStateList::firstNamed(stored, entry->name));
    }
    libraryWindow()->hide();
}

void OpenSectionController::openDBNameFromSavedState(const QString& nameWithoutExtension)
{
    const int row = list_.indexOfNameWithoutExtension(nameWithoutExtension);
    if (row < 0)
        return;
    DBEntry* entry = list_.at(row).get();
    if (entry->isOpen()) {
        entry->manager->showWindow();
        return;
    }
    const QVariantList stored = Settings::instance().listValue(SettingsKey::DBsWindowInfo);
    openManager(entry, WindowStateList::firstNamedWithoutExtension(stored, nameWithoutExtension));
}

void OpenSectionController::closeDB(DBWindowManager* manager)
{
    if (!*alive_)
        return;           // the library itself is going: its windows go with it
    saveDBsWindowState(); // the closing window still counts as open: its state is kept
    for (const LibraryList::EntryPtr& entry : list_.entries()) {
        if (entry->manager == manager) {
            entry->manager.clear();
            break;
        }
    }
    if (manager)
        manager->deleteLater();
}

bool OpenSectionController::placeInBottomBar(QWidget* control)
{
    // At the bar's far end, after the tile size.
    control->setParent(barLayout_->parentWidget());
    barLayout_->addSpacing(16);
    barLayout_->addWidget(control);
    control->show();
    return true;
}

bool OpenSectionController::closeAllDBs()
{
    bool all = true;
    for (DBWindowManager* manager : openManagers()) {
        if (!manager->closeDB())
            all = false;
    }
    return all;
}

QList<DBWindowManager*> OpenSectionController::openManagers() const
{
    QList<DBWindowManager*> managers;
    for (const LibraryList::EntryPtr& entry : list_.entries()) {
        if (entry->manager)
            managers.append(entry->manager.data());
    }
    return managers;
}

bool OpenSectionController::hasDBsOpened()
{
    return !openManagers().isEmpty();
}

void OpenSectionController::saveDBsWindowState()
{
    QList<QVariantMap> open;
    for (DBWindowManager* manager : openManagers())
        open.append(manager->windowInfo().toMap());
    Settings& settings = Settings::instance();
    settings.setValue(SettingsKey::DBsWindowInfo,
                      WindowStateList::merged(settings.listValue(SettingsKey::DBsWindowInfo),
                                              list_.names(), open));
}

void OpenSectionController::applicationWillTerminate()
{
    // A pending edit (a tile's name) is committed by its owner when the focus goes.
    if (QWidget* focus = QApplication::focusWidget())
        focus->clearFocus();
    saveDBsWindowState();
    Settings::instance().setValue(SettingsKey::DBListViewSize, double(slider_->value()));
    if (templateChooser_)
        templateChooser_->applicationWillTerminate();
}

DBWindowManager* OpenSectionController::keyWindowManager() const
{
    for (DBWindowManager* manager : openManagers()) {
        if (manager->isKeyWindow())
            return manager;
    }
    return nullptr;
}

DBEntry* OpenSectionController::keyEntry() const
{
    for (const LibraryList::EntryPtr& entry : list_.entries()) {
        if (entry->manager && entry->manager->isKeyWindow())
            return entry.get();
    }
    return nullptr;
}

void OpenSectionController::bringForward(QWidget* window)
{
    // A minimized window would stay minimized: show() alone does not bring it back.
    if (window->isMinimized())
        window->setWindowState(window->windowState() & ~Qt::WindowMinimized);
    window->show();
    window->raise();
    window->activateWindow();
}

void OpenSectionController::switchToNextDB()
{
    const QList<DBWindow*> windows = DBWindow::allWindows();
    int key = -1;
    for (int i = 0; i < windows.size(); ++i) {
        if (windows[i]->isActiveWindow())
            key = i;
    }
    const int next = WindowStateList::nextIndex(int(windows.size()), key);
    if (next >= 0)
        bringForward(windows[next]);
}

void OpenSectionController::switchToPrevDB()
{
    const QList<DBWindow*> windows = DBWindow::allWindows();
    int key = -1;
    for (int i = 0; i < windows.size(); ++i) {
        if (windows[i]->isActiveWindow())
            key = i;
    }
    const int previous = WindowStateList::previousIndex(int(windows.size()), key);
    if (previous >= 0)
        bringForward(windows[previous]);
}

bool OpenSectionController::canSwitchBetweenDBs()
{
    return DBWindow::allWindows().size() > 1;
}

bool OpenSectionController::validate(int tag, QAction&)
{
    switch (tag) {
    case MenuNewDatabase:
        return canPerformMenuActions();
    case MenuTemplates:
        return true;
    case MenuDuplicateDatabase:
        return isCommandAvailable(LibraryCommand::Duplicate, 0) &&
               (hasSelectedDB() || hasFrontMostDB());
    case MenuExportDatabase:
    case MenuExportAsCSV:
    case MenuExportAsTemplate:
        return isCommandAvailable(LibraryCommand::Export, 0) &&
               (hasSelectedDB() || hasFrontMostDB());
    case MenuDeleteDatabase:
        return isCommandAvailable(LibraryCommand::Delete, 0) && hasSelectedDB();
    case MenuNextDatabase:
    case MenuPreviousDatabase:
        return canSwitchBetweenDBs();
    case MenuMailDatabase:
    case MenuMailDatabaseAsCSV:
    case MenuMailDatabaseAsTemplate:
        return isCommandAvailable(LibraryCommand::Mail, tag) &&
               (hasSelectedDB() || hasFrontMostDB());
    case MenuImportFromDropbox:
    case MenuBackUpToDropbox:
    case MenuRestoreFromDropbox:
        return canPerformMenuActions() && DropboxController::isLinked() && !cloud_->isRestoring();
    case MenuExportDatabaseToDropbox:
    case MenuExportCSVToDropbox:
    case MenuExportTemplateToDropbox:
        return hasSelectedDB() && DropboxController::isLinked();
    case MenuBackUpToCloudFolder:
        return true;
    default:
        return false;
    }
}

void OpenSectionController::perform(int tag)
{
    DBEntry* const menuEntry = keyEntry() ? keyEntry() : selectedEntry();
    switch (tag) {
    case MenuNewDatabase:
        bringForward(libraryWindow());
        createNewDB();
        break;
    case MenuTemplates:
        showTemplatesWindow();
        break;
    case MenuDuplicateDatabase:
        duplicateDB();
        bringForward(libraryWindow());
        break;
    case MenuExportDatabase:
        exportDB(menuEntry, 0);
        break;
    case MenuExportAsCSV:
        exportDB(menuEntry, 1);
        break;
    case MenuExportAsTemplate:
        exportDB(menuEntry, 2);
        break;
    case MenuDeleteDatabase:
        deleteDB(selectedEntry());
        bringForward(libraryWindow());
        break;
    case MenuNextDatabase:
        switchToNextDB();
        break;
    case MenuPreviousDatabase:
        switchToPrevDB();
        break;
    case MenuMailDatabase:
        emailDBType(0);
        break;
    case MenuMailDatabaseAsCSV:
        emailDBType(1);
        break;
    case MenuMailDatabaseAsTemplate:
        emailDBType(2);
        break;
    case MenuImportFromDropbox:
        importFromDropbox();
        break;
    case MenuExportDatabaseToDropbox:
        exportDBDropbox(menuEntry, 0);
        break;
    case MenuExportCSVToDropbox:
        exportDBDropbox(menuEntry, 1);
        break;
    case MenuExportTemplateToDropbox:
        exportDBDropbox(menuEntry, 2);
        break;
    case MenuBackUpToDropbox:
        backupToDBox();
        break;
    case MenuRestoreFromDropbox:
        DBoxRestore();
        break;
    case MenuBackUpToCloudFolder:
        backupToICloud();
        break;
    default:
        break;
    }
}

void OpenSectionController::databaseChangedOnDisk(const QString& bundleName)
{
    DBEntry* entry = entryNamed(bundleName);
    if (!entry)
        return;
    if (entry->manager)
        entry->manager->reloadFromDisk();
    loadPictures({list_.at(rowOf(entry))});
}

void OpenSectionController::setShowImagesInListCol(bool show)
{
    // The one command for every open window, not only the key one.
    for (DBWindowManager* m : openManagers())
        m->setShowImagesInListCol(show);
}

// --- Questions of the menu validation --------------------------------------------------------

bool OpenSectionController::hasFrontMostDB()
{
    return keyWindowManager() != nullptr;
}

bool OpenSectionController::hasSelectedDB()
{
    return navController_.views().size() == 1 && libraryWindow()->isActiveWindow() &&
           selectedEntry() != nullptr;
}

bool OpenSectionController::canPerformMenuActions()
{
    // A sheet is a window-modal dialog shown over the library window.
    for (QWidget* w : QApplication::topLevelWidgets()) {
        auto* dialog = qobject_cast<QDialog*>(w);
        if (dialog && dialog->isVisible() && dialog->windowModality() == Qt::WindowModal &&
            dialog->parentWidget() && dialog->parentWidget()->window() == libraryWindow())
            return false;
    }
    return navController_.views().size() == 1;
}

// --- Views of the main window ----------------------------------------------------------------

void OpenSectionController::setTemplateChooser(TemplateChooser* chooser)
{
    templateChooser_ = chooser;
    if (!chooser)
        return;
    for (QWidget* v : {chooser->chooserView(), chooser->previewView()}) {
        if (v) {
            v->setParent(container_);
            v->setGeometry(container_->rect());
            v->hide();
        }
    }
}

void OpenSectionController::createNewDB()
{
    if (!templateChooser_)
        return;
    navController_.pushView(templateChooser_->chooserView());
    templateChooser_->showTemplatesCreate(true);
}

void OpenSectionController::showTemplatesWindow()
{
    if (!templateChooser_)
        return;
    navController_.pushView(templateChooser_->chooserView());
    templateChooser_->showTemplatesCreate(false);
    bringForward(libraryWindow());
}

void OpenSectionController::cancelCreateNewDB()
{
    navController_.pop();
}

void OpenSectionController::showDatabasesWindow()
{
    navController_.popToRoot();
    bringForward(libraryWindow());
}

bool OpenSectionController::manageReturn()
{
    QWidget* top = navController_.topView();
    if (!templateChooser_ || !top || top == view_ || top == templateChooser_->chooserView())
        return false;
    return templateChooser_->manageReturn();
}

bool OpenSectionController::manageEscape()
{
    QWidget* top = navController_.topView();
    if (!top || top == view_ || !templateChooser_)
        return false;
    if (top == templateChooser_->chooserView()) {
        cancelCreateNewDB();
        return true;
    }
    templateChooser_->cancelPreview();
    return true;
}

// --- Creating, renaming, deleting ------------------------------------------------------------

void OpenSectionController::startRename(DBEntry* entry)
{
    const int row = rowOf(entry);
    if (row < 0)
        return;
    dbList_->selectOnly(row);
    dbList_->edit(model_->index(row));
}

bool OpenSectionController::renameDB(DBEntry* entry, const QString& value)
{
    if (!entry || rowOf(entry) < 0)
        return false;
    const QString old = entry->displayName();
    if (value == old)
        return true;
    // A typed name becomes a folder name in `Databases`: it must stay one visible entry there.
    if (refuseUnusableName(value))
        return false;
    if (!DatabaseNames::fitsFileName(value, DatabaseNames::kBundleExtension)) {
        Alert::run({tr("Warning"), DatabaseNames::tooLongNameText(value), {tr("OK")}},
                   libraryWindow());
        return false;
    }
    const QString newBundle = value + DatabaseNames::kBundleExtension;
    const QDir folder(FolderPaths::databasesPath());
    // A change of letter case alone is the entry's own name, so a name can change its case.
    if (DatabaseNames::takenIgnoringCase(folder.path(), newBundle, entry->name)) {
        Alert::run({tr("Warning"), tr("Database %1 already exists.").arg(value), {tr("OK")}},
                   libraryWindow());
        return false;
    }
    if (!QDir().rename(folder.filePath(entry->name), folder.filePath(newBundle))) {
        Alert::run({tr("Error"),
                    tr("The database “%1” could not be renamed “%2”.").arg(old, value),
                    {tr("OK")}},
                   libraryWindow());
        return false;
    }
    entry->name = newBundle;
    if (entry->manager)
        entry->manager->renameWithName(newBundle);
    model_->refresh(rowOf(entry));
    reorderTiles();
    return true;
}

void OpenSectionController::deleteDB(DBEntry* entry)
{
    if (!entry || rowOf(entry) < 0)
        return;
    AlertRequest confirm{
        tr("Delete Database"),
        tr("Are you sure you want to delete the database “%1”?").arg(entry->displayName()),
        {tr("Delete"), tr("Cancel")}};
    confirm.defaultButton = 1; // Return keeps the database
    const AlertResult answer = Alert::run(confirm, libraryWindow());
    if (answer.button != 0)
        return;
    // An open window would go on writing into a bundle that is gone: close it first.
    if (entry->manager && !entry->manager->closeDB())
        return;
    LibraryList::removeFolderEntry(FolderPaths::databasesPath(), entry->name); // failure ignored
    model_->removeEntry(rowOf(entry));
    dbList_->selectionModel()->clearSelection();
    actionButton_->setEnabled(false);
}

// --- Transfers and hand-offs -----------------------------------------------------------------

void OpenSectionController::duplicateDB()
{
    DBEntry* entry = keyEntry() ? keyEntry() : selectedEntry();
    if (entry && isCommandAvailable(LibraryCommand::Duplicate, 0))
        duplicateDB(entry);
}
void OpenSectionController::exportDB(DBEntry* entry, int type)
{
    if (entry && rowOf(entry) >= 0)
        transfers_->exportDB(entry, type);
}
void OpenSectionController::exportDBDropbox(DBEntry* entry, int type)
{
    if (entry && rowOf(entry) >= 0)
        cloud_->exportDBDropbox(entry, type);
}
void OpenSectionController::emailDBType(int kind)
{
    transfers_->emailDBType(kind);
}
void OpenSectionController::backupToDBox()
{
    cloud_->backupToDBox();
}
void OpenSectionController::backupToICloud()
{
    cloud_->backupToICloud();
}
void OpenSectionController::importFromDropbox()
{
    cloud_->importFromDropbox();
}
void OpenSectionController::DBoxRestore()
{
    cloud_->DBoxRestore();
}
bool OpenSectionController::importCardexoFile(const QString& path)
{
    return transfers_->importCardexoFile(path);
}
void OpenSectionController::importTemplate(const QString& path)
{
    transfers_->importTemplate(path);
}

// --- Dropbox export locks --------------------------------------------------------------------

void OpenSectionController::lockForExport(DBEntry* entry, const void* holder)
{
    if (entry && rowOf(entry) >= 0)
        entry->lock(holder);
}

void OpenSectionController::dropboxControllerExportDidEnd(const void* holder)
{
    list_.unlockAll(holder);
}

#include "moc_OpenSectionController.cpp"
