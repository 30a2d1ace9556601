#pragma once

#include "BackupListModel.h"
#include "SyncManager.h"
#include "SyncTableModel.h"
#include "SyncView.h"

#include <QDialog>
#include <QPointer>

class QCheckBox;
class QLabel;
class QProgressBar;
class QPushButton;
class QStackedWidget;
class QTableView;
class ReviewConflictView;
class StructureConflictView;

// The sheet of one run, attached to a window: the progress view (a line of text, a busy bar and
// Stop), the restore view (the backup list, the templates box and the action button), the sync
// table, the structure and review dialogs of a merge, and the run's alerts. Thin: every button goes
// to the sync manager.
class SyncSheet : public QDialog, public SyncView {
    Q_OBJECT
public:
    explicit SyncSheet(QWidget* window);

    // Not owned; set before the run starts.
    void setManager(SyncManager* manager) { manager_ = manager; }

    // SyncView
    void showProgress(const QString& title) override;
    void enableAbortButton(bool enabled) override;
    void showRestoreView(const RestoreView& view) override;
    void showSyncTable(const QList<SyncListEntry>& entries) override;
    void showStructureConflict(const QList<StructureRow>& here, const QList<StructureRow>& other,
                               const QString& databaseName) override;
    void showReviewConflict(MergeReview* review) override;
    void setOtherSide(const QString& name) override;
    void showError(const QString& title, const QString& message) override;
    void showSuccess(const QString& message) override;
    void showInfo(const QString& message) override;
    void endSheet() override;

    QLabel* progressTitle() const { return progressTitle_; }
    QPushButton* abortButton() const { return abort_; }
    QTableView* backupsTable() const { return table_; }
    QCheckBox* restoreTemplates() const { return templates_; }
    QPushButton* manageBackupButton() const { return action_; }
    QPushButton* detailsButton() const { return details_; }
    bool showingRestoreView() const;
    QTableView* syncTable() const { return syncTable_; }
    QPushButton* syncButton() const { return sync_; }
    QPushButton* syncCancelButton() const { return syncCancel_; }
    StructureConflictView* structureView() const { return structureView_; }
    ReviewConflictView* reviewView() const { return reviewView_; }
    // Which page shows: "progress", "restore", "syncTable", "structure" or "review".
    QString currentPage() const;

protected:
    void reject() override; // Escape stops or cancels, as the visible button does

private:
    enum Page { ProgressPage, RestorePage, SyncTablePage, StructurePage, ReviewPage };
    void showPage(Page page);
    void buildSyncPages();
    void manageBackupAction();
    void selectionChanged();
    void showDetails();
    QList<int> selectedRows() const;

    QPointer<SyncManager> manager_;
    QStackedWidget* pages_ = nullptr;
    QLabel* progressTitle_ = nullptr;
    QProgressBar* progressBar_ = nullptr;
    QPushButton* abort_ = nullptr;
    QLabel* restoreTitle_ = nullptr;
    QLabel* restoreInfo_ = nullptr;
    QTableView* table_ = nullptr;
    BackupListModel model_;
    QCheckBox* templates_ = nullptr;
    QPushButton* details_ = nullptr;
    QPushButton* action_ = nullptr;
    QPushButton* cancel_ = nullptr;
    RestoreView restoreView_;
    QTableView* syncTable_ = nullptr;
    SyncTableModel syncModel_;
    QPushButton* sync_ = nullptr;
    QPushButton* syncCancel_ = nullptr;
    StructureConflictView* structureView_ = nullptr;
    ReviewConflictView* reviewView_ = nullptr;
};
