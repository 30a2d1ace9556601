#pragma once

#include "DropboxProgressWindow.h"

class QPushButton;
class QTabWidget;
class QTableWidget;

// Picks exported bundles, text files and templates on Dropbox (three tabs), downloads them into
// a private temporary folder and hands the local paths on.
class DropboxImportController : public DropboxProgressWindow, public DropboxImportDelegate {
    Q_OBJECT
public:
    explicit DropboxImportController(QWidget* parent = nullptr);
    ~DropboxImportController() override;

    // Shows the window and lists the exports.
    void display();
    void ok();
    void cancel();

    QTabWidget* tabs() const { return tabs_; }
    QTableWidget* table(int tab) const { return tables_[tab]; }
    QPushButton* okButton() const { return ok_; }
    QString downloadFolder() const { return folder_; }

signals:
    void importDidCancel(DropboxImportController* controller);
    void didImportFiles(DropboxImportController* controller, const QStringList& paths);

protected:
    void closeEvent(QCloseEvent* event) override;
    void reject() override { cancel(); }
    void pick() override { ok(); }
    void cancelPicking() override { cancel(); }

private:
    void selectionChanged();
    void removeDownloads();
    // The downloads go and the list shows again for another choice.
    void backToList();
    void updateProgressNameAndValue(const QString& name, qint64 count) override;
    void updateProgressIncrease(double increase) override { increaseBar(increase); }
    void dropboxControllerGetListError(DropboxController*) override;
    void dropboxControllerGetListAborted(DropboxController*) override;
    void dropboxControllerDidGetList(DropboxController*,
                                     const QList<DropboxListEntry>& entries) override;
    void dropboxControllerDidImport(DropboxController*, const QStringList& imported) override;
    void dropboxControllerDidImportWithErrors(DropboxController*,
                                              const DownloadOutcome& outcome) override;
    void dropboxControllerDidImportAborted(DropboxController*, const DownloadOutcome&) override;
    void askToImport(const QString& message, const QString& informative,
                     const QStringList& imported);

    QTabWidget* tabs_ = nullptr;
    QTableWidget* tables_[3] = {};
    QList<DropboxListEntry> entries_[3];
    QString folder_;
    bool ended_ = false;
};
