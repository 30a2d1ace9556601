/*
 * Lists the Dropbox exports in three tabs by extension, downloads the picked ones into a fresh
 * folder and asks before handing the local paths on. The gateway's callbacks drive the window: a
 * listing fills the tables and opens picking, a download outcome leads to a confirming alert, and
 * errors or aborts return to the list or cancel. folder_ holds the current downloads and is
 * removed whenever the user goes back or cancels; it is kept only when the import is confirmed.
 * ended_ lets cancel run once and marks a confirmed import.
 */
#include "DropboxImportController.h"

#include "Alert.h"
#include "DropboxListTable.h"
#include "FileFailure.h"
#include "TemporaryCopies.h"

#include <QCloseEvent>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QTabWidget>
#include <QTableWidget>
#include <QTimer>
#include <QVBoxLayout>

namespace {
const char* const kTabNames[] = {"Cardexo", "Text", "Templates"};
}

DropboxImportController::DropboxImportController(QWidget* parent) : DropboxProgressWindow(parent)
{
    setWindowTitle(tr("Import from Dropbox"));
    gateway()->setImportDelegate(this);
    tabs_ = new QTabWidget(this);
    // Three tabs, matching kTabNames and the three fixed-size arrays: tab 0 is bundles, 1 text
    // files, 2 templates.
    for (int tab = 0; tab < 3; ++tab) {
        tables_[tab] = DropboxListTable::make(tabs_, true);
        tabs_->addTab(tables_[tab], tr(kTabNames[tab]));
        connect(tables_[tab]->selectionModel(), &QItemSelectionModel::selectionChanged, this,
                &DropboxImportController::selectionChanged);
    }
    addPicker(tabs_, tr("Import"));
}

DropboxImportController::~DropboxImportController() = default;

void DropboxImportController::display()
{
    showListing(tr("Retrieving files list"));
    gateway()->getExportedList();
}

void DropboxImportController::selectionChanged()
{
    bool any = false;
    for (int tab = 0; tab < 3; ++tab) {
        const qsizetype count = DropboxListTable::selectedRows(tables_[tab]).size();
        any = any || count > 0;
        // Tab 0's name is shown as it stands, the others translated; with 2 selected rows the
        // third tab reads "Templates - 2".
        const QString name = tab == 0 ? QString::fromLatin1(kTabNames[0]) : tr(kTabNames[tab]);
        tabs_->setTabText(tab, count ? QStringLiteral("%1 - %2").arg(name).arg(count) : name);
    }
    ok_->setEnabled(any);
}

void DropboxImportController::removeDownloads()
{
    if (!folder_.isEmpty())
        TemporaryCopies::remove(folder_);
    folder_.clear();
}

void DropboxImportController::ok()
{
    // Downloads of an earlier pick are removed before a new folder is made.
    removeDownloads();
    folder_ = DropboxListTable::makeDownloadFolder(QStringLiteral("imports"));
    if (folder_.isEmpty()) {
        Alert::run({tr("Error"), FileFailure::withCause(tr("Error creating destination folder"))},
                   this);
        return;
    }
    // Bundles first, then templates, then text files.
    QStringList paths;
    qint64 files = 0;
    // The bar's maximum sums each picked entry's files count; a bundle of 5 and a text file of 1
    // give 6.
    for (int tab : {0, 2, 1}) {
        for (int row : DropboxListTable::selectedRows(tables_[tab])) {
            paths.append(entries_[tab][row].displayPath);
            files += entries_[tab][row].files;
        }
    }
    setPicking(false);
    setBarMaximum(files);
    setStatus(tr("Starting download…"));
    gateway()->downloadFiles(paths, folder_);
}

void DropboxImportController::cancel()
{
    // Runs once; after a confirmed import it also does nothing, so a later close keeps the files
    // the library reads.
    if (ended_)
        return;
    ended_ = true;
    // A job still running stops and reports nothing more.
    detachGateway();
    removeDownloads();
    hide();
    emit importDidCancel(this);
}

void DropboxImportController::closeEvent(QCloseEvent* event)
{
    // The close is always ignored; cancel hides the window instead.
    event->ignore();
    cancel();
}

void DropboxImportController::updateProgressNameAndValue(const QString& name, qint64 count)
{
    setProgressName(tr("Downloading “%1”…"), name, count);
}

void DropboxImportController::dropboxControllerGetListError(DropboxController*)
{
    QTimer::singleShot(stopPause(), this, [this] {
        // Alert::run returns only once answered, and the window may be deleted meanwhile, so the
        // QPointer is checked before cancel.
        const QPointer<DropboxImportController> self(this);
        Alert::run({tr("Error"), tr("Error retrieving database list")}, this);
        if (self)
            cancel();
    });
}

void DropboxImportController::dropboxControllerGetListAborted(DropboxController*)
{
    // An aborted listing closes the import after the pause.
    QTimer::singleShot(stopPause(), this, &DropboxImportController::cancel);
}

void DropboxImportController::dropboxControllerDidGetList(DropboxController*,
                                                          const QList<DropboxListEntry>& entries)
{
    // Earlier lists are dropped so that row indices match the newly filled tables.
    for (auto& list : entries_)
        list.clear();
    for (const DropboxListEntry& entry : entries) {
        const QString extension = extensionOf(entry.path);
        // cardexo goes to tab 0, cardexotemplate to tab 2, and every other extension to tab 1.
        const int tab = extension == QLatin1String("cardexo")           ? 0
                        : extension == QLatin1String("cardexotemplate") ? 2
                                                                        : 1;
        entries_[tab].append(entry);
    }
    for (int tab = 0; tab < 3; ++tab)
        DropboxListTable::fill(tables_[tab], entries_[tab], true);
    setPicking(true);
    setStatus(QStringLiteral("Select the files to import.\nYou can select multiple files across "
                             "all tabs."));
}

void DropboxImportController::askToImport(const QString& message, const QString& informative,
                                          const QStringList& imported)
{
    AlertRequest request;
    request.messageText = message;
    request.informativeText = informative;
    request.buttons = {tr("Proceed to import"), tr("Cancel")};
    // The sheet may be closed while the alert is up: an answer then is "dismissed".
    const QPointer<DropboxImportController> self(this);
    const int answer = Alert::run(request, this).button;
    if (!self)
        return;
    if (answer == 0) {
        // Setting ended_ stops a later cancel from removing the downloads or reporting a cancel.
        ended_ = true;
        hide();
        // The downloaded files stay for the library to read.
        emit didImportFiles(this, imported);
        return;
    }
    // Any other answer, Cancel or a dismissal, removes the downloads and shows the list again.
    backToList();
}

void DropboxImportController::backToList()
{
    removeDownloads();
    setPicking(true);
    setStatus(QStringLiteral("Select the files to import.\nYou can select multiple files across "
                             "all tabs."));
}

void DropboxImportController::dropboxControllerDidImport(DropboxController*,
                                                         const QStringList& imported)
{
    askToImport(tr("Info"), tr("All files have been downloaded successfully!"), imported);
}

void DropboxImportController::dropboxControllerDidImportWithErrors(DropboxController*,
                                                                   const DownloadOutcome& outcome)
{
    // Paths become base names joined by a comma and a newline, so two failed files list on two
    // lines.
    const auto namesOf = [](const QStringList& paths) {
        QStringList names;
        for (const QString& path : paths)
            names.append(baseName(path));
        return names.join(QStringLiteral(",\n"));
    };
    const QString missing = FileFailure::withCause(
        tr("These files have not been downloaded: %1").arg(namesOf(outcome.errors)));
    if (outcome.imported.isEmpty()) {
        // Nothing to go on with: the list comes back for another choice.
        const QPointer<DropboxImportController> self(this);
        Alert::run({tr("Nothing has been imported."), missing}, this);
        if (self)
            backToList();
        return;
    }
    // Some files came: the alert names both the missing and the downloaded ones, and only the
    // downloaded paths go on.
    askToImport(tr("Warning"),
                missing + QStringLiteral("\n\n") +
                    tr("These files will be imported: %1").arg(namesOf(outcome.imported)),
                outcome.imported);
}

void DropboxImportController::dropboxControllerDidImportAborted(DropboxController*,
                                                                const DownloadOutcome&)
{
    // An aborted download returns to the list after the pause; its outcome is not used.
    QTimer::singleShot(stopPause(), this, [this] { backToList(); });
}

#include "moc_DropboxImportController.cpp"
