#pragma once

#include <QString>
#include <QVariantMap>

// Every settings key the program reads or writes, under the names stored in the settings file,
// and the defaults a key answers while nothing is stored for it. Code asks for a key by its
// constant; a new key is added here, with its default in settingsDefaults() when it has one.
namespace SettingsKey {
// Launch, updates and protection.
inline const QString SUCheckAtStartup = QStringLiteral("SUCheckAtStartup");
inline const QString AutoCheckForUpdates = QStringLiteral("AutoCheckForUpdates");
inline const QString SkipUpdateVersion = QStringLiteral("SkipUpdateVersion");
inline const QString LastUpdatesCheck = QStringLiteral("LastUpdatesCheck");
inline const QString SULastCheckTime = QStringLiteral("SULastCheckTime");
inline const QString Protect = QStringLiteral("Protect");
inline const QString ProtectPasswd = QStringLiteral("ProtectPasswd");
inline const QString AllowBiometrics = QStringLiteral("AllowBiometrics");

// The maker's web addresses: the version document and the pages the menu and the update alerts
// open. Settings so that they can move, and so that tests serve them from 127.0.0.1.
inline const QString VersionCheckURL = QStringLiteral("VersionCheckURL");
inline const QString HelpPageURL = QStringLiteral("HelpPageURL");
inline const QString SupportPageURL = QStringLiteral("SupportPageURL");
inline const QString HomePageURL = QStringLiteral("HomePageURL");
inline const QString DownloadPageURL = QStringLiteral("DownloadPageURL");
inline const QString CompanionPageURL = QStringLiteral("CompanionPageURL");

// Backups, exports and preferences.
inline const QString Backup = QStringLiteral("Backup");
inline const QString TemplateBackup = QStringLiteral("TemplateBackup");
inline const QString SyncTemplatesWithDevice = QStringLiteral("STemplates");
inline const QString PrintCardBackground = QStringLiteral("SPrintBack");
inline const QString ShowImagesInListColumn = QStringLiteral("SILC");
inline const QString ExportCSV = QStringLiteral("Export CSV");

// The folder each kind of file dialog was last used in (platform/DialogFolders).
inline const QString LastImportFolder = QStringLiteral("LastImportFolder");
inline const QString LastExportFolder = QStringLiteral("LastExportFolder");
inline const QString LastTemplateExportFolder = QStringLiteral("LastTemplateExportFolder");
inline const QString LastPictureFolder = QStringLiteral("LastPictureFolder");

// Dropbox.
inline const QString DropboxMigrated = QStringLiteral("DropboxMigrated");
inline const QString DropboxAppKey = QStringLiteral("DropboxAppKey");
inline const QString DropboxAppSecret = QStringLiteral("DropboxAppSecret");
// Base addresses of the Dropbox HTTP API, its content calls and its authorisation page.
inline const QString DropboxApiAddress = QStringLiteral("DropboxApiAddress");
inline const QString DropboxContentAddress = QStringLiteral("DropboxContentAddress");
inline const QString DropboxAuthorizeAddress = QStringLiteral("DropboxAuthorizeAddress");

// The cloud-drive folder that backups and the sync go to; unset means no cloud folder.
inline const QString CloudDriveFolder = QStringLiteral("CloudDriveFolder");

// Windows.
inline const QString MainWindowFrame = QStringLiteral("MainWindow");
// Our own list of database windows open at the last quit, handed back at the next start.
inline const QString DBWindowsToRestore = QStringLiteral("DBWindowsToRestore");

// Library.
inline const QString DBListViewSize = QStringLiteral("DBListViewSize");
inline const QString TemplateListViewSize = QStringLiteral("TemplateListViewSize");
inline const QString Sorting = QStringLiteral("Sorting");
inline const QString DBsWindowInfo = QStringLiteral("DBsWindowInfo");
inline const QString CsvExport = QStringLiteral("csv export");
inline const QString CsvImport = QStringLiteral("csv import");

// Use section and record views.
inline const QString ListColumn = QStringLiteral("list column");
inline const QString PrintPrefs = QStringLiteral("Print Prefs");
inline const QString PrintPrefsTableView = QStringLiteral("Print Prefs table view");
inline const QString RecentSearches = QStringLiteral("Recent searches");

// Device sync.
inline const QString LastSyncedDbs = QStringLiteral("LastSyncedDbs");
inline const QString SyncPassword = QStringLiteral("SyncPassword");
} // namespace SettingsKey

// The defaults registered at start-up; stored values always win over them.
const QVariantMap& settingsDefaults();
