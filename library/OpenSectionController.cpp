#include "OpenSectionController.h"
#include "SettingsKeys.h"

#include "DBList.h"
#include "DBListModel.h"
#include "DatabaseNames.h"
#include "LibraryBundles.h"
#include "NewDBController.h"
#include "OpenSectionMenuCommands.h"
#include "TemplateChooser.h"
#include "TileCache.h"
#include "TileGeometry.h"

#include "Alert.h"
#include "Background.h"
#include "CopySide.h"
#include "DBManager.h"
#include "DBWindowManager.h"
#include "FolderPaths.h"
#include "Settings.h"
#include "SyncBaseFiles.h"

#include <QApplication>
#include <QDialog>
#include <QDir>
#include <QEvent>
#include <QFileInfo>
#include <QSlider>
#include <QTimer>
#include <QToolButton>

#include <algorithm>

OpenSectionController::OpenSectionController(QWidget* container,
                                             NavigationControllerDelegate* stackDelegate,
                                             ApplicationServices* app, SectionFactories sections,
                                             QObject* parent)
    : QObject(parent), app_(app), sections_(std::move(sections)),
      state_(new OpenSectionState(this)), list_(state_->list()), model_(state_->model())
{
    ui_ = new OpenSectionView(container, navController_, this);
    dbList_ = ui_->dbList();
    windows_ = new LibraryWindows(*this);
    bundles_ = new LibraryBundles(*this);
    commands_ = std::make_unique<OpenSectionMenuCommands>(*this);
    connectView();
    setUpTemplateLibrary();
    transfers_ = new LibraryTransfers(*this);
    cloud_ = new LibraryCloud(*this);
    connect(newDBController_, &NewDBController::dropboxExportTemplate, cloud_,
            &LibraryCloud::exportTemplateFile);
    connect(state_, &OpenSectionState::lookChanged, this,
            [this](const LibraryList::EntryPtr& entry) { loadPictures({entry}); });

    grid_->setStoredSize(Settings::instance().doubleValue(SettingsKey::DBListViewSize));
    ui_->setSortSegment(state_->sortSegment());

    loadDbArray();

    grid_->sliderChanged();
    ui_->actionButton()->setEnabled(false);
    navController_.setRoot(ui_->view());
    navController_.setDelegate(stackDelegate);
    ui_->view()->setGeometry(container->rect());
    ui_->view()->show();
    ui_->view()->setFocusProxy(dbList_);
    dbList_->setFocus();
}

OpenSectionController::~OpenSectionController()
{
    *alive_ = false;
    *picturesCancelled_ = true;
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
    connect(ui_, &OpenSectionView::sortClicked, state_, &OpenSectionState::sortOrderChanged);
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

CommandTarget* OpenSectionController::commandTarget()
{
    return commands_.get();
}

void OpenSectionController::setUpTemplateLibrary()
{
    newDBController_ = new NewDBController(&navController_, this);
    ui_->setTemplateChooser(newDBController_);
    connect(newDBController_, &NewDBController::createNewDatabaseWithTemplate, bundles_,
            &LibraryBundles::createNewDatabaseWithTemplate);
    // The Use section made a database from a group: show it and open it.
    connect(state_, &OpenSectionState::databaseMadeFromGroup, bundles_,
            &LibraryBundles::newDbCreatedFromUseSection);
}

bool OpenSectionController::refuseUnusableName(const QString& name) const
{
    if (DatabaseNames::isUsable(name))
        return false;
    Alert::run({tr("Warning"), DatabaseNames::unusableNameText(name), {tr("OK")}}, libraryWindow());
    return true;
}

void OpenSectionController::refuseForeignDatabase(const QString& name) const
{
    Alert::run({tr("Error"),
                tr("“%1” was not taken in: its file holds triggers, views or other parts that "
                   "Cardexo does not make, which could change your records.")
                    .arg(name),
                {tr("OK")}},
               libraryWindow());
}

DBEntry* OpenSectionController::addAndSelect(DBEntry entry)
{
    const auto added = std::make_shared<DBEntry>(std::move(entry));
    model_->appendEntry(added);
    rereadPictures(added.get());
    reorderTiles();
    dbList_->selectOnly(rowOf(added.get()));
    return added.get();
}

void OpenSectionController::rereadPictures(DBEntry* entry)
{
    // A read still under way for this entry would bring older pictures: this one wins, and a
    // later change of the entry (a reset, an icon) asks again, so that this one is dropped.
    const int request = ++entry->picturesRequest;
    const std::shared_ptr<std::atomic<bool>> cancelled = picturesCancelled_;
    LibraryEntryReader::readPicturesInBackground(
        {entry->name}, {request}, FolderPaths::databasesPath(), cancelled, this,
        [this, cancelled](const LibraryEntryReader::Pictures& pictures) {
            if (!*cancelled)
                picturesRead(pictures);
        });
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
    // A copy that may be a database's last one, but did not prove whole, was kept aside.
    if (const QStringList kept = list_.takeKeptAside(); !kept.isEmpty())
        QTimer::singleShot(0, this, [this, kept] {
            Alert::run({tr("Warning"),
                        tr("A copy of a database that a run left unfinished could not be proven "
                           "whole. It is kept in “%1”, among this computer's backups.")
                            .arg(QDir::toNativeSeparators(kept.join(QStringLiteral("”, “")))),
                        {tr("OK")}},
                       libraryWindow());
        });
    // Once a run, the kept tiles of databases gone since go, and the folder keeps its bound.
    if (!tileCachePruned_) {
        tileCachePruned_ = true;
        QStringList paths;
        for (const LibraryList::EntryPtr& entry : list_.entries())
            paths.append(QDir(FolderPaths::databasesPath()).filePath(entry->name));
        Background::run(
            this, [paths] { TileCache::prune(paths); }, [] {});
    }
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

void OpenSectionController::reloadDbArray()
{
    loadDbArray();
    if (TemplateChooser* chooser = ui_->templateChooser())
        chooser->reloadCustomTemplates();
    dbDBListSelectionChanged();
}

DBEntry* OpenSectionController::selectedEntry() const
{
    const int row = dbList_->firstSelectedRow();
    return row >= 0 && row < list_.count() ? list_.at(row).get() : nullptr;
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

void OpenSectionController::programEnding()
{
    // A pending edit (a tile's name) is committed by its owner when the focus goes.
    if (QWidget* focus = QApplication::focusWidget())
        focus->clearFocus();
    windows_->saveDBsWindowState();
    Settings::instance().setValue(SettingsKey::DBListViewSize, double(ui_->slider()->value()));
    if (TemplateChooser* chooser = ui_->templateChooser())
        chooser->programEnding();
}

// --- Questions of the menu validation --------------------------------------------------------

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

void OpenSectionController::showTemplatesWindow()
{
    if (ui_->showTemplateChooser(false))
        LibraryWindows::bringForward(libraryWindow());
}

void OpenSectionController::showDatabasesWindow()
{
    navController_.popToRoot();
    LibraryWindows::bringForward(libraryWindow());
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
    // On the disk before it is told: a power cut must not undo a rename the person saw.
    if (!LocalSteps::rename(folder.filePath(entry->name), folder.filePath(newBundle))) {
        Alert::run({tr("Error"),
                    tr("The database “%1” could not be renamed “%2”.").arg(old, value),
                    {tr("OK")}},
                   libraryWindow());
        return false;
    }
    // What the database held when it last met each other side goes with it: without it the
    // next sync could not tell a deletion from a new record.
    if (!SyncBaseFiles::renameDatabase(entry->name, newBundle))
        qWarning("%s: what it held at its last syncs stays under its old name", qPrintable(old));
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
    const QString bundleName = entry->name;
    const QString name = entry->displayName();
    AlertRequest confirm{tr("Delete Database"),
                         tr("Are you sure you want to delete the database “%1”?").arg(name),
                         {tr("Delete"), tr("Cancel")}};
    confirm.defaultButton = 1; // Return keeps the database
    const AlertResult answer = Alert::run(confirm, libraryWindow());
    if (answer.button != 0)
        return;
    // The entry may have gone, or its window closed, while the alert was up.
    entry = entryNamed(bundleName);
    if (!entry)
        return;
    // An open window would go on writing into a bundle that is gone: close it first.
    if (entry->manager && !entry->manager->closeDB())
        return;
    // Set aside first, in one step: a removal that fails half-way then leaves no half a
    // database in the list, only a folder the library clears when it next reads the list.
    const QDir folder(FolderPaths::databasesPath());
    const QString setAside = DatabaseNames::uniqueTemplateName(
        bundleName + QStringLiteral(".deleted"),
        [&folder](const QString& candidate) { return folder.exists(candidate); });
    const bool present = QFileInfo(folder.filePath(bundleName)).exists();
    if (present && !QDir().rename(folder.filePath(bundleName), folder.filePath(setAside))) {
        Alert::run(
            {tr("Error"), tr("The database “%1” could not be deleted.").arg(name), {tr("OK")}},
            libraryWindow());
        return;
    }
    // This computer's private record of its syncs: no later database of the name may meet it.
    if (!SyncBaseFiles::removeDatabase(bundleName))
        qWarning("%s: what it held at its last syncs could not be removed", qPrintable(name));
    model_->removeEntry(rowOf(entry));
    dbList_->selectionModel()->clearSelection();
    ui_->actionButton()->setEnabled(false);
    if (present && !LibraryList::removeFolderEntry(folder.path(), setAside)) {
        const QStringList left =
            QDir(folder.filePath(setAside))
                .entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
        Alert::run({tr("Warning"),
                    tr("The database “%1” was deleted, but some of its files could not be "
                       "removed: %2. They are in “%3”.")
                        .arg(name, left.join(QStringLiteral(", ")), folder.filePath(setAside)),
                    {tr("OK")}},
                   libraryWindow());
    }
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

// --- Dropbox export locks --------------------------------------------------------------------

void OpenSectionController::lockForExport(DBEntry* entry, const void* holder)
{
    if (entry && rowOf(entry) >= 0)
        entry->lock(holder);
}

#include "moc_OpenSectionController.cpp"
