#include "DropboxController.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QTimer>
#include <QtConcurrent/QtConcurrentRun>

#include <limits>
#include <memory>

namespace {
std::function<void()>& accountCheck()
{
    static std::function<void()> check;
    return check;
}
bool g_accountCheckPending = false;
int g_busyPause = 1000;
} // namespace

// One request of a pooled step, through its tries.
struct DropboxController::PooledAttempt {
    RequestPool::Done done;
    QPointer<DropboxRequest> issued;
    int retries = 0;
    bool ended = false;

    void end(bool ok)
    {
        if (!std::exchange(ended, true))
            done(ok);
    }
};

DropboxController::DropboxController(QObject* parent) : QObject(parent)
{
    if (DropboxClient* client = DropboxClient::shared(); client && client->isLinked())
        client_ = client;
    pool_.setMaxThreadCount(1);
    connect(&watcher_, &QFutureWatcher<void>::finished, this, &DropboxController::jobEnded);
}

DropboxController::~DropboxController()
{
    // The worker never waits on the main thread once the gate is shut, so waiting here is safe.
    cancelled_ = true;
    gate_.shutDown();
    cancelAllRequests();
    pool_.waitForDone();
}

bool DropboxController::isLinked()
{
    DropboxClient* client = DropboxClient::shared();
    return client && client->isLinked();
}

void DropboxController::setBusyPause(int ms)
{
    g_busyPause = ms;
}

void DropboxController::setAccountCheck(std::function<void()> check)
{
    accountCheck() = std::move(check);
}

void DropboxController::userInfoWithCompletionHandler(
    std::function<void(const DropboxAccount&)> done)
{
    if (!client_)
        return;
    DropboxRequest* request = client_->currentAccount();
    track(request, false, false);
    connect(request, &DropboxRequest::finished, this, [this, done](const DropboxResult& result) {
        if (!result.ok) {
            failed("user info", result);
            return;
        }
        const DropboxAccount account = DropboxClient::accountFrom(result.payload);
        userName_ = account.displayName;
        if (done)
            done(account);
    });
}

void DropboxController::stop()
{
    cancelled_ = true;
    cancelAllRequests();
    gate_.releaseCurrent();
}

void DropboxController::cancelAllRequests()
{
    const auto tasks = tasks_;
    for (const QPointer<DropboxRequest>& request : tasks)
        if (request)
            request->cancel();
}

void DropboxController::release()
{
    importDelegate_ = nullptr;
    exportDelegate_ = nullptr;
    released_ = true;
    stop();
    deleteWhenDone();
}

void DropboxController::deleteWhenDone()
{
    if (released_ && !running_ && tasks_.isEmpty())
        deleteLater();
}

// --- Jobs -----------------------------------------------------------------------------------

void DropboxController::startJob(std::function<void()> body)
{
    if (running_) {
        qWarning("Dropbox: a job is already running on this gateway");
        return;
    }
    running_ = true;
    cancelled_ = false;
    accountChecked_ = false;
    operationSuccess_ = true;
    watcher_.setFuture(QtConcurrent::run(&pool_, std::move(body)));
}

void DropboxController::jobEnded()
{
    running_ = false;
    emit jobFinished();
    deleteWhenDone();
}

void DropboxController::post(std::function<void()> report)
{
    QMetaObject::invokeMethod(this, std::move(report), Qt::QueuedConnection);
}

void DropboxController::announce(const QString& name, qint64 count)
{
    post([this, name, count] {
        // Nothing of a stopped job is shown after its Stop.
        if (stopped())
            return;
        if (importDelegate_)
            importDelegate_->updateProgressNameAndValue(name, count);
        if (exportDelegate_)
            exportDelegate_->updateProgressNameAndValue(name, count);
    });
}

void DropboxController::getBackupList()
{
    startJob([this] { getBackupListThread(); });
}

void DropboxController::getExportedList()
{
    startJob([this] { getExportedListThread(); });
}

void DropboxController::exportFiles(const QList<UploadItem>& items)
{
    startJob([this, items] { exportFilesThread(items); });
}

void DropboxController::backupFiles(const QString& backupFolder, const QList<UploadItem>& items)
{
    startJob([this, backupFolder, items] { backupFilesThread(backupFolder, items); });
}

void DropboxController::downloadFiles(const QStringList& remotePaths, const QString& localFolder)
{
    startJob([this, remotePaths, localFolder] { downloadFilesThread(remotePaths, localFolder); });
}

void DropboxController::downloadBackup(const QString& remoteFolder, const QString& localFolder)
{
    startJob(
        [this, remoteFolder, localFolder] { downloadBackupThread(remoteFolder, localFolder); });
}

// --- Steps, worker side ---------------------------------------------------------------------

bool DropboxController::step(Step kind, const QString& a, const QString& b, bool cleanup)
{
    const quint64 seq = gate_.begin();
    QMetaObject::invokeMethod(
        this, [this, seq, kind, a, b, cleanup] { issue(seq, kind, a, b, cleanup); },
        Qt::QueuedConnection);
    operationSuccess_ = gate_.wait(seq);
    return operationSuccess_;
}

RequestPool::Outcome
DropboxController::pooledStep(RequestPool::OnFailure policy,
                              std::function<void(const std::shared_ptr<RequestPool>&)> fill)
{
    const quint64 seq = gate_.begin();
    // Written on the main thread before the gate opens, and never after.
    auto outcome = std::make_shared<RequestPool::Outcome>();
    QMetaObject::invokeMethod(
        this,
        [this, seq, policy, fill, outcome] {
            if (!client_ || stopped()) {
                gate_.finish(seq, false);
                return;
            }
            const auto pool =
                RequestPool::create(kTransfersInFlight, policy, [this] { return stopped(); });
            fill(pool);
            pool->run([this, seq, outcome](const RequestPool::Outcome& end) {
                *outcome = end;
                gate_.finish(seq, end.ok);
            });
        },
        Qt::QueuedConnection);
    operationSuccess_ = gate_.wait(seq);
    // A stop opens the gate itself; what the pool wrote is then not read.
    if (stopped()) {
        RequestPool::Outcome end;
        end.stopped = true;
        return end;
    }
    return *outcome;
}

RequestPool::Outcome DropboxController::pooled(const QList<Pooled>& requests)
{
    return pooledStep(RequestPool::OnFailure::EndAll,
                      [this, requests](const std::shared_ptr<RequestPool>& pool) {
                          for (const Pooled& r : requests) {
                              pool->add(
                                  [this, r](RequestPool::Done done) -> RequestPool::Cancel {
                                      if (r.announce >= 0)
                                          announce(r.name, r.announce);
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
                      });
}

void DropboxController::issuePooled(const Pooled& pooled, std::shared_ptr<PooledAttempt> attempt)
{
    if (!client_ || stopped())
        return attempt->end(false);
    attempt->issued =
        request(pooled.kind, pooled.a, pooled.b, [this, pooled, attempt](const DropboxResult& r) {
            attempt->issued = nullptr;
            const bool busy = r.httpStatus == 429 || r.httpStatus == 503;
            if (!r.ok && busy && attempt->retries < kBusyRetries && !stopped()) {
                ++attempt->retries;
                qInfo("Dropbox was busy; trying again (%d)", attempt->retries);
                QTimer::singleShot(g_busyPause * attempt->retries, this, [this, pooled, attempt] {
                    if (!attempt->ended)
                        issuePooled(pooled, attempt);
                });
                return;
            }
            attempt->end(r.ok);
        });
}

RequestPool::Outcome DropboxController::folderSizes(const QStringList& folders,
                                                    RequestPool::OnFailure policy,
                                                    QList<FolderSizes>* sizes)
{
    auto walked = std::make_shared<QList<FolderSizes>>(folders.size());
    const RequestPool::Outcome outcome =
        pooledStep(policy, [this, folders, walked](const std::shared_ptr<RequestPool>& pool) {
            for (int i = 0; i < folders.size(); ++i)
                addSizeListing(pool, folders[i], i, walked, 0);
        });
    // After a stop no answer is handled any more: every request was cancelled.
    *sizes = *walked;
    return outcome;
}

QList<DropboxEntry> DropboxController::takeEntries()
{
    return std::exchange(metadata_, {});
}

// --- Steps, main side -----------------------------------------------------------------------

void DropboxController::track(DropboxRequest* request, bool transfer, bool upload)
{
    tasks_.append(request);
    connect(request, &DropboxRequest::finished, this, [this, request] {
        tasks_.removeAll(request);
        tasks_.removeAll(nullptr);
        deleteWhenDone();
    });
    if (!transfer)
        return;
    // Each transfer keeps its own last fraction and starts from 0; an empty file is complete.
    auto last = std::make_shared<double>(0.0);
    const auto increase = [this, upload](double by) {
        if (by == 0)
            return;
        if (upload && exportDelegate_)
            exportDelegate_->updateProgressIncrease(by);
        if (!upload && importDelegate_)
            importDelegate_->updateProgressIncrease(by);
    };
    connect(request, &DropboxRequest::progress, this, [last, increase](qint64 done, qint64 total) {
        const double fraction = total > 0 ? double(done) / double(total) : 1.0;
        increase(fraction - *last);
        *last = fraction;
    });
    connect(request, &DropboxRequest::finished, this,
            [last, increase](const DropboxResult& result) {
                if (result.ok && *last < 1.0)
                    increase(1.0 - *last);
                else if (!result.ok)
                    increase(-*last); // a request tried again counts from 0
            });
}

void DropboxController::failed(const char* what, const DropboxResult& result)
{
    if (result.cancelled)
        return;
    qInfo("%s error: %s", what, qUtf8Printable(result.describe()));
    if (result.httpStatus != 401 || accountChecked_ || g_accountCheckPending)
        return;
    // One account alert per job, and never two at once.
    accountChecked_ = true;
    g_accountCheckPending = true;
    QTimer::singleShot(0, [] {
        if (accountCheck())
            accountCheck()();
        g_accountCheckPending = false;
    });
}

void DropboxController::issue(quint64 seq, Step kind, const QString& a, const QString& b,
                              bool cleanup)
{
    if (!client_ || (stopped() && !cleanup)) {
        gate_.finish(seq, false);
        return;
    }
    if (kind == Step::List) {
        listAll(a, [this, seq](bool ok, const QList<DropboxEntry>& entries) {
            if (ok)
                metadata_ = entries;
            gate_.finish(seq, ok && !stopped());
        });
        return;
    }
    request(kind, a, b, [this, seq](const DropboxResult& result) {
        lastConflict_ = result.pathConflict();
        gate_.finish(seq, result.ok);
    });
}

DropboxRequest* DropboxController::request(Step kind, const QString& a, const QString& b,
                                           std::function<void(const DropboxResult&)> done)
{
    DropboxRequest* request = nullptr;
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
    track(request, kind == Step::Upload || kind == Step::Download, kind == Step::Upload);
    connect(request, &DropboxRequest::finished, this,
            [this, kind, what, a, done](const DropboxResult& result) {
                if (!result.ok) {
                    if (kind == Step::Create && result.pathConflict()) {
                        qInfo("Folder exists");
                    } else {
                        failed(what, result);
                        if (kind == Step::Upload && !result.cancelled)
                            qInfo("Upload failed: %s", qUtf8Printable(a));
                    }
                }
                done(result);
            });
    return request;
}

std::shared_ptr<QPointer<DropboxRequest>>
DropboxController::listAll(const QString& path,
                           std::function<void(bool ok, const QList<DropboxEntry>&)> done)
{
    auto current = std::make_shared<QPointer<DropboxRequest>>();
    listPage(client_->listFolder(path), current, std::make_shared<DropboxListing>(),
             std::move(done));
    return current;
}

void DropboxController::listPage(DropboxRequest* page,
                                 std::shared_ptr<QPointer<DropboxRequest>> current,
                                 std::shared_ptr<DropboxListing> listing,
                                 std::function<void(bool ok, const QList<DropboxEntry>&)> done)
{
    *current = page;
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
                    qInfo("metadata error: %s", qUtf8Printable(listing->error()));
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
                    done(!stopped(), listing->takeEntries());
                    return;
                }
            });
}

void DropboxController::addSizeListing(const std::weak_ptr<RequestPool>& pool, const QString& path,
                                       int group, std::shared_ptr<QList<FolderSizes>> sizes,
                                       int depth)
{
    const auto owner = pool.lock();
    if (!owner)
        return;
    FolderSizes& tree = (*sizes)[group];
    // A folder met twice, or a tree deeper than any real one, is a server listing in circles.
    const bool circle = depth > DropboxListing::kMaxDepth || tree.listed.contains(path.toLower());
    tree.listed.insert(path.toLower());
    ++tree.open;
    owner->add(
        [this, pool, path, group, sizes, depth,
         circle](RequestPool::Done done) -> RequestPool::Cancel {
            if (circle)
                qInfo("metadata error: the listing of %s goes round in circles",
                      qUtf8Printable(path));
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
                folder.failed = folder.failed || !ok;
                if (ok) {
                    for (const DropboxEntry& entry : entries) {
                        if (entry.kind == DropboxEntry::File) {
                            ++folder.files;
                            // Sizes beyond any real tree stay at the largest one.
                            if (qAddOverflow(folder.size, entry.size, &folder.size))
                                folder.size = std::numeric_limits<qint64>::max();
                        } else if (entry.kind == DropboxEntry::Folder) {
                            addSizeListing(pool, entry.pathDisplay, group, sizes, depth + 1);
                        }
                    }
                }
                done(ok);
            });
            return [current] {
                if (*current)
                    (*current)->cancel();
            };
        },
        group);
}

#include "moc_DropboxController.cpp"
