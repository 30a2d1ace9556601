#pragma once

#include "SyncView.h"

#include <QStringList>

#include <functional>

// Records what a run shows, as short texts ("progress Connecting…", "error T / M", "end"), and
// can act when the restore view or a sync view shows (as a user would choose).
class RecordingSyncView : public SyncView {
public:
    QStringList events;
    QStringList alerts;     // "error T / M", "success M", "info M"
    int alertsAfterEnd = 0; // alerts shown once the sheet had ended
    RestoreView lastRestoreView;
    int restoreViews = 0;
    int sheetsEnded = 0;
    bool abortEnabled = false;
    int abortDisabled = 0; // times Stop was made unavailable
    std::function<void(const RestoreView&)> onRestoreView;
    QList<SyncListEntry> lastSyncTable;
    int structureConflicts = 0;
    int reviews = 0;
    std::function<void(const QList<SyncListEntry>&)> onSyncTable;
    std::function<void(const QList<StructureRow>&, const QList<StructureRow>&)> onStructure;
    std::function<void(MergeReview&)> onReview;
    std::function<void(const QString&)> onProgress;
    std::function<void(const QString&)> onAlert; // while the alert is up

    void showProgress(const QString& title) override
    {
        events << "progress " + title;
        if (onProgress)
            onProgress(title);
    }
    void enableAbortButton(bool enabled) override
    {
        abortEnabled = enabled;
        abortDisabled += enabled ? 0 : 1;
    }
    void showRestoreView(const RestoreView& view) override
    {
        lastRestoreView = view;
        ++restoreViews;
        events << "restoreView " + view.title;
        if (onRestoreView)
            onRestoreView(view);
    }
    void showSyncTable(const QList<SyncListEntry>& entries) override
    {
        lastSyncTable = entries;
        events << QStringLiteral("syncTable");
        if (onSyncTable)
            onSyncTable(entries);
    }
    void showStructureConflict(const QList<StructureRow>& here, const QList<StructureRow>& other,
                               const QString& name) override
    {
        ++structureConflicts;
        events << "structure " + name;
        if (onStructure)
            onStructure(here, other);
    }
    void showReviewConflict(MergeReview* review) override
    {
        ++reviews;
        events << "review " + review->databaseName;
        if (onReview)
            onReview(*review);
    }
    void showError(const QString& title, const QString& message) override
    {
        alert("error " + title + " / " + message);
    }
    void showSuccess(const QString& message) override { alert("success " + message); }
    void showInfo(const QString& message) override { alert("info " + message); }
    void alert(const QString& text)
    {
        alerts << text;
        if (sheetsEnded > 0)
            ++alertsAfterEnd;
        if (onAlert)
            onAlert(text);
    }
    void endSheet() override
    {
        ++sheetsEnded;
        events << QStringLiteral("end");
    }
};
