#include "DropboxController.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QTimer>
#include <QtConcurrent/QtConcurrentRun>

#include <memory>

namespace {
std::function<void()>& accountCheck()
{
    static std::function<void()> check;
    return check;
}
bool g_accountCheckPending = false;
} // namespace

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

bool DropboxController::transfers(const QList<Transfer>& batch)
{
    if (batch.isEmpty())
        return true;
    const quint64 seq = gate_.begin();
    QMetaObject::invokeMethod(
        this, [this, seq, batch] { issueBatch(seq, batch); }, Qt::QueuedConnection);
    operationSuccess_ = gate_.wait(seq);
    return operationSuccess_;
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
        issueList(seq, client_->listFolder(a));
        return;
    }
    track(request, kind == Step::Upload || kind == Step::Download, kind == Step::Upload);
    connect(request, &DropboxRequest::finished, this,
            [this, seq, kind, what, a](const DropboxResult& result) {
                lastConflict_ = result.pathConflict();
                if (!result.ok) {
                    if (kind == Step::Create && result.pathConflict()) {
                        qInfo("Folder exists");
                    } else {
                        failed(what, result);
                        if (kind == Step::Upload && !result.cancelled)
                            qInfo("Upload failed: %s", qUtf8Printable(a));
                    }
                }
                gate_.finish(seq, result.ok);
            });
}

void DropboxController::issueList(quint64 seq, DropboxRequest* request)
{
    track(request, false, false);
    connect(request, &DropboxRequest::finished, this, [this, seq](const DropboxResult& result) {
        if (!result.ok) {
            failed("metadata", result);
            gate_.finish(seq, false);
            return;
        }
        const QJsonObject answer = result.payload.toObject();
        for (const QJsonValue& entry : answer.value(QStringLiteral("entries")).toArray())
            metadata_.append(DropboxEntry::fromJson(entry.toObject()));
        if (answer.value(QStringLiteral("has_more")).toBool() && client_ && !stopped()) {
            // Keep the gate until the last page has come.
            issueList(seq, client_->listFolderContinue(
                               answer.value(QStringLiteral("cursor")).toString()));
            return;
        }
        gate_.finish(seq, !stopped());
    });
}

void DropboxController::issueBatch(quint64 seq, const QList<Transfer>& batch)
{
    if (!client_ || stopped()) {
        gate_.finish(seq, false);
        return;
    }
    // A small pool: up to kTransfersInFlight at once; the first failure issues no more and
    // the step ends, failed, once those in flight have ended.
    struct State {
        QList<Transfer> queue;
        int inFlight = 0;
        bool failed = false;
    };
    auto state = std::make_shared<State>();
    state->queue = batch;
    auto next = std::make_shared<std::function<void()>>();
    // The requests' handlers hold the pump; it holds itself only weakly.
    std::weak_ptr<std::function<void()>> pump = next;
    *next = [this, seq, state, pump] {
        const auto next = pump.lock();
        while (!state->failed && !stopped() && client_ && !state->queue.isEmpty() &&
               state->inFlight < kTransfersInFlight) {
            const Transfer t = state->queue.takeFirst();
            if (t.announce >= 0)
                announce(t.name, t.announce);
            DropboxRequest* request = t.upload ? client_->upload(t.local, t.remote)
                                               : client_->download(t.remote, t.local);
            ++state->inFlight;
            track(request, true, t.upload);
            connect(request, &DropboxRequest::finished, this,
                    [this, seq, state, next, t](const DropboxResult& result) {
                        --state->inFlight;
                        if (!result.ok) {
                            failed(t.upload ? "upload" : "download", result);
                            if (t.upload && !result.cancelled)
                                qInfo("Upload failed: %s", qUtf8Printable(t.local));
                            state->failed = true;
                        }
                        (*next)();
                    });
        }
        if (state->inFlight == 0) {
            const bool ok = !state->failed && state->queue.isEmpty() && !stopped();
            gate_.finish(seq, ok);
        }
    };
    (*next)();
}
