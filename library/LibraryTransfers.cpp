/*
 * Moves databases into and out of the library. It exports an entry as a bundle copy, a CSV file or
 * a template, imports bundle folders, zipped bundles, templates and CSV-built databases, and mails
 * or uploads CSV, bundle and template copies. Long file work goes through LibraryJob as a work
 * step, then a finishing step that shows alerts and calls `done`, and then a test that says which
 * results count as success. Temporary output lives in a PrivateFolder shared by the steps that
 * need it. The folder is deleted when its last holder goes, unless `takenOn` hands it to mail or
 * the cloud upload. Entries, windows and prompts all come from the OpenSectionController given at
 * construction.
 */
#include "LibraryTransfers.h"

#include "BundleArchive.h"
#include "BundleFiles.h"
#include "CsvWriter.h"
#include "DatabaseNames.h"
#include "ExportKind.h"
#include "LibraryCloud.h"
#include "LibraryEntryReader.h"
#include "LibraryJob.h"
#include "NewDBController.h"
#include "OpenSectionController.h"
#include "SaveFilePanel.h"
#include "TemplateFile.h"

#include "Alert.h"
#include "ApplicationServices.h"
#include "ClosedBundle.h"
#include "CopyJournal.h"
#include "DBWindow.h"
#include "DBWindowManager.h"
#include "DropboxTypes.h"
#include "FieldType.h"
#include "FolderPaths.h"
#include "MailHelper.h"
#include "OutsideDatabase.h"
#include "Settings.h"
#include "SettingsKeys.h"
#include "TemporaryCopies.h"

#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPointer>

#include <sys/stat.h>

#include <memory>
#include <utility>

namespace {

// Joins a bundle name, extension included, onto the `Databases` folder: "Books.cardexo" becomes
// "<databases>/Books.cardexo".
QString bundlePathOf(const QString& bundleName)
{
    return QDir(FolderPaths::databasesPath()).filePath(bundleName);
}

// Adds the template extension to a bare name inside the models folder, so "Books" becomes
// "<models>/Books" plus kTemplateExtension.
QString templatePathOf(const QString& name)
{
    return QDir(FolderPaths::modelsPath()).filePath(name + DatabaseNames::kTemplateExtension);
}

// A private folder of one transfer, removed with its last holder (on whatever thread that is)
// unless something else has taken it on.
struct PrivateFolder {
    explicit PrivateFolder(QString folder) : path(std::move(folder)) {}
    PrivateFolder(const PrivateFolder&) = delete;
    PrivateFolder& operator=(const PrivateFolder&) = delete;
    // Removal happens on whichever thread drops the last shared_ptr, which may be the worker. An
    // empty path, from a failed makePrivateFolder, deletes nothing.
    ~PrivateFolder()
    {
        if (!takenOn && !path.isEmpty())
            QDir(path).removeRecursively();
    }
    const QString path;
    // Set once the path has been given to mail or the cloud export; after that this object no
    // longer deletes the folder.
    bool takenOn = false;
};

} // namespace

// Parented to the library controller, so Qt destroys this together with it.
LibraryTransfers::LibraryTransfers(OpenSectionController& library)
    : QObject(&library), library_(library)
{
}

// The entry a context menu was opened on wins over the selection. The result is null when neither
// exists, and callers return early in that case.
DBEntry* LibraryTransfers::menuEntry() const
{
    return library_.keyEntry() ? library_.keyEntry() : library_.selectedEntry();
}

// The entry's own open database window when there is one, otherwise the library window; a null
// entry gives the library window.
QWidget* LibraryTransfers::windowFor(const DBEntry* entry) const
{
    if (entry && entry->manager && entry->manager->window())
        return entry->manager->window();
    return library_.libraryWindow();
}

// True only when all three hold: passwords are to be written, the Protect setting is on, and at
// least one field is of Password type. With Protect off, a structure full of password fields still
// gives false.
bool LibraryTransfers::needsAccessCode(const FieldStructure& structure, bool passwords)
{
    if (!passwords || !Settings::instance().boolValue(SettingsKey::Protect))
        return false;
    for (const FieldDefinition& field : structure)
        if (field.type == FieldType::Password)
            return true;
    return false;
}

// Writing without passwords never asks. Otherwise the closed bundle is opened only to read its
// field structure, and the access code is asked only when needsAccessCode says so.
bool LibraryTransfers::mayWritePasswords(const QString& bundlePath, bool passwords) const
{
    if (!passwords)
        return true;
    ClosedBundle bundle;
    bundle.openAsItIs(bundlePath);
    if (!needsAccessCode(bundle.store().structure().dbStructure(), passwords))
        return true;
    // Without the access-code prompt nobody can prove to be the owner.
    ApplicationServices* app = library_.app_;
    // Without an ApplicationServices there is no way to prompt, so the export is refused.
    return app &&
           app->askAccessCodeWithInfoText(tr("Enter access code to export record passwords data:"));
}

// --- Exports ---------------------------------------------------------------------------------

void LibraryTransfers::exportDB(DBEntry* entry, int type)
{
    if (!entry)
        return;
    // runExport picks among the three actions by `type`: a bundle copy, the CSV sheet in file
    // mode, or a template.
    runExport(
        type, [&] { exportBundle(entry); },
        [&] { openCSVSheet(entry, ExportCSVWindowController::File); },
        [&] { exportTemplate(entry); });
}

void LibraryTransfers::exportBundle(DBEntry* entry)
{
    const std::optional<QString> target =
        SaveFilePanel::choose(windowFor(entry), entry->displayName(),
                              tr("Cardexo databases (*.cardexo)"), DatabaseNames::kBundleExtension);
    // A cancelled save panel gives no target, and nothing is exported.
    if (target)
        exportBundleTo(entry, *target);
}

void LibraryTransfers::exportBundleTo(DBEntry* entry, const QString& target,
                                      std::function<void(bool)> done)
{
    // Name, source and window are taken now, so the work step only copies paths and never reads
    // the entry while it runs.
    const QString name = entry->displayName();
    const QString source = bundlePathOf(entry->name);
    QWidget* window = windowFor(entry);
    LibraryJob::start<BundleFiles::ExportResult>(
        this, tr("Exporting"), tr("Exporting %1 database…").arg(name), window,
        [source, target] {
            // An old file leaves as it is: the receiving side converts its pictures.
            return BundleFiles::exportBundle(source, target);
        },
        [window, target, done = std::move(done)](BundleFiles::ExportResult result) {
            switch (result) {
            case BundleFiles::ExportResult::Exported:
                Alert::run({tr("Success"), tr("Database exported successfully"), {tr("OK")}},
                           window);
                break;
            case BundleFiles::ExportResult::Refused:
                Alert::run({tr("Error"),
                            tr("A database cannot be exported onto itself, into its own folder "
                               "or into a folder that holds it."),
                            {tr("OK")}},
                           window);
                break;
            case BundleFiles::ExportResult::Failed:
                Alert::run({tr("Error"),
                            tr("The database could not be copied to “%1”.")
                                .arg(QDir::toNativeSeparators(target)),
                            {tr("OK")}},
                           window);
                break;
            }
            // `done` is optional here and gets true only for Exported; Refused and Failed both
            // give false after their alert.
            if (done)
                done(result == BundleFiles::ExportResult::Exported);
        },
        [](BundleFiles::ExportResult r) { return r == BundleFiles::ExportResult::Exported; });
}

void LibraryTransfers::openCSVSheet(DBEntry* entry, int mode)
{
    // The sheet is created without a parent here. `mode` decides whether it ends in a file (File)
    // or a mail (Mail).
    auto* sheet = new ExportCSVWindowController;
    sheet->displayAttachedTo(windowFor(entry), this, entry->name, entry->name, mode);
}

void LibraryTransfers::writeDatabaseCSV(const DBEntry& entry, const QString& file,
                                        CsvEncoding encoding, bool fieldsLabel, bool passwd,
                                        QWidget* window, std::function<void(int)> then)
{
    const QString source = bundlePathOf(entry.name);
    // The bundle is opened and read inside the stoppable work, away from the main thread. The
    // result is -1 when the open or the record read fails, and otherwise whatever CsvWriter
    // returns. The finishing step `then` gets that int unchanged.
    LibraryJob::startStoppable<int>(
        this, tr("Exporting"), tr("Exporting “%1” database…").arg(entry.displayName()), window,
        [source, file, encoding, fieldsLabel, passwd](const LibraryJob::Progress& progress) {
            ClosedBundle bundle;
            if (!bundle.openAsItIs(source) || !bundle.readRecords())
                return -1;
            const DBManager& store = bundle.store();
            return CsvWriter::createCSVToFile(file, store.structure().dbStructure(), fieldsLabel,
                                              passwd, store.records().dbData(), encoding,
                                              &ExportCSVWindowController::askUserAboutEncodingError,
                                              [&progress](qsizetype done, qsizetype total) {
                                                  // Each written row reports progress. Returning false
                                                  // once a stop is requested makes the writer end
                                                  // early.
                                                  progress.report(done, total);
                                                  return !progress.stopRequested();
                                              });
        },
        std::move(then), [](const int& result) { return result == CsvWriter::Written; });
}

void LibraryTransfers::showCSVError(int result, QWidget* window)
{
    // Stopped is silent. StoppedAtEncoding gets its own message. Every other value, including the
    // -1 of a bundle that would not open, reads as an unexpected error.
    if (result == CsvWriter::Stopped)
        return; // as the person asked
    Alert::run({tr("An error occurred exporting the file"),
                result == CsvWriter::StoppedAtEncoding
                    ? tr("Error: records content doesn't conform with the chosen encoding.")
                    : tr("Error: unexpected error."),
                {tr("OK")}},
               window);
}

void LibraryTransfers::exportCSVFile(const QString& path, CsvEncoding encoding, bool fieldsLabel,
                                     bool passwd, const QVariant& userInfo, Done done)
{
    // A no-op default lets every exit below call `done` exactly once without a null check.
    if (!done)
        done = [](bool) {};
    // The sheet's `userInfo` carries the bundle name. An entry removed since the sheet opened
    // gives null, and the export ends with false.
    DBEntry* entry = library_.entryNamed(userInfo.toString());
    if (!entry || !mayWritePasswords(bundlePathOf(entry->name), passwd)) {
        done(false);
        return;
    }
    // Held as a QPointer so that a window closed during the write is seen as null rather than as a
    // dangling pointer.
    const QPointer<QWidget> window = windowFor(entry);
    const QString name = entry->displayName();
    writeDatabaseCSV(*entry, path, encoding, fieldsLabel, passwd, window,
                     [window, name, done](int result) {
                         if (result == CsvWriter::Written)
                             Alert::run({tr("Success"),
                                         tr("Database “%1” exported successfully").arg(name),
                                         {tr("OK")}},
                                        window);
                         else
                             showCSVError(result, window);
                         done(result == CsvWriter::Written);
                     });
}

void LibraryTransfers::exportCSVFileToDropbox(CsvEncoding encoding, bool fieldsLabel, bool passwd,
                                              const QVariant& userInfo, Done done)
{
    if (!done)
        done = [](bool) {};
    DBEntry* entry = library_.entryNamed(userInfo.toString());
    if (!entry || !mayWritePasswords(bundlePathOf(entry->name), passwd)) {
        done(false);
        return;
    }
    // Each export writes into a folder of its own, removed when its window ends.
    auto folder = std::make_shared<PrivateFolder>(MailHelper::makePrivateFolder());
    if (folder->path.isEmpty()) {
        done(false);
        return;
    }
    const QString name = entry->displayName();
    // The file is named after the display name: "Books" gives "<private folder>/Books.csv",
    // uploaded to DropboxPaths::csvExport("Books").
    const QString file = QDir(folder->path).filePath(name + QStringLiteral(".csv"));
    writeDatabaseCSV(*entry, file, encoding, fieldsLabel, passwd, library_.libraryWindow(),
                     [this, folder, file, name, done](int result) {
                         if (result == CsvWriter::Written) {
                             // Set before startExport so the folder outlives this step; its
                             // removal now belongs to the cloud export.
                             folder->takenOn = true;
                             library_.cloud()->startExport({{file, DropboxPaths::csvExport(name)}},
                                                           folder->path);
                         } else {
                             showCSVError(result, library_.libraryWindow());
                         }
                         done(result == CsvWriter::Written);
                     });
}

bool LibraryTransfers::templateNameTaken(const QString& name) const
{
    // A file put into `Models` since the list was read counts too: it is not ours to replace.
    const NewDBController* chooser = library_.newDBController();
    // Either source is enough to make a name taken: the chooser's known templates, or anything at
    // all on disk at that path.
    return (chooser && chooser->templateExists(name)) ||
           DatabaseNames::somethingAt(templatePathOf(name));
}

void LibraryTransfers::exportTemplate(DBEntry* entry)
{
    const QString base = entry->displayName();
    const auto taken = [this](const QString& name) { return templateNameTaken(name); };
    // The prompt is pre-filled with a free name built from the display name, so accepting it as
    // offered never collides.
    const AlertResult answer = Alert::run({tr("Enter a name for the new template"),
                                           QString(),
                                           {tr("OK"), tr("Cancel")},
                                           true,
                                           false,
                                           DatabaseNames::uniqueTemplateName(base, taken)},
                                          library_.libraryWindow());
    // Button 0 is OK. Cancel, or a name that refuseUnusableName rejects after its own alert, ends
    // here.
    if (answer.button != 0 || library_.refuseUnusableName(answer.text))
        return;
    // A typed name that is already taken is quietly replaced by a fresh unique name from the
    // display name, not from the typed text. Typing "Books" when "Books" exists gives
    // uniqueTemplateName("Books", taken).
    const QString name =
        taken(answer.text) ? DatabaseNames::uniqueTemplateName(base, taken) : answer.text;
    // The template is built from the bundle's database file alone, read in the work step.
    const QString database = QDir(bundlePathOf(entry->name)).filePath(DBManager::kDatabaseFileName);
    const QString target = templatePathOf(name);
    LibraryJob::start<bool>(
        this, tr("Creating"), tr("Creating database template…"), library_.libraryWindow(),
        [database, target] { return TemplateFile::writeTemplate(database, target); },
        [this, name, target](bool ok) {
            if (!ok) {
                Alert::run(
                    {tr("Warning"), tr("Error during database template creation"), {tr("OK")}},
                    library_.libraryWindow());
                return;
            }
            // The new template is added to the chooser only when that window exists; otherwise it
            // shows up when the folder is next read.
            if (NewDBController* chooser = library_.newDBController())
                chooser->addTemplate(target, false, false);
            AlertRequest done{tr("Template exported as “%1”").arg(name),
                              tr("You will find it among the available templates when you "
                                 "create a new database."),
                              {tr("OK")}};
            done.icon = AlertIcon::Information;
            Alert::run(done, library_.libraryWindow());
        },
        [](bool done) { return done; });
}

// --- Imports ---------------------------------------------------------------------------------

void LibraryTransfers::refuseCorruptedFile(const QString& name, const QString& problem) const
{
    // An empty `problem` gives the short message; otherwise the reason is added after a colon.
    const QString text =
        problem.isEmpty()
            ? tr("Error during import of database “%1”. File is corrupted").arg(name)
            : tr("Error during import of database “%1”. File is corrupted: %2.").arg(name, problem);
    Alert::run({tr("Error"), text, {tr("OK")}}, library_.libraryWindow());
}

// Answers whether the import is underway or finished (true) or was refused at once (false); `done`
// gets the final outcome in both cases.
bool LibraryTransfers::importCardexoFile(const QString& path, std::function<void(bool)> done)
{
    if (!done)
        done = [](bool) {};
    if (!BundleArchive::isBundleArchive(path)) {
        // cleanPath drops a trailing separator first, so "Books.cardexo/" still yields "Books"
        // rather than an empty name.
        const QString name = QFileInfo(QDir::cleanPath(path)).completeBaseName();
        return importBundleFolder(path, name, std::move(done));
    }
    // A mailed bundle: unpacked in a private folder, then taken in like any bundle.
    const QString fileName = QFileInfo(path).fileName();
    // The archive extension is cut from the end of the file name by length, so "Books" followed by
    // kExtension gives "Books".
    const QString name = fileName.left(fileName.size() - BundleArchive::kExtension.size());
    auto folder = std::make_shared<PrivateFolder>(MailHelper::makePrivateFolder());
    if (folder->path.isEmpty()) {
        refuseCorruptedFile(name);
        done(false);
        return false;
    }
    // The unpacked bundle, or why the archive was refused.
    using Unpacked = std::pair<QString, QString>;
    LibraryJob::start<Unpacked>(
        this, tr("Importing"), tr("Importing “%1” database…").arg(name), library_.libraryWindow(),
        // The work holds the folder too: it is not removed under the unpacking.
        [path, folder] {
            QString problem;
            // An empty bundle path means the archive was refused; `problem` then says why, or
            // stays empty for the generic corrupted message.
            QString bundle = BundleArchive::unzipBundle(path, folder->path, {}, &problem);
            return Unpacked(std::move(bundle), std::move(problem));
        },
        [this, folder, name, done](const Unpacked& unpacked) {
            const QString& bundle = unpacked.first;
            if (bundle.isEmpty()) {
                refuseCorruptedFile(name, unpacked.second);
                done(false);
                return;
            }
            // The unpacked folder stays until its copy has been made.
            importBundleFolder(bundle, QFileInfo(bundle).completeBaseName(),
                               [folder, done](bool ok) { done(ok); });
        },
        [](const Unpacked& unpacked) { return !unpacked.first.isEmpty(); });
    return true;
}

namespace {

// Why the database file of the bundle folder `bundle` cannot be what it stands for, or empty:
// only a plain file is a database (a pipe would hang every read of it, a link lead anywhere).
// A missing file is left to the open, as for any damaged bundle.
QString databaseFileProblem(const QString& bundle)
{
    // lstat does not follow links, so a link at the database path is reported as a link instead of
    // being read through.
    const QByteArray file = QFile::encodeName(QDir(bundle).filePath(DBManager::kDatabaseFileName));
    struct stat st {};
    // A failed lstat, as for a missing file, is no problem here; the later open deals with it.
    if (::lstat(file.constData(), &st) != 0)
        return {};
    if (S_ISLNK(st.st_mode))
        return LibraryTransfers::tr("its database file is a link");
    if (S_ISDIR(st.st_mode))
        return LibraryTransfers::tr("its database file is a folder");
    // Checked in this order: link, folder, then anything that is not a regular file, such as a
    // pipe, socket or device.
    if (!S_ISREG(st.st_mode))
        return LibraryTransfers::tr("its database file is no plain file but a pipe or a device");
    return {};
}

// Why the copied bundle's database file holds no database of ours, or empty. A missing file is
// left to the open, as above.
QString databaseContentProblem(const QString& bundle)
{
    const QFileInfo file(QDir(bundle).filePath(DBManager::kDatabaseFileName));
    if (!file.exists())
        return {};
    // A zero-byte file is refused before the content check tries to read it.
    if (file.size() == 0)
        return LibraryTransfers::tr("its database file is empty");
    if (OutsideDatabase::bundleContent(bundle) == OutsideDatabase::Content::Unreadable)
        return LibraryTransfers::tr("its database file is no database this program can read");
    return {};
}

} // namespace

bool LibraryTransfers::importBundleFolder(const QString& path, const QString& name,
                                          std::function<void(bool)> done)
{
    const QFileInfo info(path);
    // A plain file at `path` is refused as corrupted. A missing path passes this check and fails
    // later at the copy, giving the import-error warning.
    if (info.exists() && !info.isDir()) {
        refuseCorruptedFile(name);
        done(false);
        return false;
    }
    // This early check on the source gives a precise message before any copy; the same check runs
    // again on the copy.
    if (const QString problem = databaseFileProblem(path); !problem.isEmpty()) {
        Alert::run({tr("Error"), tr("“%1” was not imported: %2.").arg(name, problem), {tr("OK")}},
                   library_.libraryWindow());
        done(false);
        return false;
    }
    // The name becomes a folder name in `Databases`.
    if (library_.refuseUnusableName(name)) {
        done(false);
        return false;
    }
    // The target name is chosen on the main thread before the work starts; taken names get a
    // unique variant from DatabaseNames.
    const QString bundleName = DatabaseNames::uniqueBundleName(FolderPaths::databasesPath(), name);
    const QString target = bundlePathOf(bundleName);
    // The copy is checked, not the source: nothing can change it in between. An older file is
    // upgraded by the open, whose picture conversion may be long; an unreadable one is still
    // listed.
    enum class Taken { Failed, Foreign, Unusable, Copied };
    // Shared so the finishing step can read the store that the work step opened, without opening
    // the bundle a second time.
    auto bundle = std::make_shared<ClosedBundle>();
    // Why a copy was Unusable, written by the work before its result is handed back.
    auto problem = std::make_shared<QString>();
    const QString converting = tr("Converting the pictures of “%1”…").arg(name);
    LibraryJob::startStoppable<Taken>(
        this, tr("Importing"), tr("Importing “%1” database…").arg(name), library_.libraryWindow(),
        [path, target, bundle, problem, converting](const LibraryJob::Progress& progress) {
            // A failed copy returns Failed; whatever is left at `target` is not removed here.
            if (!BundleFiles::importBundle(path, target))
                return Taken::Failed;
            // The folder may have changed since it was looked at; the copy is what counts.
            if (!databaseFileProblem(target).isEmpty()) {
                // A copy that does not pass is deleted before returning, so a rejected import
                // leaves nothing in `Databases`.
                QDir(target).removeRecursively();
                return Taken::Failed;
            }
            if (OutsideDatabase::isForeign(target)) {
                QDir(target).removeRecursively();
                return Taken::Foreign;
            }
            // An empty or unreadable file would be listed, then fail at its first open.
            *problem = databaseContentProblem(target);
            if (!problem->isEmpty()) {
                QDir(target).removeRecursively();
                return Taken::Unusable;
            }
            // The open's result is not checked, so the result is still Copied even when the open
            // gives up. Progress carries the picture-converting label, and a stop request makes
            // the callback return false.
            bundle->open(target, [&progress, converting](qsizetype done, qsizetype total) {
                progress.report(done, total, converting);
                return !progress.stopRequested();
            });
            return Taken::Copied;
        },
        [this, bundle, problem, target, bundleName, name, done](Taken taken) {
            QWidget* window = library_.libraryWindow();
            if (taken == Taken::Foreign) {
                library_.refuseForeignDatabase(name);
                done(false);
                return;
            }
            if (taken == Taken::Unusable) {
                Alert::run(
                    {tr("Error"), tr("“%1” was not imported: %2.").arg(name, *problem), {tr("OK")}},
                    window);
                done(false);
                return;
            }
            // Failed, the only value left, gets the generic warning.
            if (taken != Taken::Copied) {
                Alert::run({tr("Warning"),
                            tr("Error during import of “%1” database").arg(name),
                            {tr("OK")}},
                           window);
                done(false);
                return;
            }
            // The new entry is read from the store already opened in the work, then added and
            // selected.
            DBEntry* added =
                library_.addAndSelect(LibraryEntryReader::read(*bundle, target, bundleName));
            Alert::run(
                {tr("Success"), tr("Database “%1” imported successfully").arg(name), {tr("OK")}},
                window);
            library_.navController().popToRoot();
            // The new entry is put straight into renaming, after the library view has gone back to
            // its root.
            library_.startRename(added);
            done(true);
        },
        [](const Taken& taken) { return taken == Taken::Copied; });
    return true;
}

void LibraryTransfers::importTemplate(const QString& path)
{
    // Unlike the bundle import, this runs entirely on the calling thread, with no LibraryJob.
    const QString name = QFileInfo(QDir::cleanPath(path)).completeBaseName();
    QWidget* window = library_.libraryWindow();
    if (library_.refuseUnusableName(name))
        return;
    const QString target = templatePathOf(DatabaseNames::uniqueTemplateName(
        name, [this](const QString& n) { return templateNameTaken(n); }));
    // Copied aside first, so that a half-copied template is never listed; the copy is what is
    // checked, and it is on the disk before it is named.
    const TemporaryCopies::FilePlaced placed = TemporaryCopies::placeFile(
        path, target, CopyJournal(), FileCopy::Modes::FromUmask, [](const QString& staged) {
            // The staged copy is made readable and writable by its owner only, then checked for
            // foreign content. Either failing makes the check return false, and placeFile then
            // does not name the copy.
            return QFile::setPermissions(staged, QFile::ReadOwner | QFile::WriteOwner) &&
                   !TemplateFile::isForeign(staged);
        });
    // Refused is the answer placeFile gives when the check fails; every other non-Placed result
    // gets the generic warning.
    if (placed == TemporaryCopies::FilePlaced::Refused) {
        library_.refuseForeignDatabase(name);
        return;
    }
    if (placed != TemporaryCopies::FilePlaced::Placed) {
        Alert::run({tr("Warning"),
                    tr("Error during import of “%1” database template").arg(name),
                    {tr("OK")}},
                   window);
        return;
    }
    Alert::run(
        {tr("Success"), tr("Database template “%1” imported successfully").arg(name), {tr("OK")}},
        window);
    // The templates window is shown before the chooser is told, so addTemplate finds it when it
    // exists.
    library_.showTemplatesWindow();
    if (NewDBController* chooser = library_.newDBController())
        chooser->addTemplate(target, true, true);
}

ImportCSVWindowController* LibraryTransfers::showImportCSVWindow(const QString& path)
{
    // The caller receives the sheet; it is created without a parent here.
    auto* sheet = new ImportCSVWindowController;
    sheet->displayName(path, this, library_.libraryWindow());
    return sheet;
}

void LibraryTransfers::importedCSVDB(const QString& bundlePath)
{
    const QString bundleName = QFileInfo(bundlePath).fileName();
    // A database the list already holds under this bundle name is not added twice.
    if (library_.entryNamed(bundleName))
        return;
    ClosedBundle bundle;
    // The open's result is not checked; the entry is read and listed in either case.
    bundle.open(bundlePath);
    library_.addAndSelect(LibraryEntryReader::read(bundle, bundlePath, bundleName));
    library_.navController().popToRoot();
}

// --- Mail ------------------------------------------------------------------------------------

void LibraryTransfers::emailDBType(int kind)
{
    // Acts on the menu entry: kind 0 mails the bundle, 1 opens the CSV sheet in mail mode, 2 mails
    // a template. Any other kind does nothing.
    DBEntry* entry = menuEntry();
    if (!entry)
        return;
    switch (kind) {
    case 0:
        emailDB(entry);
        break;
    case 1:
        emailCSV(entry);
        break;
    case 2:
        emailTemplate(entry);
        break;
    default:
        break;
    }
}

void LibraryTransfers::mailFromPrivateFolder(
    const std::function<QString(const QString& folder)>& make)
{
    MailHelper::emailFromPrivateFolder(QString(),
                                       [&](const QString& folder) -> std::optional<QStringList> {
                                           const QString attachment = make(folder);
                                           // `make` returns an empty path on failure, which
                                           // becomes nullopt: no attachment list is handed back.
                                           if (attachment.isEmpty())
                                               return std::nullopt;
                                           return QStringList{attachment};
                                       });
}

void LibraryTransfers::emailDB(DBEntry* entry)
{
    const QString source = bundlePathOf(entry->name);
    const QString name = entry->displayName();
    // The folder is shared by both steps of the job. If zipping fails, it is deleted once they are
    // dropped.
    auto folder = std::make_shared<PrivateFolder>(MailHelper::makePrivateFolder());
    if (folder->path.isEmpty()) {
        qWarning("Error getting temporary directory");
        return;
    }
    // The attachment is named after the display name plus the archive extension.
    const QString zip = QDir(folder->path).filePath(name + BundleArchive::kExtension);
    LibraryJob::start<bool>(
        this, tr("Exporting"), tr("Exporting %1 database…").arg(name), windowFor(entry),
        [source, zip, folder] { return BundleArchive::zipBundle(source, zip); },
        [folder, zip](bool ok) {
            if (!ok) {
                qWarning() << "Error saving temporary db file" << zip;
                return;
            }
            // Set before mailing so the folder, and with it the zip, outlives this step.
            folder->takenOn = true;
            MailHelper::emailFromFolder(folder->path, QString(), {zip});
        });
}

void LibraryTransfers::emailCSV(DBEntry* entry)
{
    // The CSV is written later, once the sheet calls back; see exportCSVFileToEmail.
    openCSVSheet(entry, ExportCSVWindowController::Mail);
}

void LibraryTransfers::exportCSVFileToEmail(CsvEncoding encoding, bool fieldsLabel, bool passwd,
                                            const QVariant& userInfo, Done done)
{
    if (!done)
        done = [](bool) {};
    DBEntry* entry = library_.entryNamed(userInfo.toString());
    // Same guard as the file export: a missing entry or a refused access code ends with false and
    // writes nothing.
    if (!entry || !mayWritePasswords(bundlePathOf(entry->name), passwd)) {
        done(false);
        return;
    }
    auto folder = std::make_shared<PrivateFolder>(MailHelper::makePrivateFolder());
    if (folder->path.isEmpty()) {
        qWarning("Error getting temporary directory");
        done(false);
        return;
    }
    // As for Dropbox, the CSV is named after the display name inside a folder used only by this
    // export.
    const QString file = QDir(folder->path).filePath(entry->displayName() + QStringLiteral(".csv"));
    writeDatabaseCSV(*entry, file, encoding, fieldsLabel, passwd, library_.libraryWindow(),
                     [this, folder, file, done](int result) {
                         if (result == CsvWriter::Written) {
                             folder->takenOn = true;
                             MailHelper::emailFromFolder(folder->path, QString(), {file});
                         } else {
                             showCSVError(result, library_.libraryWindow());
                         }
                         done(result == CsvWriter::Written);
                     });
}

void LibraryTransfers::emailTemplate(DBEntry* entry)
{
    // Written synchronously inside mailFromPrivateFolder, not through a LibraryJob.
    const QString database = QDir(bundlePathOf(entry->name)).filePath(DBManager::kDatabaseFileName);
    const QString name = entry->displayName();
    mailFromPrivateFolder([&](const QString& folder) {
        const QString file = QDir(folder).filePath(name + DatabaseNames::kTemplateExtension);
        // A failed template write yields an empty path, which mailFromPrivateFolder treats as
        // nothing to attach.
        return TemplateFile::writeTemplate(database, file) ? file : QString();
    });
}

#include "moc_LibraryTransfers.cpp"
