/*
 * Drives the gateway's export and backup from a progress window and turns each of the six delegate
 * callbacks into the end of the run. Success and error show an alert and then emit exportDidEnd;
 * an abort waits stopPause and ends with no alert. Closing or rejecting never closes the window
 * directly: while Stop shows, it aborts the job, and the window goes when the job reports back.
 */
#include "DropboxExportController.h"

#include "Alert.h"

#include <QCloseEvent>
#include <QDateTime>
#include <QDir>
#include <QPushButton>
#include <QTimer>

DropboxExportController::DropboxExportController(QWidget* parent) : DropboxProgressWindow(parent)
{
    setWindowTitle(tr("Dropbox"));
    gateway()->setExportDelegate(this);
}

qint64 DropboxExportController::fileCount(const QList<UploadItem>& items)
{
    qint64 count = 0;
    for (const UploadItem& item : items) {
        ++count;
        // A bundle counts itself plus one per entry of its images folder, hidden ones included;
        // two bundles of 3 pictures each and one text file give 4 + 4 + 1 = 9.
        if (item.isBundle())
            count += QDir(item.source + QStringLiteral("/images/"))
                         .entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden)
                         .size();
    }
    return count;
}

void DropboxExportController::exportFiles(const QList<UploadItem>& items)
{
    setBarMaximum(fileCount(items));
    setStatus(tr("Uploading…"));
    setWindowModality(Qt::NonModal);
    show();
    raise();
    activateWindow();
    gateway()->exportFiles(items);
}

void DropboxExportController::backupWithFiles(const QList<UploadItem>& items, QWidget* window)
{
    setBarMaximum(fileCount(items));
    setStatus(tr("Backing up…"));
    if (window) {
        // Becomes a sheet of the library's top-level window; with no window it stays a window of
        // its own.
        setParent(window->window(), windowFlags() | Qt::Sheet);
        setWindowModality(Qt::WindowModal);
    }
    open();
    // The backup folder's name is derived from the current time.
    gateway()->backupFiles(DropboxPaths::backupFolder(QDateTime::currentDateTime()), items);
}

void DropboxExportController::closeEvent(QCloseEvent* event)
{
    // Closing the window is a Stop; the window closes once the job has ended.
    event->ignore();
    // When Stop is hidden, the close does nothing at all.
    if (stopButton()->isVisible())
        abort();
}

void DropboxExportController::reject()
{
    if (stopButton()->isVisible())
        abort();
}

void DropboxExportController::updateProgressNameAndValue(const QString& name, qint64 count)
{
    setProgressName(tr("Uploading “%1” database…"), name, count);
}

void DropboxExportController::end(const QString& message, const QString& informative)
{
    // Hidden, not closed, so closeEvent does not turn the end into another Stop.
    hide();
    if (!message.isEmpty()) {
        AlertRequest request;
        request.messageText = message;
        request.informativeText = informative;
        Alert::run(request, parentWidget());
    }
    emit exportDidEnd(this);
}

void DropboxExportController::endAfterPause()
{
    // An abort ends with an empty message, so no alert, after the pause stopPause gives.
    QTimer::singleShot(stopPause(), this, [this] { end({}, {}); });
}

void DropboxExportController::dropboxControllerDidExport(DropboxController*)
{
    end(tr("Success!"), tr("File exported successfully!"));
}

void DropboxExportController::dropboxControllerDidExportWithErrors(DropboxController*,
                                                                   const QStringList&,
                                                                   const QList<UploadItem>&)
{
    end(tr("Error"), tr("Error exporting file"));
}

void DropboxExportController::dropboxControllerDidExportAborted(DropboxController*)
{
    endAfterPause();
}

void DropboxExportController::dropboxControllerDidBackup(DropboxController*)
{
    end(tr("Backup succeeded"),
        tr("The backup process was successfully completed. Your data is now backed up."));
}

void DropboxExportController::dropboxControllerDidBackupWithErrors(DropboxController*,
                                                                   const QString& message)
{
    end(tr("Error"), message);
}

void DropboxExportController::dropboxControllerDidBackupAborted(DropboxController*)
{
    endAfterPause();
}

#include "moc_DropboxExportController.cpp"
