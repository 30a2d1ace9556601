/*
 * Carries out library commands on whole database bundles in the databases folder: creating one
 * from a template, listing and opening one made by the Use section, duplicating, setting the icon
 * and resetting to defaults. It keeps no list of its own and works through the
 * OpenSectionController it is given, using that controller's entry list, model and navigation.
 * Bundles on disk are reached through ClosedBundle, or through the open database's document when a
 * window holds the bundle. After any step that runs a modal alert or a callback, entries are
 * looked up again by row or name, since they may have gone.
 */
#include "LibraryBundles.h"
#include "NotificationNames.h"
#include "OpenSectionController.h"

#include "BundleFiles.h"
#include "DBList.h"
#include "DBListModel.h"
#include "DatabaseNames.h"
#include "FileFailure.h"
#include "LibraryEntryReader.h"
#include "NewDBController.h"
#include "RecoverDBController.h"
#include "StandardIconPicker.h"

#include "Alert.h"
#include "Clock.h"
#include "ClosedBundle.h"
#include "DBWindowManager.h"
#include "DatabaseDocument.h"
#include "FolderPaths.h"
#include "NotificationCenter.h"
#include "OutsideDatabase.h"

#include <QDir>
#include <QFileInfo>

// Parented to the library controller, so it is deleted along with it; the reference stays valid
// for this object's whole life.
LibraryBundles::LibraryBundles(OpenSectionController& library)
    : QObject(&library), library_(library)
{
}

// Joins a bundle name, extension included, to the databases folder; it does not check that the
// bundle exists.
QString LibraryBundles::bundlePathOf(const QString& bundleName)
{
    return QDir(FolderPaths::databasesPath()).filePath(bundleName);
}

// --- Creating ----------------------------------------------------------------------------------

void LibraryBundles::createNewDatabaseWithTemplate(const QString& templatePath)
{
    // The template's base name is checked for usability and then passed through uniqueBundleName
    // against the databases folder before the bundle is made.
    const QString base = QFileInfo(templatePath).completeBaseName();
    if (library_.refuseUnusableName(base))
        return;
    const QString bundleName = DatabaseNames::uniqueBundleName(FolderPaths::databasesPath(), base);
    const QString bundlePath = bundlePathOf(bundleName);
    // Cleared first so that the alert's cause comes from makeFromTemplate and not from an earlier
    // failure.
    FileFailure::clear();
    if (!BundleFiles::makeFromTemplate(templatePath, bundlePath)) {
        Alert::run({tr("An error occurred creating the database"),
                    FileFailure::withCause(tr("Error: unexpected error.")),
                    {tr("OK")}},
                   library_.libraryWindow());
        library_.navController_.popToRoot();
        return;
    }
    // A template from outside may hold what would run on every later write.
    if (OutsideDatabase::isForeign(bundlePath)) {
        // The bundle just made is removed whole before the refusal, so none of it stays in the
        // databases folder.
        QDir(bundlePath).removeRecursively();
        library_.refuseForeignDatabase(base);
        library_.navController_.popToRoot();
        return;
    }
    // The result is not looked at: the bundle is there either way.
    ClosedBundle bundle;
    bundle.openFreshCopy(bundlePath);
    DBEntry entry = LibraryEntryReader::read(bundle, bundlePath, bundleName);
    entry.created = Clock::now();
    entry.edited = -1;
    // The new entry is selected and put into name editing, so the user can change the name taken
    // from the template.
    DBEntry* added = library_.addAndSelect(std::move(entry));
    library_.navController_.popToRoot();
    library_.startRename(added);
}

// Ignored when the name is empty or an entry with that bundle name is already listed, so a
// repeated notification adds no second entry.
void LibraryBundles::newDbCreatedFromUseSection(const QString& name)
{
    const QString bundleName = name + DatabaseNames::kBundleExtension;
    if (name.isEmpty() || library_.entryNamed(bundleName))
        return;
    ClosedBundle bundle;
    bundle.open(bundlePathOf(bundleName));
    library_.openDB(library_.addAndSelect(
        LibraryEntryReader::read(bundle, bundlePathOf(bundleName), bundleName)));
}

// --- Duplicating -------------------------------------------------------------------------------

void LibraryBundles::duplicateDB(DBEntry* entry)
{
    // A row below 0 means the entry is no longer in the library's list.
    if (!entry || library_.rowOf(entry) < 0)
        return;
    // For an entry shown as "Cards", the copy is "Cards Copy" followed by the bundle extension.
    const QString copyBase = tr("%1 Copy").arg(entry->displayName());
    if (library_.refuseUnusableName(copyBase))
        return;
    const QString copyName = copyBase + DatabaseNames::kBundleExtension;
    // The copy's name is not made unique: a second duplicate fails.
    if (!BundleFiles::copyBundle(bundlePathOf(entry->name), bundlePathOf(copyName))) {
        Alert::run({tr("Error"), tr("DB cannot be duplicated."), {tr("OK")}},
                   library_.libraryWindow());
        return;
    }
    // Only the dates are taken from the source entry.
    DBEntry copy;
    copy.name = copyName;
    copy.created = entry->created;
    copy.edited = entry->edited;
    // The copy's colour, picture and icon are read from it; its look's mode is the source's.
    const int mode = entry->backgroundMode;
    DBEntry* added = library_.addAndSelect(std::move(copy));
    added->backgroundMode = mode;
    // The row is refreshed so the mode set after adding shows in the list.
    library_.model_->refresh(library_.rowOf(added));
}

// --- The icon ----------------------------------------------------------------------------------

void LibraryBundles::changeIcon(DBEntry* entry)
{
    const int row = library_.rowOf(entry);
    if (row < 0)
        return;
    // The picker's callback holds a weak_ptr to the listed entry. If the entry is removed while
    // the picker is up, standardIconPickerDidEnd gets null and stores nothing.
    const std::weak_ptr<DBEntry> weak = library_.list_.at(row);
    auto* picker = new StandardIconPicker(library_.libraryWindow());
    picker->setUserInfo(entry->name);
    // The picker is deleted later, after its callback has returned.
    picker->setDelegate([this, weak](StandardIconPicker* p, int code) {
        standardIconPickerDidEnd(p, code, weak.lock().get());
        p->deleteLater();
    });
    picker->displayAttachedTo(library_.libraryWindow());
}

// OK with no icon selected, and any unknown code, end without a change. None stores a null image,
// which clears the icon. Other takes the picker's custom icon.
void LibraryBundles::standardIconPickerDidEnd(StandardIconPicker* picker, int code, DBEntry* entry)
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
    // Checked only after the code is known, so a cancelled picker never looks up the entry.
    if (!entry || library_.rowOf(entry) < 0)
        return;
    // A file that is no picture must not take the icon away.
    const bool unreadable = code == StandardIconPicker::ResultOther && icon.isNull();
    // An open database's window holds its store: the change goes through its document.
    DatabaseDocument* document = entry->isOpen() ? entry->manager->document() : nullptr;
    ClosedBundle bundle;
    // For a closed database the bundle is first opened lazily, and only an open that succeeds goes
    // on to setIcon; a failed open counts as a failure like a failed write.
    const bool stored = !unreadable && (document ? document->setIcon(icon)
                                                 : bundle.openLazily(bundlePathOf(entry->name)) &&
                                                       bundle.setIcon(icon));
    if (!stored) {
        Alert::run({tr("Error"), tr("Icon cannot be set."), {tr("OK")}}, library_.libraryWindow());
        return;
    }
    ++entry->picturesRequest; // a read under way holds the old icon
    entry->icon = LibraryEntryReader::tileSizedIcon(icon);
    library_.model_->refresh(library_.rowOf(entry));
    // The edit date is written through the same path as the icon. Its failure is only logged,
    // because the icon is already stored.
    if (document ? !document->setEditDate(Clock::currentDateTime())
                 : !bundle.setEditDate(Clock::currentDateTime()))
        qWarning("The edit date of %s could not be written", qPrintable(entry->name));
}

// --- Reset to defaults -------------------------------------------------------------------------

void LibraryBundles::recoverDB(DBEntry* entry)
{
    // A null entry, or one no longer listed, ends the command without asking anything.
    if (!entry || library_.rowOf(entry) < 0)
        return;
    const QString bundleName = entry->name;
    if (entry->isOpen()) {
        const AlertResult answer = Alert::run(
            {tr("Reset to defaults cannot be done if the database is open"),
             tr("Click Continue to close the database and begin the reset to defaults process."),
             {tr("Continue"), tr("Cancel")}},
            library_.libraryWindow());
        // Button 0 is Continue; any other answer leaves the database open and does nothing.
        if (answer.button != 0)
            return;
        // While the alert was up the window may have closed (a failed load closes it from a
        // queued call), and the entry may have gone.
        entry = library_.entryNamed(bundleName);
        // The reset goes on only when the entry is still there and its window, if any, agrees to
        // close.
        if (!entry || (entry->manager && !entry->manager->closeDB()))
            return;
    }
    // The sheet reports back with the bundle name and whether the reset worked.
    auto* sheet = new RecoverDBController;
    sheet->displayWithDBName(bundleName, library_.libraryWindow(),
                             [this](const QString& name, bool ok) { recoverDBDone(name, ok); });
}

// Only a successful reset writes a new edit date and rereads the pictures.
void LibraryBundles::recoverDBDone(const QString& bundleName, bool succeeded)
{
    if (!succeeded) {
        // Nothing was reset: the edit time stays what it was.
        Alert::run({tr("Error"),
                    tr("The database “%1” could not be reset to its defaults.")
                        .arg(DBEntry::nameWithoutExtension(bundleName)),
                    {tr("OK")}},
                   library_.libraryWindow());
        return;
    }
    {
        // Scoped so the ClosedBundle's life ends before the pictures are reread.
        ClosedBundle bundle;
        if (!bundle.openLazily(bundlePathOf(bundleName)) ||
            !bundle.setEditDate(Clock::currentDateTime()))
            qWarning("The edit date of %s could not be written", qPrintable(bundleName));
    }
    // Read off the main thread once the file is written: the look may be the standard one again.
    if (DBEntry* entry = library_.entryNamed(bundleName))
        library_.rereadPictures(entry);
}

#include "moc_LibraryBundles.cpp"
