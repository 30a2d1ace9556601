/*
 * Carries out the whole-database commands of the menu bar and of a tile's menu, always by calling
 * back into the OpenSectionController that owns this object through a unique pointer. validate
 * enables a menu item by its tag, combining isCommandAvailable with whether a tile is selected or
 * a database window is in front. perform runs the tag on the key window's entry when there is one,
 * else on the first selected tile. tileMenu builds a tile's menu whose actions reach runCommand,
 * which checks again that the entry is still listed before acting.
 */
#include "OpenSectionMenuCommands.h"

#include "LibraryBundles.h"
#include "LibraryCloud.h"
#include "LibraryWindows.h"
#include "OpenSectionController.h"

#include "ApplicationServices.h"
#include "DBList.h"
#include "DropboxController.h"
#include "MenuCommandTag.h"

#include <QAction>
#include <QApplication>
#include <QLineEdit>
#include <QMenu>
#include <QTextEdit>

OpenSectionMenuCommands::OpenSectionMenuCommands(OpenSectionController& library) : library_(library)
{
}

// The QAction is not used. Any tag not listed returns false, so unknown items stay disabled.
bool OpenSectionMenuCommands::validate(int tag, QAction&)
{
    switch (tag) {
    case MenuNewDatabase:
        return library_.canPerformMenuActions();
    case MenuTemplates:
        return true;
    // isCommandAvailable ignores its tag and returns true for every listed command. That makes
    // these items depend on a selected tile or a front database window.
    case MenuDuplicateDatabase:
        return isCommandAvailable(LibraryCommand::Duplicate, 0) &&
               (library_.hasSelectedDB() || library_.hasFrontMostDB());
    case MenuExportDatabase:
    case MenuExportAsCSV:
    case MenuExportAsTemplate:
        return isCommandAvailable(LibraryCommand::Export, 0) &&
               (library_.hasSelectedDB() || library_.hasFrontMostDB());
    case MenuDeleteDatabase:
        // Delete needs a selected tile; a front window is not enough, because perform deletes
        // selectedEntry, not menuEntry.
        return isCommandAvailable(LibraryCommand::Delete, 0) && library_.hasSelectedDB();
    case MenuNextDatabase:
    case MenuPreviousDatabase:
        return library_.windows().canSwitchBetweenDBs();
    case MenuMailDatabase:
    case MenuMailDatabaseAsCSV:
    case MenuMailDatabaseAsTemplate:
        return isCommandAvailable(LibraryCommand::Mail, tag) &&
               (library_.hasSelectedDB() || library_.hasFrontMostDB());
    case MenuImportFromDropbox:
    case MenuBackUpToDropbox:
    case MenuRestoreFromDropbox:
        // Import, backup and restore need a linked account. They also need no restore under way,
        // so a second one cannot start while the first runs.
        return library_.canPerformMenuActions() && DropboxController::isLinked() &&
               !library_.cloud()->isRestoring();
    case MenuExportDatabaseToDropbox:
    case MenuExportCSVToDropbox:
    case MenuExportTemplateToDropbox:
        return library_.hasSelectedDB() && DropboxController::isLinked();
    case MenuBackUpToCloudFolder:
        return true;
    default:
        return false;
    }
}

void OpenSectionMenuCommands::perform(int tag)
{
    // Chosen once, key window first. With database A's window in front and tile B selected, Export
    // Database exports A, while Delete Database still acts on B.
    DBEntry* const menuEntry = library_.keyEntry() ? library_.keyEntry() : library_.selectedEntry();
    switch (tag) {
    case MenuNewDatabase:
        // The library window comes forward before createNewDB pushes the template chooser onto the
        // section's view stack.
        LibraryWindows::bringForward(library_.libraryWindow());
        library_.createNewDB();
        break;
    case MenuTemplates:
        library_.showTemplatesWindow();
        break;
    case MenuDuplicateDatabase:
        library_.duplicateDB();
        LibraryWindows::bringForward(library_.libraryWindow());
        break;
    case MenuExportDatabase:
        // 0, 1 and 2 are the export types: bundle, CSV, template.
        library_.exportDB(menuEntry, 0);
        break;
    case MenuExportAsCSV:
        library_.exportDB(menuEntry, 1);
        break;
    case MenuExportAsTemplate:
        library_.exportDB(menuEntry, 2);
        break;
    case MenuDeleteDatabase:
        library_.deleteDB(library_.selectedEntry());
        LibraryWindows::bringForward(library_.libraryWindow());
        break;
    case MenuNextDatabase:
        library_.windows().switchToNextDB();
        break;
    case MenuPreviousDatabase:
        library_.windows().switchToPrevDB();
        break;
    case MenuMailDatabase:
        // emailDBType gets only the kind (0 bundle, 1 CSV, 2 template) and picks its own entry.
        library_.emailDBType(0);
        break;
    case MenuMailDatabaseAsCSV:
        library_.emailDBType(1);
        break;
    case MenuMailDatabaseAsTemplate:
        library_.emailDBType(2);
        break;
    case MenuImportFromDropbox:
        library_.importFromDropbox();
        break;
    case MenuExportDatabaseToDropbox:
        library_.exportDBDropbox(menuEntry, 0);
        break;
    case MenuExportCSVToDropbox:
        library_.exportDBDropbox(menuEntry, 1);
        break;
    case MenuExportTemplateToDropbox:
        library_.exportDBDropbox(menuEntry, 2);
        break;
    case MenuBackUpToDropbox:
        library_.backupToDBox();
        break;
    case MenuRestoreFromDropbox:
        library_.DBoxRestore();
        break;
    case MenuBackUpToCloudFolder:
        library_.backupToCloudFolder();
        break;
    default:
        break;
    }
}

// The closure holds a weak pointer to the list's shared entry. If the entry leaves the list while
// the menu is open, its actions do nothing. For an entry not in the list, row is -1 and the
// pointer is empty, so every action of that menu is ignored.
QMenu* OpenSectionMenuCommands::tileMenu(DBEntry* entry)
{
    const int row = library_.rowOf(entry);
    const std::weak_ptr<DBEntry> weak =
        row >= 0 ? library_.library().at(row) : LibraryList::EntryPtr();
    return TileMenus::buildTileMenu(
        library_.dbList(),
        [this, weak](LibraryCommand command, int tag) {
            // lock fails once the list no longer holds the entry.
            if (const auto e = weak.lock())
                runCommand(command, tag, e.get());
        },
        [this](LibraryCommand command, int tag) { return isCommandAvailable(command, tag); });
}

// The tag is ignored. Every enumerator listed returns true; a value outside the enum falls through
// to false.
bool OpenSectionMenuCommands::isCommandAvailable(LibraryCommand command, int) const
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

void OpenSectionMenuCommands::runCommand(LibraryCommand command, int tag, DBEntry* entry)
{
    // Does nothing for a null entry, for an entry no longer listed (rowOf gives -1), or for an
    // unavailable command.
    if (!entry || library_.rowOf(entry) < 0 || !isCommandAvailable(command, tag))
        return;
    switch (command) {
    case LibraryCommand::Open: {
        // Not while a name is being typed in this window.
        QWidget* focus = QApplication::focusWidget();
        // A line or text editor with focus in the tiles' window, such as an in-place rename,
        // blocks the open. Focus in another window does not.
        if (focus && focus->window() == library_.dbList()->window() &&
            (qobject_cast<QLineEdit*>(focus) || qobject_cast<QTextEdit*>(focus)))
            return;
        library_.openDB(entry);
        break;
    }
    case LibraryCommand::Rename:
        library_.startRename(entry);
        break;
    case LibraryCommand::Delete:
        library_.deleteDB(entry);
        break;
    case LibraryCommand::Duplicate:
        library_.bundles().duplicateDB(entry);
        break;
    case LibraryCommand::ChangeIcon:
        library_.bundles().changeIcon(entry);
        break;
    case LibraryCommand::Mail:
        // Through the application controller's single menu action, like the menu bar's items.
        if (QAction* action = library_.app_ ? library_.app_->actionForTag(tag) : nullptr) {
            // The tile is made the only selection before the shared action fires. With no
            // application services, or no action for the tag, nothing happens.
            library_.dbList()->selectOnly(library_.rowOf(entry));
            action->trigger();
        }
        break;
    case LibraryCommand::Export:
        // Here the tag is the export type itself (0 bundle, 1 CSV, 2 template), so the tile and
        // action menus must pass those values. The menu bar maps its own tags in perform.
        library_.exportDB(entry, tag);
        break;
    case LibraryCommand::ExportDropbox:
        library_.exportDBDropbox(entry, tag);
        break;
    case LibraryCommand::Recover:
        library_.bundles().recoverDB(entry);
        break;
    }
}
