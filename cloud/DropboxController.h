#pragma once

#include "DropboxDelegates.h"
#include "DropboxDownloadJobs.h"
#include "DropboxJobHost.h"
#include "DropboxListJobs.h"
#include "DropboxSession.h"
#include "DropboxSteps.h"
#include "DropboxTypes.h"
#include "DropboxUploadJobs.h"
#include "JobTask.h"

#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>

#include <functional>

// The gateway between the program and the user's Dropbox. It runs one job at a time: the lists
// (DropboxListJobs), exports and backups (DropboxUploadJobs), imports and restores
// (DropboxDownloadJobs), each a straight sequence of steps on the main thread (JobTask) run by
// DropboxSteps; the account is DropboxSession's. The network work itself is the client's,
// asynchronous. Reports reach the delegates on the main thread. Each Dropbox window owns one
// gateway and hands it back with release(), which lets it finish its clean-up before it goes.
class DropboxController : public QObject, private DropboxJobHost {
    Q_OBJECT
public:
    explicit DropboxController(QObject* parent = nullptr);
    ~DropboxController() override;

    // An account is linked; no network traffic.
    static bool isLinked() { return DropboxSession::isLinked(); }
    // Runs when a request was refused with HTTP 401 (the widgets set it to the account alert).
    static void setAccountCheck(std::function<void()> check)
    {
        DropboxSession::setAccountCheck(std::move(check));
    }
    // Requests in flight at once within one pooled step (the network allows 6 a host).
    static constexpr int kTransfersInFlight = DropboxSteps::kTransfersInFlight;
    // A request of a pooled step refused as too busy (HTTP 429 or 503, which concurrent writes
    // can draw) is tried again after a pause growing by this much each time (1 s; tests
    // shorten it), up to kBusyRetries times.
    static void setBusyPause(int ms) { DropboxSteps::setBusyPause(ms); }
    static constexpr int kBusyRetries = DropboxSteps::kBusyRetries;

    void setImportDelegate(DropboxImportDelegate* delegate) { importDelegate_ = delegate; }
    void setExportDelegate(DropboxExportDelegate* delegate) { exportDelegate_ = delegate; }

    // Fetches the linked account; `done` runs on success only, on the main thread.
    void userInfoWithCompletionHandler(std::function<void(const DropboxAccount&)> done)
    {
        session_.userInfoWithCompletionHandler(this, std::move(done));
    }
    QString userName() const { return session_.userName(); }

    // Ends the current job: it reports its abort.
    void stop();
    void cancelAllRequests();
    // The owner lets go: no report reaches a delegate again; the gateway deletes itself once
    // its worker and every request it issued have ended.
    void release();
    bool isRunning() const { return running_; }

    // Jobs; each returns at once and ends with exactly one report.
    void getBackupList();
    void getExportedList();
    void exportFiles(const QList<UploadItem>& items);
    void backupFiles(const QString& backupFolder, const QList<UploadItem>& items);
    void downloadFiles(const QStringList& remotePaths, const QString& localFolder);
    void downloadBackup(const QString& remoteFolder, const QString& localFolder);

signals:
    // Every job's start, and its end after its report (tests wait on it).
    void jobStarted();
    void jobFinished();

private:
    void startJob(JobTask<> job);
    void jobEnded();
    void deleteWhenDone();
    void post(std::function<void()> report);
    // DropboxJobHost
    void announce(const QString& name, qint64 count) override;
    void
    reportToImport(std::function<void(DropboxImportDelegate&, DropboxController*)> report) override;
    void
    reportToExport(std::function<void(DropboxExportDelegate&, DropboxController*)> report) override;

    DropboxSteps steps_;
    DropboxSession session_;
    DropboxListJobs lists_;
    DropboxUploadJobs uploads_;
    DropboxDownloadJobs downloads_;
    JobTask<> job_;
    bool running_ = false;
    bool released_ = false;
    DropboxImportDelegate* importDelegate_ = nullptr;
    DropboxExportDelegate* exportDelegate_ = nullptr;
};
