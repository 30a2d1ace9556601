#pragma once

#include <QKeySequence>
#include <QList>

// The tag of each item of the program's own menus (kept in QAction::data()): the one table that
// maps menu items to commands and to their enabling rule.
enum MenuCommandTag {
    MenuAbout = 0,
    MenuCheckForUpdates = 2,
    MenuPreferences = 4,
    MenuAddRecord = 5,
    MenuSyncWithDevice = 6,
    MenuBackUpOnThisComputer = 7,
    MenuRestoreFromThisComputer = 8,
    MenuUndo = 9,
    MenuRedo = 10,
    MenuExportRecord = 11,
    MenuHelp = 12,
    MenuSupport = 13,
    MenuMakersSite = 14,
    MenuDuplicateRecord = 16,
    MenuDeleteRecord = 17,
    MenuDeleteAllRecords = 18,
    MenuNewDatabase = 19,
    MenuDuplicateDatabase = 20,
    MenuExportAsCSV = 21,
    MenuExportDatabase = 22,
    MenuImport = 23,
    MenuPrint = 25,
    MenuExportAsTemplate = 26,
    MenuShowAsCard = 28,
    MenuShowAsTable = 29,
    MenuColumns = 30,
    MenuAcknowledgments = 31,
    MenuLicenseAgreement = 32,
    MenuMailRecordsAsText = 34,
    MenuMailRecordsAsPDF = 35,
    MenuMailRecordsAsCSV = 36,
    MenuFind = 37,
    MenuSwitchSection = 38,
    MenuNextDatabase = 39,
    MenuPreviousDatabase = 40,
    MenuGroupsOfSelection = 41,
    MenuNewGroup = 42,
    MenuNewSmartGroup = 43,
    MenuImportFromDropbox = 45,
    MenuExportDatabaseToDropbox = 46,
    MenuExportCSVToDropbox = 47,
    MenuExportTemplateToDropbox = 48,
    MenuBackUpToDropbox = 49,
    MenuRestoreFromDropbox = 50,
    MenuDropboxSettings = 51,
    MenuTemplates = 52,
    MenuDatabases = 53,
    MenuShowCreatedModifiedDate = 54,
    MenuHideCreatedModifiedDate = 55,
    MenuAccessCode = 56,
    MenuBackUpDevice = 57,
    MenuRestoreDevice = 58,
    // The Edit menu's text commands on the focused field, and closing the key database window.
    MenuCut = 60,
    MenuCopy = 61,
    MenuPaste = 62,
    MenuDelete = 63,
    MenuSelectAll = 64,
    MenuCloseWindow = 65,
    MenuDeleteDatabase = 201,
    MenuMailDatabaseAsCSV = 211,
    MenuMailDatabase = 221,
    MenuMailDatabaseAsTemplate = 261,
    MenuBackUpToCloudFolder = 491,
    MenuSyncWithCloudFolder = 492,
    MenuRestoreFromCloudFolder = 501,
    MenuDeleteCloudFolderBackups = 502,
    MenuDeleteThisComputerBackups = 801,
};

// Who performs a command: the application controller itself, the library (whole-database
// commands), the device sync (sync, backups and restores), or the key database window, which
// passes what it does not perform itself on to the section it shows.
enum class CommandScope { Application, Library, DeviceSync, Window };

// One command of the menus: a new command is one row of menuCommands() and its target.
struct MenuCommand {
    int tag = 0;
    const char* title = nullptr; // translated in the "MainController" context; none: only routes
    QKeySequence shortcut;
    CommandScope scope = CommandScope::Application;
    // Its keys belong to the focused field, which knows them itself; the menu shows them.
    bool fieldKeys = false;
};

// Every command, in the order their actions are made.
const QList<MenuCommand>& menuCommands();
// Application for a tag without a row.
CommandScope commandScope(int tag);
