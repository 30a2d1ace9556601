#include "SyncManager.h"

#include "MainThread.h"
#include "Settings.h"
#include "SettingsKeys.h"
#include "SyncView.h"

#include <QCoreApplication>
#include <QSysInfo>
#include <QThread>

SyncManager::SyncManager(SyncView* view, QObject* parent) : QObject(parent), view_(view)
{
    ftp_.setDelegate(this);
}

SyncManager::~SyncManager()
{
    alive_.reset();
    if (thread_) {
        // Only reached when the owner drops a run that has not ended: stop its worker, which may
        // be waiting for the main thread, so events go on being handled while it ends.
        stopRequested_ = true;
        if (stepPending_.exchange(false))
            gate_.give();
        while (!thread_->wait(10))
            QCoreApplication::processEvents();
        delete thread_;
    }
    ftp_.setDelegate(nullptr);
}

QString SyncManager::ftpUser()
{
    const QString name = QSysInfo::machineHostName();
    return name.isEmpty() ? QStringLiteral("Anonymous") : name;
}

// --- the gate

void SyncManager::completeStep(int error, Waiting kind)
{
    // Only the awaited kind of report ends a step, once: a late, second or foreign report (a
    // listing finishing twice, a button pressed twice) cannot let the worker go on.
    if (waiting_ != kind)
        return;
    if (!stepPending_.exchange(false))
        return;
    waiting_ = Waiting::Nothing;
    error_ = error;
    gate_.give();
}

SyncManager::Step SyncManager::step(std::function<void(FtpClient&)> start)
{
    return waitFor(Waiting::Ftp, [this, start = std::move(start)] { start(ftp_); });
}

SyncManager::Step SyncManager::waitFor(Waiting kind, std::function<void()> start)
{
    if (stopped())
        return Step::Stopped;
    gate_.take(); // held while the step runs; its callback gives it back
    stepPending_ = true;
    std::weak_ptr<int> alive = alive_;
    MainThread::post([this, alive, kind, start = std::move(start)] {
        if (alive.expired())
            return;
        waiting_ = kind;
        if (stopped())
            completeStep(1, kind);
        else
            start();
    });
    gate_.take();
    gate_.give();
    if (stopped())
        return Step::Stopped;
    return error_ == 0 ? Step::Done : Step::Failed;
}

SyncManager::Step SyncManager::connectStep()
{
    return step([ip = ip_, port = port_](FtpClient& ftp) { ftp.connectTo(ip, port, ftpUser()); });
}

void SyncManager::onMain(const std::function<void(SyncView&)>& job)
{
    MainThread::runAndWait([this, &job] {
        if (job && view_)
            job(*view_);
    });
}

void SyncManager::startWorker(std::function<void()> work)
{
    thread_ = QThread::create(std::move(work));
    connect(
        thread_, &QThread::finished, this,
        [this] {
            thread_->wait();
            delete thread_;
            thread_ = nullptr;
            endRun(reloadAtEnd_);
        },
        Qt::QueuedConnection);
    thread_->start();
}

void SyncManager::disconnectAtEnd()
{
    bool connected = false;
    MainThread::runAndWait([this, &connected] { connected = ftp_.connected(); });
    if (!connected || stopped())
        return; // after a stop the run's end disconnects
    onMain([](SyncView& view) { view.showProgress(tr("Disconnecting…")); });
    step([](FtpClient& ftp) { ftp.disconnect(); });
}

// --- FTP callbacks

void SyncManager::ftpDidConnect()
{
    supportsTemplates_ = ftp_.supportsTemplates();
    completeStep(0);
}

void SyncManager::ftpErrorConnect()
{
    completeStep(1);
}

void SyncManager::ftpConnectRefused()
{
    completeStep(3);
}

void SyncManager::ftpDidDisconnect()
{
    completeStep(1); // a step that ends in a disconnection did not do its work
}

void SyncManager::ftpPwd(const std::optional<QString>& folder)
{
    remotePath_ = folder.value_or(QString());
    completeStep(0);
}

void SyncManager::ftpDirList(const std::optional<QByteArray>& listing)
{
    remoteDirList_ = FtpClient::parseList(listing);
    completeStep(remoteDirList_ ? 0 : 1);
}

void SyncManager::ftpDirMade(int result)
{
    flagged(result);
}

void SyncManager::ftpDirRemoved(int result)
{
    flagged(result);
}

void SyncManager::ftpFileRemoved(int result)
{
    flagged(result);
}

void SyncManager::ftpDirRenamed(int result)
{
    flagged(result);
}

void SyncManager::ftpFileGot(int result)
{
    flagged(result);
}

void SyncManager::ftpFileSent(int result)
{
    flagged(result);
}

// --- buttons and the end

void SyncManager::abort()
{
    if (!active_ || ended_ || stopRequested_)
        return;
    {
        std::lock_guard lock(swapMutex_);
        if (swapping_) {
            // Cut short, the swap would leave the device without the database under its name.
            if (!stopAfterSwap_ && view_) {
                view_->showProgress(tr("Stopping once “%1” is written…").arg(swapName_));
                view_->enableAbortButton(false);
            }
            stopAfterSwap_ = true;
            return;
        }
    }
    showErrorWindow_ = false;
    stopRequested_ = true;
    if (view_) {
        view_->showProgress(tr("Stopping…"));
        view_->enableAbortButton(false);
    }
    ftp_.abort(); // drops the running step's result; its disconnection is reported
    waiting_ = Waiting::Nothing;
    if (stepPending_.exchange(false))
        gate_.give();
    if (!thread_)
        endRun(false);
}

bool SyncManager::beginSwap(const QString& name)
{
    std::lock_guard lock(swapMutex_);
    if (stopped())
        return false;
    swapping_ = true;
    stopAfterSwap_ = false;
    swapName_ = name;
    return true;
}

void SyncManager::endSwap(bool swapped)
{
    bool stop = false;
    {
        std::lock_guard lock(swapMutex_);
        swapping_ = false;
        std::swap(stop, stopAfterSwap_);
    }
    if (!stop)
        return;
    QString note;
    if (swapped)
        note = tr("The sync was stopped after the database “%1” was written on both sides.");
    else if (keptAside_.isEmpty())
        note = tr("The sync was stopped. The database “%1” was left as it was on the device.");
    else
        note = tr("The sync was stopped. The device's copy of the database “%1” is kept aside "
                  "and is put back at the start of the next sync, backup or restore.");
    note = note.arg(swapName_);
    MainThread::runAndWait([this, &note] {
        if (view_)
            view_->showInfo(note);
        abort();
    });
}

void SyncManager::cancelRestore()
{
    if (!active_ || ended_)
        return;
    showErrorWindow_ = false;
    if (!thread_) {
        endRun(false);
        return;
    }
    // The device restore's worker waits for the choice: it ends and disconnects.
    stopRequested_ = true;
    waiting_ = Waiting::Nothing;
    if (stepPending_.exchange(false))
        gate_.give();
}

void SyncManager::endRun(bool reloadDatabases)
{
    if (ended_ || thread_)
        return; // a worker's end comes back here
    ended_ = true;
    active_ = false;
    if (ftp_.connected())
        ftp_.disconnect();
    if (view_)
        view_->endSheet();
    emit ended(reloadDatabases);
}

void SyncManager::showError(const QString& title, const QString& message)
{
    // The first error after a Stop or Cancel is the stop's own consequence: not shown.
    if (showErrorWindow_ && view_)
        view_->showError(title, message);
    showErrorWindow_ = true;
}

void SyncManager::showErrorFromWorker(const QString& title, const QString& message)
{
    MainThread::runAndWait([this, &title, &message] { showError(title, message); });
}

#include "moc_SyncManager.cpp"
