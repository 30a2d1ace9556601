#pragma once

#include "BackupListEntry.h"
#include "MergeResolver.h"
#include "SyncListEntry.h"

#include <QList>
#include <QString>

// What a run shows: its sheet with the progress view or the restore view, and its alerts. The
// sync manager calls these on the main thread only; the UI target implements them with widgets,
// tests with a recording fake.
class SyncView {
public:
    virtual ~SyncView() = default;

    // The sheet, on the progress view with this title; shows it when it is not shown yet.
    virtual void showProgress(const QString& title) = 0;
    virtual void enableAbortButton(bool enabled) = 0;

    // What the restore view shows for one backup list.
    struct RestoreView {
        QString title;         // "Restore from backup", "Delete iOS device backup", ...
        QString info;          // the sentence under it
        QString actionTitle;   // "Restore" or "Delete"
        bool deletion = false; // several rows may be chosen, no templates box
        bool deviceRestore = false;
        QList<BackupListEntry> backups;
    };
    virtual void showRestoreView(const RestoreView& view) = 0;

    // The sync run's views, each answered through the sync manager (syncTableAnswered,
    // structureAnswered, reviewAnswered) while the run waits. The review's flags may be changed
    // until the answer; the run does not touch it meanwhile.
    virtual void showSyncTable(const QList<SyncListEntry>& entries) = 0;
    virtual void showStructureConflict(const QList<StructureRow>& here,
                                       const QList<StructureRow>& other,
                                       const QString& databaseName) = 0;
    virtual void showReviewConflict(MergeReview* review) = 0;
    // What the two dialogs call the other side ("iOS device", "Cloud Folder").
    virtual void setOtherSide(const QString& name) { Q_UNUSED(name) }

    // Modal alerts: an error with its title and sentence, a success with its message.
    virtual void showError(const QString& title, const QString& message) = 0;
    virtual void showSuccess(const QString& message) = 0;
    // A note that is no failure, such as a missing cloud-drive folder.
    virtual void showInfo(const QString& message) = 0;

    // The run has ended: the sheet goes.
    virtual void endSheet() = 0;
};
