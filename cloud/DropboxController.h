#pragma once

#include "DropboxClient.h"
#include "DropboxDelegates.h"
#include "DropboxListing.h"
#include "DropboxTypes.h"
#include "JobTask.h"
#include "RequestPool.h"

#include <QList>
#include <QObject>
#include <QPointer>
#include <QSet>

#include <coroutine>
#include <functional>

// The gateway between the program and the user's Dropbox. A job is a straight sequence of steps
// run on the main thread as a task (JobTask) that waits for each step's answer; each step is one
// request, or a pooled step of independent requests run a few at a time (RequestPool). The
// network work itself is the client's, asynchronous. Reports reach the delegates on the main
// thread. Each Dropbox window owns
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
    static constexpr int kTransfersInFlight = 6;
    // A request of a pooled step refused as too busy (HTTP 429 or 503, which concurrent writes
    // can draw) is tried again after a pause growing by this much each time (1 s; tests
    // shorten it), up to kBusyRetries times.
    static void setBusyPause(int ms);
    static constexpr int kBusyRetries = 3;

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
    // Every job's end, after its report (tests wait on it).
    void jobFinished();

private:
    enum class Step { Create, Delete, Upload, Download, Move, List };
    // One request of a pooled step.
    struct Pooled {
        Step kind = Step::Upload;
        QString a; // the local file of a transfer, else the remote path
        QString b; // the remote path of a transfer
        // Announced with this count when issued; no announcement when negative.
        qint64 announce = -1;
        QString name;
        int group = 0; // the item it belongs to
    };
    // The sizes of listed folders, walked a few listings at a time; one per folder.
    struct FolderSizes {
        qint64 size = 0;
        qint64 files = 0;
        int open = 0;         // listings of its tree not yet answered
        bool failed = false;  // a listing of its tree failed or was cancelled
        QSet<QString> listed; // the folders of its tree asked for, in lower case
    };

    void startJob(JobTask<> job);
    void jobEnded();
    void deleteWhenDone();
    // --- the job's side ---
    bool stopped() const { return cancelled_; }
    // Suspends the job until the step numbered as `issue` is told ends (endStep). A stop ends
    // the step in flight at once; a late answer of a stopped step ends no later one.
    struct StepWait {
        DropboxController* gateway;
        std::function<void(quint64 seq)> issue;
        bool await_ready() const noexcept { return false; }
        void await_suspend(std::coroutine_handle<> job);
        bool await_resume() const { return gateway->stepOk_; }
    };
    void endStep(quint64 seq, bool ok);
    // One step. A clean-up step runs even after a stop.
    JobTask<bool> step(Step kind, QString a, QString b = {}, bool cleanup = false);
    // One step of independent requests, a few in flight at once; the first failure ends it.
    JobTask<RequestPool::Outcome> pooled(QList<Pooled> requests);
    JobTask<bool> transfers(QList<Pooled> batch);
    // One step listing the folders and all folders below them, a few at a time. A folder whose
    // tree could not be read whole is among the outcome's failed groups (its index).
    JobTask<RequestPool::Outcome> folderSizes(QStringList folders, RequestPool::OnFailure policy,
                                              QList<FolderSizes>* sizes);
    JobTask<RequestPool::Outcome>
    pooledStep(RequestPool::OnFailure policy,
               std::function<void(const std::shared_ptr<RequestPool>&)> fill);
    QList<DropboxEntry> takeEntries();
    void post(std::function<void()> report);
    void announce(const QString& name, qint64 count);
    // --- requests ---
    void issue(quint64 seq, Step kind, const QString& a, const QString& b, bool cleanup);
    // Issues one request; `done` runs once with its result, after the failure is logged.
    DropboxRequest* request(Step kind, const QString& a, const QString& b,
                            std::function<void(const DropboxResult&)> done);
    // Lists a folder page by page; `done` runs once with every entry. Answers the request now
    // in flight, which changes from page to page.
    std::shared_ptr<QPointer<DropboxRequest>>
    listAll(const QString& path, std::function<void(bool ok, const QList<DropboxEntry>&)> done);
    void listPage(DropboxRequest* page, std::shared_ptr<QPointer<DropboxRequest>> current,
                  std::shared_ptr<DropboxListing> listing,
                  std::function<void(bool ok, const QList<DropboxEntry>&)> done);
    struct PooledAttempt;
    void issuePooled(const Pooled& pooled, std::shared_ptr<PooledAttempt> attempt);
    void addSizeListing(const std::weak_ptr<RequestPool>& pool, const QString& path, int group,
                        std::shared_ptr<QList<FolderSizes>> sizes, int depth);
    void track(DropboxRequest* request, bool transfer, bool upload);
    void failed(const char* what, const DropboxResult& result);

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
    JobTask<qint64> downloadDBFile(const QString remote, const QString local);
    JobTask<DownloadOutcome> downloadRemotePaths(const QStringList paths,
                                                 const QString localFolder);
    JobTask<> downloadFilesJob(QStringList paths, QString folder);
    JobTask<> downloadBackupJob(QString remote, QString folder);

    QPointer<DropboxClient> client_;
    QList<QPointer<DropboxRequest>> tasks_;
    JobTask<> job_;
    std::coroutine_handle<> waiting_; // the job, while a step is in flight
    quint64 stepSeq_ = 0;             // the number of the last step begun
    bool stepOk_ = false;             // how the last step ended
    bool cancelled_ = false;
    bool lastConflict_ = false;    // the last step failed on a path conflict
    QList<DropboxEntry> metadata_; // written by a listing step before it ends
    bool running_ = false;
    bool released_ = false;
    bool accountChecked_ = false;
    QString userName_;
    DropboxImportDelegate* importDelegate_ = nullptr;
    DropboxExportDelegate* exportDelegate_ = nullptr;
};
