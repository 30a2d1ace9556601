#pragma once

#include "DropboxClient.h"
#include "DropboxDelegates.h"
#include "DropboxSteps.h"
#include "DropboxTypes.h"
#include "JobTask.h"
#include "RequestPool.h"

#include <QHash>
#include <QList>
#include <QObject>

#include <functional>

// The gateway between the program and the user's Dropbox. A job is a straight sequence of steps
// run on the main thread as a task (JobTask) that waits for each step's answer; the steps and
// their requests are run by DropboxSteps. The network work itself is the client's,
// asynchronous. Reports reach the delegates on the main thread. Each Dropbox window owns
// one gateway and hands it back with release(), which lets it finish its clean-up before it goes.
class DropboxController : public QObject {
    Q_OBJECT
public:
    explicit DropboxController(QObject* parent = nullptr);
    ~DropboxController() override;

    // An account is linked; no network traffic.
    static bool isLinked();
    // Runs when a request was refused with HTTP 401 (the widgets set it to the account alert).
    static void setAccountCheck(std::function<void()> check);
    // Requests in flight at once within one pooled step (the network allows 6 a host).
    static constexpr int kTransfersInFlight = DropboxSteps::kTransfersInFlight;
    // A request of a pooled step refused as too busy (HTTP 429 or 503, which concurrent writes
    // can draw) is tried again after a pause growing by this much each time (1 s; tests
    // shorten it), up to kBusyRetries times.
    static void setBusyPause(int ms);
    static constexpr int kBusyRetries = DropboxSteps::kBusyRetries;

    void setImportDelegate(DropboxImportDelegate* delegate) { importDelegate_ = delegate; }
    void setExportDelegate(DropboxExportDelegate* delegate) { exportDelegate_ = delegate; }

    // Fetches the linked account; `done` runs on success only, on the main thread.
    void userInfoWithCompletionHandler(std::function<void(const DropboxAccount&)> done);
    QString userName() const { return userName_; }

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
    using Step = DropboxSteps::Step;
    using Pooled = DropboxSteps::Pooled;
    using FolderSizes = DropboxSteps::FolderSizes;

    void startJob(JobTask<> job);
    void jobEnded();
    void deleteWhenDone();
    void post(std::function<void()> report);
    void announce(const QString& name, qint64 count);
    // --- the steps a job waits for ---
    bool stopped() const { return steps_.stopped(); }
    JobTask<bool> step(Step kind, QString a, QString b = {}, bool cleanup = false)
    {
        return steps_.step(kind, std::move(a), std::move(b), cleanup);
    }
    JobTask<RequestPool::Outcome>
    pooled(QList<Pooled> requests, RequestPool::OnFailure policy = RequestPool::OnFailure::EndAll)
    {
        return steps_.pooled(std::move(requests), policy);
    }
    JobTask<bool> transfers(QList<Pooled> batch) { return steps_.transfers(std::move(batch)); }
    JobTask<RequestPool::Outcome> folderSizes(QStringList folders, RequestPool::OnFailure policy,
                                              QList<FolderSizes>* sizes)
    {
        return steps_.folderSizes(std::move(folders), policy, sizes);
    }
    QList<DropboxEntry> takeEntries() { return steps_.takeEntries(); }

    // --- jobs (DropboxJobs.cpp) ---
    // Arguments are taken by value: a task outlives the expression that made it.
    JobTask<> checkDirectories();
    JobTask<QList<DropboxListEntry>> listEntries(const QList<DropboxEntry> entries,
                                                 RequestPool::OnFailure policy, bool* complete);
    enum class ListEnd { Listed, Error, Aborted };
    void reportList(ListEnd end, const QList<DropboxListEntry>& list = {});
    JobTask<> getBackupListJob();
    JobTask<> getExportedListJob();
    JobTask<> exportFilesJob(QList<UploadItem> items);
    JobTask<> backupFilesJob(QString folder, QList<UploadItem> items);
    JobTask<bool> swapIntoPlace(const QString temp, const QString destination);
    // Whether the remote files hold the sizes given (remote path → size), listed folder by
    // folder: the first folder found short (lower case), empty when all are whole.
    JobTask<QString> folderNotWhole(QHash<QString, qint64> expected);
    JobTask<qint64> downloadDBFile(const QString remote, const QString local);
    JobTask<DownloadOutcome> downloadRemotePaths(const QStringList paths,
                                                 const QString localFolder);
    JobTask<> downloadFilesJob(QStringList paths, QString folder);
    JobTask<> downloadBackupJob(QString remote, QString folder);

    DropboxSteps steps_;
    JobTask<> job_;
    bool running_ = false;
    bool released_ = false;
    QString userName_;
    DropboxImportDelegate* importDelegate_ = nullptr;
    DropboxExportDelegate* exportDelegate_ = nullptr;
};
