// The whole-database commands of the library controller that change the set of bundles or a
// bundle's name, icon or settings: create from a template, take in a database made from a
// group, duplicate, change the icon, reset to defaults.
#include "NotificationNames.h"
#include "OpenSectionController.h"

#include "BundleFiles.h"
#include "DBList.h"
#include "DBListModel.h"
#include "DatabaseNames.h"
#include "LibraryEntryReader.h"
#include "NewDBController.h"
#include "RecoverDBController.h"
#include "StandardIconPicker.h"

#include "Alert.h"
#include "Clock.h"
#include "DBManager.h"
#include "DBWindowManager.h"
#include "FolderPaths.h"
#include "NotificationCenter.h"

#include <QDir>
#include <QFileInfo>

namespace {

QString bundlePathOf(const QString& bundleName)
{
    return QDir(FolderPaths::databasesPath()).filePath(bundleName);
}

} // namespace

void OpenSectionController::setUpTemplateLibrary()
{
    newDBController_ = new NewDBController(&navController_, this);
    setTemplateChooser(newDBController_);
    connect(newDBController_, &NewDBController::createNewDatabaseWithTemplate, this,
            &OpenSectionController::createNewDatabaseWithTemplate);
    // The Use section made a database from a group: show it and open it.
    observerTokens_.append(NotificationCenter::defaultCenter().addObserver(
        NotificationName::NewDatabaseCreated, nullptr, this, [this](const Notification& n) {
            newDbCreatedFromUseSection(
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
    DBManager store;
    LibraryEntryReader::Pictures pictures =
        LibraryEntryReader::readPictures(store, bundlePathOf(entry->name), entry->name);
    // A read still under way for this entry would bring older pictures: this one wins.
    pictures.request = ++entry->picturesRequest;
    picturesRead(pictures);
}

// --- Creating ----------------------------------------------------------------------------------

void OpenSectionController::createNewDatabaseWithTemplate(const QString& templatePath)
{
    const QString base = QFileInfo(templatePath).completeBaseName();
    if (refuseUnusableName(base))
        return;
    const QString bundleName = DatabaseNames::uniqueBundleName(FolderPaths::databasesPath(), base);
    const QString bundlePath = bundlePathOf(bundleName);
    if (!BundleFiles::makeFromTemplate(templatePath, bundlePath)) {
        Alert::run({tr("An error occurred creating the database"),
                    tr("Error: unexpected error."),
                    {tr("OK")}},
                   libraryWindow());
        navController_.popToRoot();
        return;
    }
    // The results of these steps are not looked at: the bundle is there either way.
    DBManager store;
    store.openDBLazy(bundlePath);
    store.setUserVersion(1); // a fresh copy needs no picture upgrade
    store.openDB(bundlePath);
    DBEntry entry = LibraryEntryReader::read(store, bundlePath, bundleName);
    store.createGeneralInfoTable();
    entry.created = Clock::now();
    entry.edited = -1;
    DBEntry* added = addAndSelect(std::move(entry));
    navController_.popToRoot();
    startRename(added);
}

void OpenSectionController::newDbCreatedFromUseSection(const QString& name)
{
    const QString bundleName = name + DatabaseNames::kBundleExtension;
    if (name.isEmpty() || entryNamed(bundleName))
        return;
    DBManager store;
    store.openDB(bundlePathOf(bundleName));
    openDB(addAndSelect(LibraryEntryReader::read(store, bundlePathOf(bundleName), bundleName)));
}

// --- Duplicating -------------------------------------------------------------------------------

void OpenSectionController::duplicateDB(DBEntry* entry)
{
    if (!entry || rowOf(entry) < 0)
        return;
    const QString copyBase = tr("%1 Copy").arg(entry->displayName());
    if (refuseUnusableName(copyBase))
        return;
    const QString copyName = copyBase + DatabaseNames::kBundleExtension;
    // The copy's name is not made unique: a second duplicate fails.
    if (!BundleFiles::copyBundle(bundlePathOf(entry->name), bundlePathOf(copyName))) {
        Alert::run({tr("Error"), tr("DB cannot be duplicated."), {tr("OK")}}, libraryWindow());
        return;
    }
    DBEntry copy;
    copy.name = copyName;
    copy.created = entry->created;
    copy.edited = entry->edited;
    // The copy's colour, picture and icon are read from it; its look's mode is the source's.
    const int mode = entry->backgroundMode;
    DBEntry* added = addAndSelect(std::move(copy));
    added->backgroundMode = mode;
    model_->refresh(rowOf(added));
}

// --- The icon ----------------------------------------------------------------------------------

void OpenSectionController::changeIcon(DBEntry* entry)
{
    const int row = rowOf(entry);
    if (row < 0)
        return;
    const std::weak_ptr<DBEntry> weak = list_.at(row);
    auto* picker = new StandardIconPicker(libraryWindow());
    picker->setUserInfo(entry->name);
    picker->setDelegate([this, weak](StandardIconPicker* p, int code) {
        standardIconPickerDidEnd(p, code, weak.lock().get());
        p->deleteLater();
    });
    picker->displayAttachedTo(libraryWindow());
}

void OpenSectionController::standardIconPickerDidEnd(StandardIconPicker* picker, int code,
                                                     DBEntry* entry)
{
    QImage icon;
    switch (code) {
    case StandardIconPicker::ResultOK:
        icon = picker->selectedIcon();
        if (icon.isNull())
            return;
        break;
    case StandardIconPicker::ResultNone:
        break;
    case StandardIconPicker::ResultOther:
        icon = picker->customIcon();
        break;
    default:
        return;
    }
    if (!entry || rowOf(entry) < 0)
        return;
    // A file that is no picture must not take the icon away.
    const bool unreadable = code == StandardIconPicker::ResultOther && icon.isNull();
    DBManager store;
    if (unreadable || !store.openDBLazy(bundlePathOf(entry->name)) || !store.setIcon(icon)) {
        Alert::run({tr("Error"), tr("Icon cannot be set."), {tr("OK")}}, libraryWindow());
        return;
    }
    ++entry->picturesRequest; // a read under way holds the old icon
    entry->icon = LibraryEntryReader::tileSizedIcon(icon);
    model_->refresh(rowOf(entry));
    store.setEditDate(Clock::currentDateTime());
}

// --- Reset to defaults -------------------------------------------------------------------------

void OpenSectionController::recoverDB(DBEntry* entry)
{
    if (!entry || rowOf(entry) < 0)
        return;
    if (entry->isOpen()) {
        const AlertResult answer = Alert::run(
            {tr("Reset to defaults cannot be done if the database is open"),
             tr("Click Continue to close the database and begin the reset to defaults process."),
             {tr("Continue"), tr("Cancel")}},
            libraryWindow());
        if (answer.button != 0 || !entry->manager->closeDB())
            return;
    }
    auto* sheet = new RecoverDBController;
    sheet->displayWithDBName(entry->name, libraryWindow(),
                             [this](const QString& name, bool ok) { recoverDBDone(name, ok); });
}

void OpenSectionController::recoverDBDone(const QString& bundleName, bool succeeded)
{
    if (!succeeded) {
        // Nothing was reset: the edit time stays what it was.
        Alert::run({tr("Error"),
                    tr("The database “%1” could not be reset to its defaults.")
                        .arg(DBEntry::nameWithoutExtension(bundleName)),
                    {tr("OK")}},
                   libraryWindow());
        return;
    }
    if (DBEntry* entry = entryNamed(bundleName))
        readPicturesNow(entry); // the look may be the standard one again
    DBManager store;
    store.openDBLazy(bundlePathOf(bundleName));
    store.setEditDate(Clock::currentDateTime());
}
