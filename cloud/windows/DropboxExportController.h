#pragma once

#include "DropboxProgressWindow.h"

// The progress of a Dropbox export (a window of its own) or backup (a sheet on the library's
// window), with Stop; the result alert follows, then `exportDidEnd`, in every case.
class DropboxExportController : public DropboxProgressWindow, public DropboxExportDelegate {
    Q_OBJECT
public:
    explicit DropboxExportController(QWidget* parent = nullptr);

    void exportFiles(const QList<UploadItem>& items);
    // Each item a bundle of the library; they go into a new dated backup folder.
    void backupWithFiles(const QList<UploadItem>& items, QWidget* window);

    // The bar's maximum: one per item plus, for a bundle, one per picture.
    static qint64 fileCount(const QList<UploadItem>& items);

signals:
    void exportDidEnd(DropboxExportController* controller);

protected:
    void closeEvent(QCloseEvent* event) override;
    void reject() override;

private:
    void updateProgressNameAndValue(const QString& name, qint64 count) override;
    void updateProgressIncrease(double increase) override { increaseBar(increase); }
    void dropboxControllerDidExport(DropboxController*) override;
    void dropboxControllerDidExportWithErrors(DropboxController*, const QStringList&,
                                              const QList<UploadItem>&) override;
    void dropboxControllerDidExportAborted(DropboxController*) override;
    void dropboxControllerDidBackup(DropboxController*) override;
    void dropboxControllerDidBackupWithErrors(DropboxController*, const QString& message) override;
    void dropboxControllerDidBackupAborted(DropboxController*) override;
    // Closes the window, shows the alert (none for an empty message) and reports the end.
    void end(const QString& message, const QString& informative);
    void endAfterPause();
};
