/*
 * Runs the library's cloud commands: Dropbox exports of a database as a bundle, CSV or template,
 * backups to Dropbox or to a cloud drive folder, imports of downloaded files, and restores from a
 * downloaded backup. File work that can take long (copying a bundle, writing a template, listing
 * backup files, restoring) runs on LibraryJob workers, and the results are handled on the main
 * thread. temporaryFolders_ maps each export window to the temporary folder it uploads from.
 * exportEnded() removes that folder, and the destructor removes any that are still mapped.
 * restoring_ lets only one restore run at a time.
 */
#include "LibraryCloud.h"

#include "BundleFiles.h"
#include "ExportKind.h"
#include "ImportCSVWindowController.h"
#include "LibraryJob.h"
#include "LibraryTransfers.h"
#include "OpenSectionController.h"
#include "TemplateFile.h"

#include "CloudServices.h"
#include "DropboxExportController.h"
#include "DropboxImportController.h"
#include "DropboxRestoreController.h"
#include "DropboxTypes.h"

#include "Alert.h"
#include "ClosedBundle.h"
#include "DatabaseNames.h"
#include "FileFailure.h"
#include "FolderPaths.h"
#include "Settings.h"
#include "SettingsKeys.h"
#include "TemporaryCopies.h"

#include <QDebug>
#include <QDir>
#include <QFileInfo>
#include <QTimer>

#include <memory>
#include <optional>

namespace {

// The same join of a bundle name with the databases folder as LibraryBundles::bundlePathOf.
QString bundlePathOf(const QString& bundleName)
{
    return QDir(FolderPaths::databasesPath()).filePath(bundleName);
}

// Returns the folder's entries as full paths sorted by name. QDir::System adds system entries,
// while hidden ones stay out because QDir::Hidden is not given.
QStringList visibleEntries(const QString& folder)
{
    const QDir dir(folder);
    QStringList paths;
    for (const QString& name :
         dir.entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::System, QDir::Name))
        paths << dir.filePath(name);
    return paths;
}

// Whether a worker's file work succeeded, and when not, why: the cause is met on the worker's
// thread and shown on the main one.
struct FileWork {
    // Set only from the worker's own result.
    bool ok = false;
    std::optional<FileFailure> failure;
};

// On the worker, after its work: `ok`, or the failure that thread recorded.
FileWork fileWorkOf(bool ok)
{
    std::optional<FileFailure> failure = FileFailure::take();
    return ok ? FileWork{true, std::nullopt} : FileWork{false, std::move(failure)};
}

// How often a restore waiting for the last database window to close looks again.
constexpr int kRestoreWaitMs = 250;

} // namespace

LibraryCloud::LibraryCloud(OpenSectionController& library) : QObject(&library), library_(library) {}

// Removes the folders of exports that had not ended; an empty folder string marks a window with
// nothing to remove.
LibraryCloud::~LibraryCloud()
{
    for (const QString& folder : std::as_const(temporaryFolders_))
        if (!folder.isEmpty())
            TemporaryCopies::remove(folder);
}

// --- Exports ---------------------------------------------------------------------------------

void LibraryCloud::exportDBDropbox(DBEntry* entry, int type)
{
    // Nothing runs without an entry, a valid export kind and an account that passes checkAccount.
    if (!entry || !isExportKind(type) || !CloudServices::checkAccount(library_.libraryWindow()))
        return;
    // runExport calls one of these before it returns, so capturing `entry` and `this` by reference
    // is enough.
    runExport(
        type, [&] { exportBundle(entry); },
        [&] { library_.transfers()->openCSVSheet(entry, ExportCSVWindowController::Dropbox); },
        [&] { exportTemplate(entry); });
}

// The window's folder is mapped before the upload starts, so exportEnded can find it.
DropboxExportController* LibraryCloud::startExport(const QList<UploadItem>& items,
                                                   const QString& temporaryFolder)
{
    auto* window = new DropboxExportController;
    temporaryFolders_.insert(window, temporaryFolder);
    connect(window, &DropboxExportController::exportDidEnd, this, &LibraryCloud::exportEnded);
    window->exportFiles(items);
    return window;
}

// Tells the library first, then removes the window's folder and schedules the window's deletion.
// take() drops the mapping so the destructor does not remove the folder a second time.
void LibraryCloud::exportEnded(DropboxExportController* window)
{
    library_.dropboxControllerExportDidEnd(window);
    const QString folder = temporaryFolders_.take(window);
    if (!folder.isEmpty())
        TemporaryCopies::remove(folder);
    window->deleteLater();
}

// Copies the bundle into a new temporary folder on a worker. If the entry is still listed under
// the same name, it is locked for the export and the copy is uploaded to a remote path built from
// the entry's display name.
void LibraryCloud::exportBundle(DBEntry* entry)
{
    const QString bundleName = entry->name;
    const QString path = bundlePathOf(bundleName);
    const QString remote = DropboxPaths::bundleExport(entry->displayName());
    // What leaves is a copy in a folder of its own: the database and the pictures its records
    // name. The bundle itself is only read.
    const auto failed = [this](const std::optional<FileFailure>& failure) {
        Alert::run({tr("Error"),
                    FileFailure::withCause(tr("The database could not be copied for the export."),
                                           failure),
                    {tr("OK")}},
                   library_.libraryWindow());
    };
    // Cleared so a failure reported below comes from make() itself.
    FileFailure::clear();
    const QString folder = TemporaryCopies::make(QStringLiteral("export"));
    if (folder.isEmpty()) {
        failed(FileFailure::take());
        return;
    }
    const QString copy = QDir(folder).filePath(bundleName);
    LibraryJob::start<FileWork>(
        this,
        [path, copy] {
            FileFailure::clear(); // an earlier job's failure on this thread is not this one's
            return fileWorkOf(BundleFiles::exportBundle(path, copy) ==
                              BundleFiles::ExportResult::Exported);
        },
        [this, bundleName, folder, copy, remote, failed](const FileWork& copied) {
            // The entry may have gone, or been renamed, while it was copied.
            DBEntry* current = library_.entryNamed(bundleName);
            // The folder is removed when the copy failed or the entry has gone, but only a failed
            // copy is reported.
            if (!copied.ok || !current) {
                TemporaryCopies::remove(folder);
                if (!copied.ok)
                    failed(copied.failure);
                return;
            }
            auto* window = new DropboxExportController;
            library_.lockForExport(current, window);
            // Mapping the folder to the window lets exportEnded remove it after the upload.
            temporaryFolders_.insert(window, folder);
            connect(window, &DropboxExportController::exportDidEnd, this,
                    &LibraryCloud::exportEnded);
            window->exportFiles({{copy, remote}});
        });
}

// Writes a template of the bundle's database file into a new temporary folder on a worker, then
// offers to upload it. Cancel or any failure removes the folder; after Upload, the upload's end
// removes it.
void LibraryCloud::exportTemplate(DBEntry* entry)
{
    QWidget* window = library_.libraryWindow();
    const QString name = entry->displayName();
    // A folder of its own for each export, so that an earlier export's file is never in the way.
    FileFailure::clear();
    const QString folder = TemporaryCopies::make(QStringLiteral("export"));
    const QString file = QDir(folder).filePath(name + DatabaseNames::kTemplateExtension);
    const QString database = QDir(bundlePathOf(entry->name)).filePath(DBManager::kDatabaseFileName);
    const auto made = [this, window, folder, file, name](const FileWork& outcome) {
        if (!outcome.ok) {
            if (!folder.isEmpty())
                TemporaryCopies::remove(folder);
            Alert::run({tr("Warning"),
                        FileFailure::withCause(tr("Error during database template creation"),
                                               outcome.failure),
                        {tr("OK")}},
                       window);
            return;
        }
        const AlertResult answer = Alert::run({tr("Success"),
                                               tr("Database template created successfully"),
                                               {tr("Upload"), tr("Cancel")}},
                                              window);
        if (answer.button != 0) {
            TemporaryCopies::remove(folder);
            return;
        }
        startExport({{file, DropboxPaths::templateExport(name)}}, folder);
    };
    // When no folder could be made, the failure path runs at once with the recorded cause and no
    // job is started.
    if (folder.isEmpty()) {
        made(FileWork{false, FileFailure::take()});
        return;
    }
    // `made` runs on the main thread once the worker has written the template.
    LibraryJob::start<FileWork>(
        this, tr("Creating"), tr("Creating database template…"), window,
        [database, file] {
            FileFailure::clear(); // an earlier job's failure on this thread is not this one's
            return fileWorkOf(TemplateFile::writeTemplate(database, file));
        },
        made, [](const FileWork& outcome) { return outcome.ok; });
}

// Uploads a template file that already exists, with no temporary folder mapped to remove
// afterwards.
void LibraryCloud::exportTemplateFile(const QString& path, const QString& name)
{
    if (CloudServices::checkAccount(library_.libraryWindow()))
        startExport({{path, DropboxPaths::templateExport(name)}});
}

// --- Backups ---------------------------------------------------------------------------------

void LibraryCloud::backupToDBox()
{
    // The paths are collected on the main thread. The worker keeps those still on disk, each with
    // an empty remote path, and the window is mapped to an empty folder so exportEnded removes
    // nothing.
    QStringList bundles;
    for (const QString& name : library_.databasesList())
        bundles << bundlePathOf(name);
    // A backup takes the bundles as they are and changes nothing in them; a database deleted
    // meanwhile is left out.
    LibraryJob::start<QList<UploadItem>>(
        this,
        [bundles] {
            QList<UploadItem> items;
            for (const QString& path : bundles)
                if (QFileInfo::exists(path))
                    items.append({path, QString()});
            return items;
        },
        [this](const QList<UploadItem>& items) {
            auto* window = new DropboxExportController;
            temporaryFolders_.insert(window, QString());
            connect(window, &DropboxExportController::exportDidEnd, this,
                    &LibraryCloud::exportEnded);
            window->backupWithFiles(items, library_.libraryWindow());
        });
}

void LibraryCloud::backupToCloudFolder()
{
    // Lists the databases folder, and the templates folder only when the TemplateBackup setting is
    // nonzero; otherwise templates stays nullopt.
    const QStringList files = visibleEntries(FolderPaths::databasesPath());
    std::optional<QStringList> templates;
    if (Settings::instance().intValue(SettingsKey::TemplateBackup) != 0)
        templates = visibleEntries(FolderPaths::modelsPath());
    // A backup takes the bundles as they are and changes nothing in them.
    CloudServices::backupToCloudDrive(files, templates, library_.libraryWindow());
}

// --- Import ----------------------------------------------------------------------------------

void LibraryCloud::importFromDropbox()
{
    // Cancel deletes the window; on success, importFiles takes it over and deletes it.
    auto* window = new DropboxImportController;
    connect(window, &DropboxImportController::importDidCancel, window, &QObject::deleteLater);
    connect(window, &DropboxImportController::didImportFiles, this, &LibraryCloud::importFiles);
    window->display();
}

// Runs when the last shared owner lets go, which removes the downloads folder.
LibraryCloud::Downloads::~Downloads()
{
    if (!folder.isEmpty())
        TemporaryCopies::remove(folder);
}

void LibraryCloud::importFiles(DropboxImportController* window, const QStringList& paths)
{
    // Read before deleteLater, while the window is still certain to exist.
    const QString folder = window->downloadFolder();
    window->deleteLater();
    // A CSV import window reads its file again whenever its options change, and a database
    // is copied off the main thread: the downloads stay until the last such window has gone
    // and the last copy has been made.
    importFrom(paths, 0, std::make_shared<Downloads>(folder));
}

// Works through the paths from `next`. A template is imported at once, and any other file that is
// not a database opens a CSV sheet. A database file stops the loop until its import ends, and its
// callback resumes at next + 1. Each lambda that captures `downloads` keeps the folder alive: the
// callback until it runs, and the sheet's destroyed connection until the sheet goes.
void LibraryCloud::importFrom(const QStringList& paths, qsizetype next,
                              const std::shared_ptr<Downloads>& downloads)
{
    for (; next < paths.size(); ++next) {
        const QString& path = paths.at(next);
        const QString extension = QFileInfo(path).suffix().toLower();
        if (extension == QLatin1String("cardexo")) {
            // One database after another, in the order given: the rest follow its end.
            library_.transfers()->importCardexoFile(path, [this, paths, next, downloads](bool) {
                importFrom(paths, next + 1, downloads);
            });
            return;
        }
        if (extension == QLatin1String("cardexotemplate"))
            library_.importTemplate(path);
        else if (ImportCSVWindowController* sheet = library_.transfers()->showImportCSVWindow(path))
            connect(sheet, &QObject::destroyed, [downloads] {});
    }
}

// --- Restore ---------------------------------------------------------------------------------

void LibraryCloud::DBoxRestore()
{
    auto* window = new DropboxRestoreController;
    connect(window, &DropboxRestoreController::restoreDidCancel, window, &QObject::deleteLater);
    connect(window, &DropboxRestoreController::didDownloadFilesTo, this,
            [this](DropboxRestoreController* sender, const QString& folder) {
                sender->deleteLater();
                restoreFrom(folder);
            });
    window->display();
}

void LibraryCloud::restoreFrom(const QString& folder)
{
    QWidget* window = library_.libraryWindow();
    // A restore that is already running ignores a new one, and the new download folder is removed.
    if (restoring_) {
        TemporaryCopies::remove(folder);
        return;
    }
    if (library_.hasDBsOpened()) {
        const AlertResult answer =
            Alert::run({tr("Restore cannot be done if there are open databases"),
                        tr("Click Continue to close all open databases and begin the restore."),
                        {tr("Continue"), tr("Cancel")}},
                       window);
        if (answer.button != 0) {
            TemporaryCopies::remove(folder);
            return;
        }
        // If some windows do not close, the restore still starts once the user closes them, since
        // restoreWhenClosed keeps polling.
        if (!library_.closeAllDBs())
            Alert::run({tr("Warning"),
                        tr("Some DBs cannot be closed, close them manually. The restore will "
                           "start automatically"),
                        {tr("OK")}},
                       window);
    }
    restoring_ = true;
    restoreWhenClosed(folder);
}

// Looks again every kRestoreWaitMs (250 ms) until no database is open. The timer is tied to this
// object, so the polling stops if it is destroyed.
void LibraryCloud::restoreWhenClosed(const QString& folder)
{
    if (library_.hasDBsOpened()) {
        QTimer::singleShot(kRestoreWaitMs, this, [this, folder] { restoreWhenClosed(folder); });
        return;
    }
    runRestore(folder);
}

void LibraryCloud::runRestore(const QString& folder)
{
    QWidget* window = library_.libraryWindow();
    const QString databases = FolderPaths::databasesPath();
    const QString rescue = FolderPaths::thisComputerBackupsPath();
    // The worker restores into the databases folder, with the computer backups folder passed as
    // `rescue`.
    LibraryJob::start<LibraryRestore::Result>(
        this, tr("Restore"), tr("Restoring backup…"), window,
        [folder, databases, rescue] { return LibraryRestore::restore(folder, databases, rescue); },
        [this, window, folder](const LibraryRestore::Result& result) {
            if (!result.foreign.isEmpty())
                Alert::run({tr("Error"),
                            tr("Error during restore: “%1” holds triggers, views or other parts "
                               "that Cardexo does not make. Nothing was changed.")
                                .arg(result.foreign.join(QStringLiteral("”, “"))),
                            {tr("OK")}},
                           window);
            else if (!result.restored())
                Alert::run({tr("Error"),
                            FileFailure::withCause(tr("Error during restore."), result.failure),
                            {tr("OK")}},
                           window);
            // Whatever the outcome, the download folder is removed, the list is reloaded from disk
            // and restoring_ is cleared so another restore may start.
            TemporaryCopies::remove(folder);
            library_.reloadDbArray();
            restoring_ = false;
        },
        [](const LibraryRestore::Result& r) { return r.restored(); });
}

#include "moc_LibraryCloud.cpp"
