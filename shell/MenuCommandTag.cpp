/*
 * Holds the one table of menu commands, built on the first call, and the lookup that tells which
 * part of the program performs a tag. Each row pairs a tag with its untranslated title, its
 * shortcut, its scope and whether the focused field handles its keys. commandScope searches the
 * same list, so a tag's scope is whatever its row says. A new command therefore needs both an enum
 * value and a row here; without the row its tag silently falls back to Application.
 */
#include "MenuCommandTag.h"

#include <QCoreApplication>

#include <algorithm>

// Returns a function-local static, so the rows are built once, on the first call, and every later
// call returns the same list. The two lambdas only shorten the rows while that list is built.
const QList<MenuCommand>& menuCommands()
{
    // A fixed combination such as Ctrl+Shift+N, the same on every platform.
    const auto key = [](QKeyCombination combination) { return QKeySequence(combination); };
    // A standard key takes the platform's own binding, which can be empty where the platform
    // defines none.
    const auto standard = [](QKeySequence::StandardKey standardKey) {
        return QKeySequence(standardKey);
    };
    // Scope follows the performer, not the menu section. Import is Application among Library rows,
    // and Back Up to Cloud Folder is Library among DeviceSync rows, so moving a row to another
    // section does not change who performs it. Cut, Copy, Paste, Delete and Select All are the
    // only rows with fieldKeys set. Titles stay untranslated C strings here.
    static const QList<MenuCommand> commands{
        // clang-format off
        // Application.
        {MenuAbout, "About Cardexo", {}, CommandScope::Application},
        {MenuCheckForUpdates, "Check for Updates…", {}, CommandScope::Application},
        {MenuPreferences, "Preferences…", standard(QKeySequence::Preferences), CommandScope::Application},
        {MenuAccessCode, "Turn Access Code On", {}, CommandScope::Application},
        {MenuHelp, "Cardexo Help", standard(QKeySequence::HelpContents), CommandScope::Application},
        {MenuSupport, "Support", {}, CommandScope::Application},
        {MenuMakersSite, "Tarsel Website", {}, CommandScope::Application},
        {MenuAcknowledgments, "Acknowledgments", {}, CommandScope::Application},
        {MenuLicenseAgreement, "License Agreement", {}, CommandScope::Application},
        // Databases.
        {MenuNewDatabase, "New Database…", key(Qt::CTRL | Qt::SHIFT | Qt::Key_N), CommandScope::Library},
        {MenuDuplicateDatabase, "Duplicate Database", {}, CommandScope::Library},
        {MenuDeleteDatabase, "Delete Database…", {}, CommandScope::Library},
        {MenuImport, "Import…", key(Qt::CTRL | Qt::SHIFT | Qt::Key_I), CommandScope::Application},
        {MenuExportDatabase, "Export Database…", key(Qt::CTRL | Qt::SHIFT | Qt::Key_E), CommandScope::Library},
        {MenuExportAsCSV, "Export as CSV…", {}, CommandScope::Library},
        {MenuExportAsTemplate, "Export as Template…", {}, CommandScope::Library},
        {MenuMailDatabase, "Mail Database", {}, CommandScope::Library},
        {MenuMailDatabaseAsCSV, "Mail Database as CSV", {}, CommandScope::Library},
        {MenuMailDatabaseAsTemplate, "Mail Database as Template", {}, CommandScope::Library},
        {MenuPrint, "Print…", standard(QKeySequence::Print), CommandScope::Window},
        // Records.
        {MenuUndo, "Undo", standard(QKeySequence::Undo), CommandScope::Window},
        {MenuRedo, "Redo", standard(QKeySequence::Redo), CommandScope::Window},
        {MenuCut, "Cut", standard(QKeySequence::Cut), CommandScope::Application, true},
        {MenuCopy, "Copy", standard(QKeySequence::Copy), CommandScope::Application, true},
        {MenuPaste, "Paste", standard(QKeySequence::Paste), CommandScope::Application, true},
        {MenuDelete, "Delete", {}, CommandScope::Application, true},
        {MenuSelectAll, "Select All", standard(QKeySequence::SelectAll), CommandScope::Application, true},
        {MenuCloseWindow, "Close Window", standard(QKeySequence::Close), CommandScope::Window},
        {MenuFind, "Find", standard(QKeySequence::Find), CommandScope::Window},
        {MenuAddRecord, "Add Record", key(Qt::CTRL | Qt::Key_N), CommandScope::Window},
        {MenuDuplicateRecord, "Duplicate Record", key(Qt::CTRL | Qt::SHIFT | Qt::Key_D), CommandScope::Window},
        {MenuDeleteRecord, "Delete Record…", {}, CommandScope::Window},
        {MenuDeleteAllRecords, "Delete All Records…", {}, CommandScope::Window},
        {MenuExportRecord, "Export Record…", {}, CommandScope::Window},
        {MenuMailRecordsAsText, "Mail Records as Text", {}, CommandScope::Window},
        {MenuMailRecordsAsPDF, "Mail Records as PDF", {}, CommandScope::Window},
        {MenuMailRecordsAsCSV, "Mail Records as CSV", {}, CommandScope::Window},
        {MenuGroupsOfSelection, "Add to Group", {}, CommandScope::Window},
        {MenuNewGroup, "New Group…", {}, CommandScope::Window},
        {MenuNewSmartGroup, "New Smart Group…", {}, CommandScope::Window},
        // View.
        {MenuShowAsCard, "Show as Card", key(Qt::CTRL | Qt::Key_1), CommandScope::Window},
        {MenuShowAsTable, "Show as Table", key(Qt::CTRL | Qt::Key_2), CommandScope::Window},
        {MenuColumns, "Columns", {}, CommandScope::Window},
        {MenuShowCreatedModifiedDate, "Show Created and Modified Date", {}, CommandScope::Window},
        // The section retitles the item above; this tag only routes.
        {MenuHideCreatedModifiedDate, nullptr, {}, CommandScope::Window},
        {MenuSwitchSection, "Switch to Define Fields", key(Qt::CTRL | Qt::Key_D), CommandScope::Window},
        // Backups and sync.
        {MenuSyncWithDevice, "Sync with iOS Device…", {}, CommandScope::DeviceSync},
        {MenuBackUpOnThisComputer, "Back Up on This Computer", {}, CommandScope::DeviceSync},
        {MenuRestoreFromThisComputer, "Restore from This Computer…", {}, CommandScope::DeviceSync},
        {MenuDeleteThisComputerBackups, "Delete Backups on This Computer…", {}, CommandScope::DeviceSync},
        {MenuBackUpDevice, "Back Up iOS Device", {}, CommandScope::DeviceSync},
        {MenuRestoreDevice, "Restore iOS Device…", {}, CommandScope::DeviceSync},
        {MenuBackUpToCloudFolder, "Back Up to Cloud Folder", {}, CommandScope::Library},
        {MenuSyncWithCloudFolder, "Sync with Cloud Folder…", {}, CommandScope::DeviceSync},
        {MenuRestoreFromCloudFolder, "Restore from Cloud Folder…", {}, CommandScope::DeviceSync},
        {MenuDeleteCloudFolderBackups, "Delete Cloud Folder Backups…", {}, CommandScope::DeviceSync},
        // Dropbox.
        {MenuImportFromDropbox, "Import from Dropbox…", {}, CommandScope::Library},
        {MenuExportDatabaseToDropbox, "Export Database to Dropbox…", {}, CommandScope::Library},
        {MenuExportCSVToDropbox, "Export CSV to Dropbox…", {}, CommandScope::Library},
        {MenuExportTemplateToDropbox, "Export Template to Dropbox…", {}, CommandScope::Library},
        {MenuBackUpToDropbox, "Back Up to Dropbox", {}, CommandScope::Library},
        {MenuRestoreFromDropbox, "Restore from Dropbox…", {}, CommandScope::Library},
        {MenuDropboxSettings, "Dropbox Settings…", {}, CommandScope::Application},
        // Windows.
        {MenuDatabases, "Databases", key(Qt::CTRL | Qt::Key_0), CommandScope::Application},
        {MenuTemplates, "Templates", {}, CommandScope::Library},
        {MenuNextDatabase, "Next Database", key(Qt::CTRL | Qt::Key_BracketRight), CommandScope::Library},
        {MenuPreviousDatabase, "Previous Database", key(Qt::CTRL | Qt::Key_BracketLeft), CommandScope::Library},
        // clang-format on
    };
    return commands;
}

// A linear search on every call. The first row whose tag matches wins, so if a tag were listed
// twice the earlier row would decide.
CommandScope commandScope(int tag)
{
    const QList<MenuCommand>& commands = menuCommands();
    const auto found =
        std::find_if(commands.begin(), commands.end(),
                     [tag](const MenuCommand& command) { return command.tag == tag; });
    // For example, commandScope(MenuPrint) finds its row and gives Window, while a tag with no
    // row, such as 999, gives Application.
    return found == commands.end() ? CommandScope::Application : found->scope;
}
