#pragma once

#include "DropboxClient.h"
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
#include <memory>

// The running of a Dropbox job's steps over the client, on the main thread: each step is one
// request, or a pooled step of independent requests run a few at a time (RequestPool), and the
// job waits for its answer with `co_await`. A Stop ends the step in flight at once; steps are
// numbered, so a late answer ends no later step. Every request issued is tracked until it ends.
class DropboxSteps : public QObject {
    Q_OBJECT
public:
    // Requests in flight at once within one pooled step (the network allows 6 a host).
    static constexpr int kTransfersInFlight = 6;
    // A request of a pooled step refused as too busy (HTTP 429 or 503) is tried again after a
    // pause growing by this much each time, up to kBusyRetries times.
    static void setBusyPause(int ms);
    static constexpr int kBusyRetries = 3;
    // Runs when a request was refused with HTTP 401.
    static void setAccountCheck(std::function<void()> check);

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
    // What the steps tell their job's owner: a pooled request announced (name, count), a
    // transfer's progress (upload or download, by a fraction of a file), no request left.
    struct Reports {
        std::function<void(const QString& name, qint64 count)> announce;
        std::function<void(bool upload, double by)> progressIncrease;
        std::function<void()> requestsEnded;
    };

    explicit DropboxSteps(Reports reports);

    DropboxClient* client() const { return client_; }
    bool hasRequests() const { return !tasks_.isEmpty(); }
    // A new job: not stopped, no account alert yet.
    void beginJob();
    // Ends the step in flight and cancels every request.
    void stop();
    void cancelAllRequests();

    bool stopped() const { return cancelled_; }
    // The last single step failed on a path conflict.
    bool lastConflict() const { return lastConflict_; }
    // One step. A clean-up step runs even after a stop.
    JobTask<bool> step(Step kind, QString a, QString b = {}, bool cleanup = false);
    // One step of independent requests, a few in flight at once; the first failure ends it,
    // cancelling the others in flight or, with `FinishInFlight`, once they have answered.
    JobTask<RequestPool::Outcome>
    pooled(QList<Pooled> requests, RequestPool::OnFailure policy = RequestPool::OnFailure::EndAll);
    JobTask<bool> transfers(QList<Pooled> batch);
    // One step listing the folders and all folders below them, a few at a time. A folder whose
    // tree could not be read whole is among the outcome's failed groups (its index).
    JobTask<RequestPool::Outcome> folderSizes(QStringList folders, RequestPool::OnFailure policy,
                                              QList<FolderSizes>* sizes);
    // The entries of the last listing step.
    QList<DropboxEntry> takeEntries();

    // A request of the owner's own, tracked like the steps' (`transfer` reports its progress).
    void track(DropboxRequest* request, bool transfer, bool upload);
    // Logs a failed request; a refused account runs the account check once per job.
    void failed(const char* what, const DropboxResult& result);

private:
    // Suspends the job until the step numbered as `issue` is told ends (endStep). A stop ends
    // the step in flight at once; a late answer of a stopped step ends no later one.
    struct StepWait {
        DropboxSteps* steps;
        std::function<void(quint64 seq)> issue;
        bool await_ready() const noexcept { return false; }
        void await_suspend(std::coroutine_handle<> job);
        bool await_resume() const { return steps->stepOk_; }
    };
    void endStep(quint64 seq, bool ok);
    JobTask<RequestPool::Outcome>
    pooledStep(RequestPool::OnFailure policy,
               std::function<void(const std::shared_ptr<RequestPool>&)> fill);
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

    Reports reports_;
    QPointer<DropboxClient> client_;
    QList<QPointer<DropboxRequest>> tasks_;
    std::coroutine_handle<> waiting_; // the job, while a step is in flight
    quint64 stepSeq_ = 0;             // the number of the last step begun
    bool stepOk_ = false;             // how the last step ended
    bool cancelled_ = false;
    bool lastConflict_ = false;    // the last step failed on a path conflict
    QList<DropboxEntry> metadata_; // written by a listing step before it ends
    bool accountChecked_ = false;
};
