/*
 * Declares the restore sheet: a progress window with a single-selection table picker, which is
 * also the gateway's import delegate. Escape (reject), close and the picker's Cancel all go
 * through cancel(), and OK goes through ok(). After didDownloadFilesTo, ended_ keeps cancel() from
 * emitting restoreDidCancel or removing the handed-over folder.
 */
#pragma once

#include "DropboxProgressWindow.h"

class QPushButton;
class QTableWidget;

// Picks one Dropbox backup and downloads its bundles into a private temporary folder for the
// library's restore.
class DropboxRestoreController : public DropboxProgressWindow, public DropboxImportDelegate {
    Q_OBJECT
public:
    explicit DropboxRestoreController(QWidget* parent = nullptr);

    void display();
    void ok();
    void cancel();

    QTableWidget* table() const { return table_; }
    QPushButton* okButton() const { return ok_; }

signals:
    void restoreDidCancel(DropboxRestoreController* controller);
    void didDownloadFilesTo(DropboxRestoreController* controller, const QString& folder);

protected:
    void closeEvent(QCloseEvent* event) override;
    // Escape and other rejects go through cancel() rather than QDialog's own closing.
    void reject() override { cancel(); }
    void pick() override { ok(); }
    void cancelPicking() override { cancel(); }

private:
    void backToList(const QString& folder);
    void updateProgressNameAndValue(const QString& name, qint64 count) override;
    void updateProgressIncrease(double increase) override { increaseBar(increase); }
    void dropboxControllerGetListError(DropboxController*) override;
    void dropboxControllerGetListAborted(DropboxController*) override;
    void dropboxControllerDidGetList(DropboxController*,
                                     const QList<DropboxListEntry>& entries) override;
    void dropboxControllerDidImportBackup(DropboxController*, const QString& folder) override;
    void dropboxControllerDidImportBackupWithErrors(DropboxController*,
                                                    const QString& folder) override;
    void dropboxControllerDidImportBackupAborted(DropboxController*,
                                                 const QString& folder) override;

    QTableWidget* table_ = nullptr;
    QList<DropboxListEntry> entries_;
    // The current attempt's download folder; empty when there is none.
    QString folder_;
    // Set once the owner has been told of an outcome; cancel() then does nothing.
    bool ended_ = false;
};
