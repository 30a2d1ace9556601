#pragma once

#include "MergeResolver.h"
#include "SyncView.h"

#include <QList>
#include <QString>

// A backup run's sheet and alerts, unseen; a failure is kept for the bench to print.
class QuietBackupView : public SyncView {
public:
    QString failure;
    void showProgress(const QString&) override {}
    void enableAbortButton(bool) override {}
    void showRestoreView(const RestoreView&) override {}
    void showError(const QString& title, const QString& message) override
    {
        failure = title + QStringLiteral(": ") + message;
    }
    void showSuccess(const QString&) override {}
    void showInfo(const QString&) override {}
    void endSheet() override {}
    // A backup asks nothing of the sync dialogs.
    void showSyncTable(const QList<SyncListEntry>&) override {}
    void showStructureConflict(const QList<StructureRow>&, const QList<StructureRow>&,
                               const QString&) override
    {
    }
    void showReviewConflict(MergeReview*) override {}
};
