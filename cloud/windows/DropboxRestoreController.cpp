/*
 * Drives the restore sheet: display() shows the window busy and asks the gateway for the backup
 * list, and the delegate calls below fill the table and switch to picking. ok() makes a private
 * download folder and starts downloading the chosen backup. A download either hands its folder to
 * the owner through didDownloadFilesTo, or the folder is removed and the list comes back. Close,
 * Escape and Cancel all end in cancel(), which ended_ lets run only once.
 */
#include "DropboxRestoreController.h"

#include "Alert.h"
#include "DropboxListTable.h"
#include "FileFailure.h"
#include "TemporaryCopies.h"

#include <QCloseEvent>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QTableWidget>
#include <QTimer>
#include <QVBoxLayout>

DropboxRestoreController::DropboxRestoreController(QWidget* parent) : DropboxProgressWindow(parent)
{
    setWindowTitle(tr("Restore from Dropbox"));
    // As the gateway's import delegate, the window receives the list and download reports through
    // the dropboxController methods.
    gateway()->setImportDelegate(this);
    table_ = DropboxListTable::make(this, false);
    addPicker(table_, tr("Restore"));
    connect(table_->selectionModel(), &QItemSelectionModel::selectionChanged, this,
            [this] { ok_->setEnabled(!DropboxListTable::selectedRows(table_).isEmpty()); });
}

void DropboxRestoreController::display()
{
    showListing(tr("Retrieving backup list"));
    gateway()->getBackupList();
}

void DropboxRestoreController::ok()
{
    const QList<int> rows = DropboxListTable::selectedRows(table_);
    if (rows.isEmpty())
        return;
    folder_ = DropboxListTable::makeDownloadFolder(QStringLiteral("backup_imports"));
    // The folder is empty when it cannot be made; makeDownloadFolder has cleared FileFailure, so
    // the alert names this attempt's cause.
    if (folder_.isEmpty()) {
        Alert::run({tr("Error"), FileFailure::withCause(tr("Error creating destination folder"))},
                   this);
        return;
    }
    // The table allows a single selection, so the first row is the only one.
    const DropboxListEntry& entry = entries_[rows.first()];
    setPicking(false);
    setStatus(tr("Starting download…"));
    // The bar counts the files of the chosen backup.
    setBarMaximum(entry.files);
    gateway()->downloadBackup(entry.displayPath, folder_);
}

void DropboxRestoreController::cancel()
{
    // ended_ is also set after the folder is handed over, so a later close neither removes that
    // folder nor emits a cancel.
    if (ended_)
        return;
    ended_ = true;
    // Detaching first means no further report reaches the window while it hides.
    detachGateway();
    if (!folder_.isEmpty())
        TemporaryCopies::remove(folder_);
    hide();
    emit restoreDidCancel(this);
}

void DropboxRestoreController::closeEvent(QCloseEvent* event)
{
    // Qt's close is refused; cancel() hides the window and tells the owner instead.
    event->ignore();
    cancel();
}

void DropboxRestoreController::backToList(const QString& folder)
{
    TemporaryCopies::remove(folder);
    folder_.clear();
    setPicking(true);
    setStatus(tr("Select backup to restore"));
}

void DropboxRestoreController::updateProgressNameAndValue(const QString& name, qint64 count)
{
    setProgressName(tr("Downloading “%1” database…"), name, count);
}

void DropboxRestoreController::dropboxControllerGetListError(DropboxController*)
{
    // The alert can run an event loop in which the window is deleted; the QPointer shows whether
    // it still exists.
    const QPointer<DropboxRestoreController> self(this);
    Alert::run({tr("Error"), tr("Error retrieving backup list.")}, this);
    if (self)
        cancel();
}

void DropboxRestoreController::dropboxControllerGetListAborted(DropboxController*)
{
    // The "Stopping…" status stays up for the pause before the window cancels.
    QTimer::singleShot(stopPause(), this, &DropboxRestoreController::cancel);
}

void DropboxRestoreController::dropboxControllerDidGetList(DropboxController*,
                                                           const QList<DropboxListEntry>& entries)
{
    entries_ = entries;
    DropboxListTable::fill(table_, entries_, false);
    // The first row shows as chosen: it is, so Restore can go at once.
    if (!entries_.isEmpty())
        table_->selectRow(0);
    setPicking(true);
    setStatus(tr("Select backup to restore"));
}

void DropboxRestoreController::dropboxControllerDidImportBackup(DropboxController*,
                                                                const QString& folder)
{
    AlertRequest request;
    request.messageText = tr("Info");
    request.informativeText = tr("All files have been downloaded successfully!");
    request.buttons = {tr("Proceed to restore"), tr("Cancel")};
    // The sheet may be closed while the alert is up: an answer then is "dismissed".
    const QPointer<DropboxRestoreController> self(this);
    const int answer = Alert::run(request, this).button;
    // When the window has gone during the alert, nobody receives the folder, so it is removed.
    if (!self) {
        TemporaryCopies::remove(folder);
        return;
    }
    // Answer 0 is the first button, "Proceed to restore"; any other answer, dismissal included,
    // goes back to the list.
    if (answer == 0) {
        ended_ = true;
        hide();
        emit didDownloadFilesTo(this, folder);
        return;
    }
    backToList(folder);
}

void DropboxRestoreController::dropboxControllerDidImportBackupWithErrors(DropboxController*,
                                                                          const QString& folder)
{
    // The folder is removed and the list shown before the error alert appears over it.
    backToList(folder);
    Alert::run({tr("Error"), FileFailure::withCause(tr("Error during the download process."))},
               this);
}

void DropboxRestoreController::dropboxControllerDidImportBackupAborted(DropboxController*,
                                                                       const QString& folder)
{
    // The folder is copied into the lambda because the reference argument would not outlive this
    // call.
    QTimer::singleShot(stopPause(), this, [this, folder] { backToList(folder); });
}

#include "moc_DropboxRestoreController.cpp"
