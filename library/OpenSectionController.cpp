#include "OpenSectionController.h"
#include "NotificationNames.h"
#include "SettingsKeys.h"

#include "DBList.h"
#include "DBListItemDelegate.h"
#include "DBListModel.h"
#include "DatabaseNames.h"
#include "LibraryBundles.h"
#include "LibraryCloud.h"
#include "LibraryEntryReader.h"
#include "LibraryTransfers.h"
#include "LibraryWindows.h"
#include "NewDBController.h"
#include "OpenSectionMenuCommands.h"
#include "OpenSectionView.h"
#include "TemplateChooser.h"
#include "TileGeometry.h"
#include "TypeAheadSearch.h"
#include "WindowStateList.h"

#include "Alert.h"
#include "ApplicationServices.h"
#include "DBManager.h"
#include "DBWindow.h"
#include "DBWindowManager.h"
#include "DropboxController.h"
#include "FolderPaths.h"
#include "MainThread.h"
#include "MenuCommandTag.h"
#include "NotificationCenter.h"
#include "Settings.h"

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

#include <algorithm>

OpenSectionController::OpenSectionController(QWidget* container,
                                             NavigationControllerDelegate* stackDelegate,
                                             ApplicationServices* app, SectionFactories sections,
                                             QObject* parent)
    : QObject(parent), app_(app), sections_(std::move(sections)), container_(container)
{
    model_ = new DBListModel(list_, this);
    ui_ = new OpenSectionView(container, navController_, this);
    dbList_ = ui_->dbList();
    windows_ = new LibraryWindows(*this);
    bundles_ = new LibraryBundles(*this);
    commands_ = std::make_unique<OpenSectionMenuCommands>(*this);
    connectView();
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
    ui_->actionButton()->setEnabled(false);
    navController_.setRoot(ui_->view());
    navController_.setDelegate(stackDelegate);
    ui_->view()->setGeometry(container->rect());
    ui_->view()->show();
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

// --- Set-up ---------------------------------------------------------------------------------

void OpenSectionController::connectView()
{
    connect(ui_, &OpenSectionView::newDatabaseClicked, this, [this] { createNewDB(); });
    connect(ui_, &OpenSectionView::templatesClicked, this, [this] { showTemplatesWindow(); });
    connect(ui_, &OpenSectionView::sortClicked, this,
            [this](int segment) { sortOrderChanged(segment); });
    const auto entryAt = [this](int row) {
        return row >= 0 && row < list_.count() ? list_.at(row).get() : nullptr;
    };
    grid_ = new TileGrid(dbList_, model_, ui_->tileDelegate(), ui_->slider(),
                         {.tileSize = &TileGeometry::databaseItemSize,
                          .names = [this] { return list_.names(); },
                          .rename =
                              [this](const QModelIndex& index, const QString& value) {
                                  return renameDB(DBListModel::entryOf(index), value);
                              },
                          .open =
                              [this, entryAt](int row) {
                                  if (DBEntry* entry = entryAt(row))
                                      commands_->runCommand(LibraryCommand::Open, 0, entry);
                              },
                          .menu = [this, entryAt](int row) -> QMenu* {
                              DBEntry* entry = entryAt(row);
                              return entry ? commands_->tileMenu(entry) : nullptr;
                          },
                          .returnPressed =
                              [this] {
                                  if (DBEntry* entry = selectedEntry())
                                      commands_->runCommand(LibraryCommand::Open, 0, entry);
                              },
                          .deletePressed =
                              [this] {
                                  if (DBEntry* entry = selectedEntry())
                                      deleteDB(entry);
                              }},
                         this);

    connect(dbList_->selectionModel(), &QItemSelectionModel::selectionChanged, this,
            [this] { dbDBListSelectionChanged(); });
}

int OpenSectionController::sortSegment() const
{
    return ui_->sortSegment();
}

void OpenSectionController::setSortSegment(int segment)
{
    ui_->setSortSegment(segment);
}

QWidget* OpenSectionController::libraryWindow() const
{
    return ui_->libraryWindow();
}

bool OpenSectionController::placeInBottomBar(QWidget* control)
{
    return ui_->placeInBottomBar(control);
}

QWidget* OpenSectionController::view() const
{
    return ui_->view();
}

QSlider* OpenSectionController::slider() const
{
    return ui_->slider();
}

QToolButton* OpenSectionController::actionButton() const
{
    return ui_->actionButton();
}

QToolButton* OpenSectionController::newDBButton() const
{
    return ui_->newDBButton();
}

QToolButton* OpenSectionController::templatesButton() const
{
    return ui_->templatesButton();
}

QButtonGroup* OpenSectionController::sortOrder() const
{
    return ui_->sortOrder();
}

CommandTarget* OpenSectionController::commandTarget()
{
    return commands_.get();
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

void OpenSectionController::setUpTemplateLibrary()
{
    newDBController_ = new NewDBController(&navController_, this);
    setTemplateChooser(newDBController_);
    connect(newDBController_, &NewDBController::createNewDatabaseWithTemplate, bundles_,
            &LibraryBundles::createNewDatabaseWithTemplate);
    // The Use section made a database from a group: show it and open it.
    observerTokens_.append(NotificationCenter::defaultCenter().addObserver(
        NotificationName::NewDatabaseCreated, nullptr, this, [this](const Notification& n) {
            bundles_->newDbCreatedFromUseSection(
                n.userInfo.value(NotificationKey::NewDatabaseName).toString());
        }));
}

bool OpenSectionController::refuseUnusableName(const QString& name) const
{
    if (DatabaseNames::isUsable(name))
        return false;
    Alert::run({tr("Warning"), DatabaseNames::unusableNameText(name), {tr("OK")}}, libraryWindow());
    return true;
}

DBEntry* OpenSectionController::addAndSelect(DBEntry entry)
{
    const auto added = std::make_shared<DBEntry>(std::move(entry));
    model_->appendEntry(added);
    readPicturesNow(added.get());
    reorderTiles();
    dbList_->selectOnly(rowOf(added.get()));
    return added.get();
}

void OpenSectionController::readPicturesNow(DBEntry* entry)
{
    ClosedBundle bundle;
    LibraryEntryReader::Pictures pictures = LibraryEntryReader::readPictures(
        bundle, LibraryBundles::bundlePathOf(entry->name), entry->name);
    // A read still under way for this entry would bring older pictures: this one wins.
    pictures.request = ++entry->picturesRequest;
    picturesRead(pictures);
}

// --- The library list -----------------------------------------------------------------------

void OpenSectionController::loadDbArray()
{
    auto bundle = std::make_unique<ClosedBundle>(); // one short-lived store object for the pass
    model_->reset([&] {
        list_.rebuild(
            [&](const QString& path, const QString& name) {
                return LibraryEntryReader::readListed(*bundle, path, name);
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
    // Pictures are the slow part of a large library: the tiles show first, the pictures follow,
    // those of the tiles in sight first.
    QList<LibraryList::EntryPtr> ordered = entries;
    const QRect sight = dbList_->viewport()->rect();
    std::stable_partition(ordered.begin(), ordered.end(), [&](const LibraryList::EntryPtr& e) {
        return dbList_->visualRect(model_->index(rowOf(e.get()))).intersects(sight);
    });
    QStringList names;
    QList<int> requests;
    for (const LibraryList::EntryPtr& e : ordered) {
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
        ui_->actionButton()->setEnabled(false);
        return;
    }
    ui_->actionButton()->setEnabled(true);
    TileMenus::fillActionMenu(
        ui_->actionMenu(),
        [this](LibraryCommand command, int tag) {
            commands_->runCommand(command, tag, selectedEntry());
        },
        [this](LibraryCommand command, int tag) {
            return commands_->isCommandAvailable(command, tag);
        });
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

void OpenSectionController::openDB(DBEntry* entry)
{
    windows_->openDB(entry);
}

void OpenSectionController::openDBNameFromSavedState(const QString& nameWithoutExtension)
{
    windows_->openDBNameFromSavedState(nameWithoutExtension);
}

void OpenSectionController::closeDB(DBWindowManager* manager)
{
    windows_->closeDB(manager);
}

bool OpenSectionController::closeAllDBs()
{
    return windows_->closeAllDBs();
}

bool OpenSectionController::hasDBsOpened()
{
    return windows_->hasDBsOpened();
}

DBEntry* OpenSectionController::keyEntry() const
{
    return windows_->keyEntry();
}

void OpenSectionController::setShowImagesInListCol(bool show)
{
    windows_->setShowImagesInListCol(show);
}

void OpenSectionController::applicationWillTerminate()
{
    // A pending edit (a tile's name) is committed by its owner when the focus goes.
    if (QWidget* focus = QApplication::focusWidget())
        focus->clearFocus();
    windows_->saveDBsWindowState();
    Settings::instance().setValue(SettingsKey::DBListViewSize, double(ui_->slider()->value()));
    if (templateChooser_)
        templateChooser_->applicationWillTerminate();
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

// --- Questions of the menu validation --------------------------------------------------------

bool OpenSectionController::hasFrontMostDB()
{
    return windows_->keyWindowManager() != nullptr;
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
    LibraryWindows::bringForward(libraryWindow());
}

void OpenSectionController::cancelCreateNewDB()
{
    navController_.pop();
}

void OpenSectionController::showDatabasesWindow()
{
    navController_.popToRoot();
    LibraryWindows::bringForward(libraryWindow());
}

bool OpenSectionController::manageReturn()
{
    QWidget* top = navController_.topView();
    if (!templateChooser_ || !top || top == ui_->view() || top == templateChooser_->chooserView())
        return false;
    return templateChooser_->manageReturn();
}

bool OpenSectionController::manageEscape()
{
    QWidget* top = navController_.topView();
    if (!top || top == ui_->view() || !templateChooser_)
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
    ui_->actionButton()->setEnabled(false);
}

// --- Transfers and hand-offs -----------------------------------------------------------------

void OpenSectionController::duplicateDB()
{
    DBEntry* entry = keyEntry() ? keyEntry() : selectedEntry();
    if (entry && commands_->isCommandAvailable(LibraryCommand::Duplicate, 0))
        bundles_->duplicateDB(entry);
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
