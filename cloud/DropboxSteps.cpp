/*
 * Runs a job's steps. The job awaits a StepWait, whose await_suspend numbers the step and issues
 * it; endStep resumes the job from the event loop once the step of that number ends. A single step
 * is one request or a paged listing. A pooled step fills a RequestPool whose requests are tried
 * again when Dropbox is busy. Every request goes through track, which keeps tasks_ for cancelling
 * and turns progress signals into fraction increases.
 */
#include "DropboxSteps.h"

#include "FaultPoint.h"
#include "ServiceLog.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QTimer>

#include <algorithm>
#include <limits>
#include <memory>

namespace {
std::function<void()>& accountCheck()
{
    // A function-local static shared by every DropboxSteps, so a check set before any instance
    // exists still applies.
    static std::function<void()> check;
    return check;
}
// Process-wide, so two jobs refused at once raise a single alert between them.
bool g_accountCheckPending = false;
// Milliseconds. The nth retry waits n times this, so with 1000 the three retries wait 1, 2 and 3
// seconds.
int g_busyPause = 1000;
} // namespace

// One request of a pooled step, through its tries.
struct DropboxSteps::PooledAttempt {
    RequestPool::Done done;
    QPointer<DropboxRequest> issued;
    // Tries after the first one, bounded by kBusyRetries.
    int retries = 0;
    // Lets only one of a cancel between tries and a late answer report to the pool.
    bool ended = false;

    void end(bool ok)
    {
        // exchange sets ended and returns its old value, so only the first call runs done.
        if (!std::exchange(ended, true))
            done(ok);
    }
};

DropboxSteps::DropboxSteps(Reports reports) : reports_(std::move(reports))
{
    // Only a client linked now is kept. client_ is a QPointer, so it reads null once that client
    // is gone.
    if (DropboxClient* client = DropboxClient::shared(); client && client->isLinked())
        client_ = client;
}

void DropboxSteps::setBusyPause(int ms)
{
    g_busyPause = ms;
}

void DropboxSteps::setAccountCheck(std::function<void()> check)
{
    accountCheck() = std::move(check);
}

void DropboxSteps::beginJob()
{
    cancelled_ = false;
    accountChecked_ = false;
}

void DropboxSteps::stop()
{
    cancelled_ = true;
    cancelAllRequests();
    // Ends the step in flight at once as failed. waiting_ is then empty, so its late answer
    // resumes nothing.
    endStep(stepSeq_, false);
}

void DropboxSteps::cancelAllRequests()
{
    // Copied because cancel ends a request at once, and track's finished handler edits tasks_
    // while this loop runs.
    const auto tasks = tasks_;
    for (const QPointer<DropboxRequest>& request : tasks)
        if (request)
            request->cancel();
}

// --- Steps, the job's side ------------------------------------------------------------------

void DropboxSteps::StepWait::await_suspend(std::coroutine_handle<> job)
{
    // Set before issue, because a step that fails at once calls endStep inside issue and needs the
    // handle there.
    steps->waiting_ = job;
    steps->stepOk_ = false;
    // The number goes into the issued step's answer. If step 7 was stopped and step 8 has begun,
    // step 7's late answer is ignored.
    issue(++steps->stepSeq_);
}

void DropboxSteps::endStep(quint64 seq, bool ok)
{
    if (seq != stepSeq_ || !waiting_)
        return; // a late answer of a stopped step, or no step in flight
    stepOk_ = ok;
    // The job goes on from the event loop, not inside the answer that ended its step.
    QMetaObject::invokeMethod(
        this, [job = std::exchange(waiting_, {})] { job.resume(); }, Qt::QueuedConnection);
}

JobTask<bool> DropboxSteps::step(Step kind, QString a, QString b, bool cleanup)
{
    // Named: GCC 12 destroys an awaited temporary of this kind twice.
    StepWait wait{this,
                  [this, kind, a, b, cleanup](quint64 seq) { issue(seq, kind, a, b, cleanup); }};
    // The result is stepOk_, read by await_resume when the job resumes.
    co_return co_await wait;
}

JobTask<RequestPool::Outcome>
DropboxSteps::pooledStep(RequestPool::OnFailure policy,
                         std::function<void(const std::shared_ptr<RequestPool>&)> fill)
{
    // Written when the pool ends, which is the step's end unless a stop came first.
    auto outcome = std::make_shared<RequestPool::Outcome>();
    StepWait wait{this, [this, policy, fill, outcome](quint64 seq) {
                      // Even a step ended at once resumes the job through the queued call in
                      // endStep.
                      if (!client_ || stopped()) {
                          endStep(seq, false);
                          return;
                      }
                      const auto pool = RequestPool::create(kTransfersInFlight, policy,
                                                            [this] { return stopped(); });
                      fill(pool);
                      // The outcome is copied before endStep, so it can be read once the job
                      // resumes.
                      pool->run([this, seq, outcome](const RequestPool::Outcome& end) {
                          *outcome = end;
                          endStep(seq, end.ok);
                      });
                  }};
    co_await wait;
    // A stop resumed the job before the pool ended, so outcome may still hold its default. A
    // stopped outcome is reported instead.
    if (stopped()) {
        RequestPool::Outcome end;
        end.stopped = true;
        co_return end;
    }
    co_return *outcome;
}

JobTask<bool> DropboxSteps::transfers(QList<Pooled> batch)
{
    // Uploads land in a folder that a failure then removes: none may land after the removal.
    const bool uploads = std::any_of(batch.cbegin(), batch.cend(),
                                     [](const Pooled& p) { return p.kind == Step::Upload; });
    co_return (co_await pooled(batch, uploads ? RequestPool::OnFailure::FinishInFlight
                                              : RequestPool::OnFailure::EndAll))
        .ok;
}

JobTask<RequestPool::Outcome> DropboxSteps::pooled(QList<Pooled> requests,
                                                   RequestPool::OnFailure policy)
{
    // Named, as every lambda handed to a step: GCC 12 destroys such a temporary twice.
    std::function<void(const std::shared_ptr<RequestPool>&)> fill =
        [this, requests](const std::shared_ptr<RequestPool>& pool) {
            // Each request becomes one pool entry in its group. The pool calls it when the entry
            // starts and keeps the Cancel it returns.
            for (const Pooled& r : requests) {
                pool->add(
                    [this, r](RequestPool::Done done) -> RequestPool::Cancel {
                        if (r.announce >= 0)
                            reports_.announce(r.name, r.announce);
                        // The pending answer or retry timer holds the attempt. The Cancel holds it
                        // only weakly, so it keeps no ended attempt alive.
                        auto attempt = std::make_shared<PooledAttempt>();
                        attempt->done = std::move(done);
                        issuePooled(r, attempt);
                        return [weak = std::weak_ptr<PooledAttempt>(attempt)] {
                            // In flight, its answer ends it; between tries, it ends
                            // here.
                            if (const auto attempt = weak.lock()) {
                                if (attempt->issued)
                                    attempt->issued->cancel();
                                else
                                    attempt->end(false);
                            }
                        };
                    },
                    r.group);
            }
        };
    co_return co_await pooledStep(policy, std::move(fill));
}

void DropboxSteps::issuePooled(const Pooled& pooled, std::shared_ptr<PooledAttempt> attempt)
{
    // Fails without a request when the client is gone, the job has stopped or the fault point
    // refuses; the pool sees a failure.
    if (!client_ || stopped() || !FaultPoint::allows())
        return attempt->end(false);
    attempt->issued =
        request(pooled.kind, pooled.a, pooled.b, [this, pooled, attempt](const DropboxResult& r) {
            // Cleared first, so a cancel during a retry pause ends the attempt directly instead of
            // cancelling a finished request.
            attempt->issued = nullptr;
            const bool busy = r.httpStatus == 429 || r.httpStatus == 503;
            // Only 429 and 503 are retried. With kBusyRetries at 3, a request is issued at most
            // four times.
            if (!r.ok && busy && attempt->retries < kBusyRetries && !stopped()) {
                ++attempt->retries;
                qCInfo(lcServices, "Dropbox was busy; trying again (%d)", attempt->retries);
                QTimer::singleShot(g_busyPause * attempt->retries, this, [this, pooled, attempt] {
                    // A cancel during the pause has already ended the attempt, so the retry is
                    // dropped.
                    if (!attempt->ended)
                        issuePooled(pooled, attempt);
                });
                return;
            }
            attempt->end(r.ok);
        });
}

JobTask<RequestPool::Outcome> DropboxSteps::folderSizes(QStringList folders,
                                                        RequestPool::OnFailure policy,
                                                        QList<FolderSizes>* sizes)
{
    // One FolderSizes per folder, indexed by its group, and shared so that answers arriving later
    // still write into it.
    auto walked = std::make_shared<QList<FolderSizes>>(folders.size());
    std::function<void(const std::shared_ptr<RequestPool>&)> fill =
        [this, folders, walked](const std::shared_ptr<RequestPool>& pool) {
            for (int i = 0; i < folders.size(); ++i)
                addSizeListing(pool, folders[i], i, walked, 0);
        };
    const RequestPool::Outcome outcome = co_await pooledStep(policy, std::move(fill));
    // After a stop no answer is handled any more: every request was cancelled.
    *sizes = *walked;
    co_return outcome;
}

QList<DropboxEntry> DropboxSteps::takeEntries()
{
    // Empties metadata_, so a second call gets nothing until another listing step.
    return std::exchange(metadata_, {});
}

// --- Requests -----------------------------------------------------------------------

void DropboxSteps::track(DropboxRequest* request, bool transfer, bool upload)
{
    tasks_.append(request);
    // Entries deleted without finishing are also dropped, through removeAll(nullptr).
    // requestsEnded lets the owner check hasRequests afresh.
    connect(request, &DropboxRequest::finished, this, [this, request] {
        tasks_.removeAll(request);
        tasks_.removeAll(nullptr);
        if (reports_.requestsEnded)
            reports_.requestsEnded();
    });
    if (!transfer)
        return;
    // Each transfer keeps its own last fraction and starts from 0; an empty file is complete.
    auto last = std::make_shared<double>(0.0);
    const auto increase = [this, upload](double by) {
        if (by != 0 && reports_.progressIncrease)
            reports_.progressIncrease(upload, by);
    };
    // Reported in differences: 30 of 100 bytes and then 80 add 0.3 and then 0.5.
    connect(request, &DropboxRequest::progress, this, [last, increase](qint64 done, qint64 total) {
        // A total of 0 counts as complete, at 1.0.
        const double fraction = total > 0 ? double(done) / double(total) : 1.0;
        increase(fraction - *last);
        *last = fraction;
    });
    connect(request, &DropboxRequest::finished, this,
            [last, increase](const DropboxResult& result) {
                // On success the part not yet reported is added, so a last fraction of 0.8 adds
                // 0.2.
                if (result.ok && *last < 1.0)
                    increase(1.0 - *last);
                else if (!result.ok)
                    increase(-*last); // a request tried again counts from 0
            });
}

void DropboxSteps::failed(const char* what, const DropboxResult& result)
{
    // A cancelled request ended on purpose; it is neither logged nor checked.
    if (result.cancelled)
        return;
    qCInfo(lcServices, "%s error: %s", what, qUtf8Printable(result.describe()));
    // Only a 401 raises the check, at most once per job and never while another is pending.
    if (result.httpStatus != 401 || accountChecked_ || g_accountCheckPending)
        return;
    // One account alert per job, and never two at once.
    accountChecked_ = true;
    g_accountCheckPending = true;
    // Deferred to the event loop, outside the request's answer. The pending flag clears only after
    // the check has run.
    QTimer::singleShot(0, [] {
        if (accountCheck())
            accountCheck()();
        g_accountCheckPending = false;
    });
}

void DropboxSteps::issue(quint64 seq, Step kind, const QString& a, const QString& b, bool cleanup)
{
    // A listing step never consults the fault point here, since its pages bypass request. A
    // clean-up step ignores a stop but still needs a client.
    if (!client_ || (stopped() && !cleanup) || (kind != Step::List && !FaultPoint::allows())) {
        endStep(seq, false);
        return;
    }
    if (kind == Step::List) {
        listAll(a, [this, seq](bool ok, const QList<DropboxEntry>& entries) {
            if (ok)
                metadata_ = entries;
            endStep(seq, ok && !stopped());
        });
        return;
    }
    request(kind, a, b, [this, seq](const DropboxResult& result) {
        // Set on every single-step answer, so it reflects only the latest one.
        lastConflict_ = result.pathConflict();
        endStep(seq, result.ok);
    });
}

DropboxRequest* DropboxSteps::request(Step kind, const QString& a, const QString& b,
                                      std::function<void(const DropboxResult&)> done)
{
    DropboxRequest* request = nullptr;
    // Labels the log lines of failed.
    const char* what = "";
    switch (kind) {
    case Step::Create:
        request = client_->createFolder(a);
        what = "create";
        break;
    case Step::Delete:
        request = client_->deleteItem(a);
        what = "delete";
        break;
    case Step::Upload:
        request = client_->upload(a, b);
        what = "upload";
        break;
    case Step::Download:
        request = client_->download(a, b);
        what = "download";
        break;
    case Step::Move:
        request = client_->move(a, b);
        what = "move";
        break;
    case Step::List:
        Q_UNREACHABLE();
    }
    // Only uploads and downloads report progress; only uploads count as upload.
    track(request, kind == Step::Upload || kind == Step::Download, kind == Step::Upload);
    connect(request, &DropboxRequest::finished, this,
            [this, kind, what, a, done](const DropboxResult& result) {
                // Each change on either side is one step of the tests' fault point; past the
                // last one, nothing the job does afterwards counts.
                if (result.ok && !FaultPoint::done()) {
                    DropboxResult ended = result;
                    ended.ok = false;
                    done(ended);
                    return;
                }
                if (!result.ok) {
                    // An existing folder is logged only as such. The result still reaches done as
                    // failed, so a Create step fails with lastConflict set.
                    if (kind == Step::Create && result.pathConflict()) {
                        qCInfo(lcServices, "Folder exists");
                    } else {
                        failed(what, result);
                        if (kind == Step::Upload && !result.cancelled)
                            qCInfo(lcServices, "Upload failed: %s", qUtf8Printable(a));
                    }
                }
                done(result);
            });
    return request;
}

std::shared_ptr<QPointer<DropboxRequest>>
DropboxSteps::listAll(const QString& path,
                      std::function<void(bool ok, const QList<DropboxEntry>&)> done)
{
    // Follows the page in flight, so a cancel through it reaches whichever page is current.
    auto current = std::make_shared<QPointer<DropboxRequest>>();
    listPage(client_->listFolder(path), current, std::make_shared<DropboxListing>(),
             std::move(done));
    return current;
}

void DropboxSteps::listPage(DropboxRequest* page, std::shared_ptr<QPointer<DropboxRequest>> current,
                            std::shared_ptr<DropboxListing> listing,
                            std::function<void(bool ok, const QList<DropboxEntry>&)> done)
{
    *current = page;
    // Each page is tracked on its own, so stop cancels the page now in flight.
    track(page, false, false);
    connect(page, &DropboxRequest::finished, this,
            [this, current, listing, done](const DropboxResult& result) {
                if (!result.ok) {
                    failed("metadata", result);
                    done(false, {});
                    return;
                }
                switch (listing->take(result.payload)) {
                case DropboxListing::Step::Failed:
                    qCInfo(lcServices, "metadata error: %s", qUtf8Printable(listing->error()));
                    done(false, {});
                    return;
                case DropboxListing::Step::More:
                    // A listing without its last pages is no listing.
                    if (!client_ || stopped()) {
                        done(false, {});
                        return;
                    }
                    listPage(client_->listFolderContinue(listing->cursor()), current, listing,
                             done);
                    return;
                case DropboxListing::Step::Done:
                    // The entries are handed over, yet the listing counts as failed when a stop
                    // came during its last page.
                    done(!stopped(), listing->takeEntries());
                    return;
                }
            });
}

void DropboxSteps::addSizeListing(const std::weak_ptr<RequestPool>& pool, const QString& path,
                                  int group, std::shared_ptr<QList<FolderSizes>> sizes, int depth)
{
    // The pool is held weakly. Once it has ended, folders found later add nothing.
    const auto owner = pool.lock();
    if (!owner)
        return;
    FolderSizes& tree = (*sizes)[group];
    // A folder met twice, or a tree deeper than any real one, is a server listing in circles.
    const bool circle = depth > DropboxListing::kMaxDepth || tree.listed.contains(path.toLower());
    // Lower-cased, so paths that differ only in case count as one folder.
    tree.listed.insert(path.toLower());
    // Rises when the listing is queued, not when it starts, and falls when its answer comes or it
    // is refused.
    ++tree.open;
    owner->add(
        [this, pool, path, group, sizes, depth,
         circle](RequestPool::Done done) -> RequestPool::Cancel {
            if (circle)
                qCInfo(lcServices, "metadata error: the listing of %s goes round in circles",
                       qUtf8Printable(path));
            // A circle, or no client, fails this group without a request and returns an empty
            // Cancel.
            if (!client_ || circle) {
                --(*sizes)[group].open;
                (*sizes)[group].failed = true;
                done(false);
                return {};
            }
            const auto current = listAll(path, [this, pool, group, sizes, depth,
                                                done](bool ok, const QList<DropboxEntry>& entries) {
                FolderSizes& folder = (*sizes)[group];
                --folder.open;
                // Once any listing of the tree fails, failed stays set.
                folder.failed = folder.failed || !ok;
                if (ok) {
                    for (const DropboxEntry& entry : entries) {
                        if (entry.kind == DropboxEntry::File) {
                            ++folder.files;
                            // Sizes beyond any real tree stay at the largest one.
                            if (qAddOverflow(folder.size, entry.size, &folder.size))
                                folder.size = std::numeric_limits<qint64>::max();
                        } else if (entry.kind == DropboxEntry::Folder) {
                            // Subfolders join the same pool and group one level deeper. A folder
                            // at depth 64 is still listed; one at 65 counts as a circle.
                            addSizeListing(pool, entry.pathDisplay, group, sizes, depth + 1);
                        }
                    }
                }
                // Runs after the subfolders are queued, so they are in the pool before this
                // request reports.
                done(ok);
            });
            // Cancels whichever page of this folder's listing is in flight.
            return [current] {
                if (*current)
                    (*current)->cancel();
            };
        },
        group);
}

#include "moc_DropboxSteps.cpp"
