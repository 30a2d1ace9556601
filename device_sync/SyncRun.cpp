#include "SyncRun.h"

#include "FileFailure.h"
#include "FtpSession.h"
#include "StopSignal.h"
#include "SyncView.h"

SyncRun::SyncRun(SyncView* view) : view_(view)
{
    // Emitted by the worker, these arrive queued, in the order they were sent.
    connect(this, &SyncRun::progressChanged, this, [this](const QString& title) {
        if (view_ && !ended_)
            view_->showProgress(title);
    });
    connect(this, &SyncRun::stopEnabled, this, [this](bool enabled) {
        if (view_ && !ended_)
            view_->enableAbortButton(enabled);
    });
}

SyncRun::~SyncRun()
{
    shutdown();
}

void SyncRun::shutdown()
{
    alive_.reset();
    if (workerRunning_) {
        // Only reached when the owner drops a run that has not ended: its worker's waits end at
        // once, alerts included. Its end is not told any more.
        closing_ = true;
        stopWorker();
        worker_.wait();
        workerRunning_ = false;
    }
}

bool SyncRun::begin()
{
    if (active_)
        return false;
    active_ = true;
    return true;
}

// --- the answer gate

void SyncRun::answered(Waiting kind)
{
    // Only the awaited kind of answer ends a wait, once: a late, second or foreign answer (a
    // button pressed twice) cannot let the worker go on.
    if (waiting_ != kind)
        return;
    if (!stepPending_.exchange(false))
        return;
    waiting_ = Waiting::Nothing;
    gate_.give();
}

SyncRun::Step SyncRun::waitFor(Waiting kind, std::function<void()> show, bool evenWhenStopped)
{
    const auto released = [this, evenWhenStopped] {
        return evenWhenStopped ? closing_.load() || quitting_.load() : stopped();
    };
    if (released())
        return Step::Stopped;
    gate_.take(); // held while the question is out; its answer gives it back
    stepPending_ = true;
    // A stop between the two lines above found nothing to give back: the permit is ours.
    if (released()) {
        if (stepPending_.exchange(false))
            gate_.give();
        return Step::Stopped;
    }
    std::weak_ptr<int> alive = alive_;
    QMetaObject::invokeMethod(
        this,
        [this, alive, kind, evenWhenStopped, show = std::move(show)] {
            if (alive.expired())
                return;
            waiting_ = kind;
            if ((!evenWhenStopped && stopped()) || quitting_)
                answered(kind);
            else
                show();
        },
        Qt::QueuedConnection);
    gate_.take();
    gate_.give();
    return stopped() ? Step::Stopped : Step::Done;
}

void SyncRun::alert(std::function<void()> show)
{
    std::weak_ptr<int> alive = alive_;
    waitFor(
        Waiting::Alert,
        [this, alive, show = std::move(show)] {
            show();
            // Stop and Quit while the alert was up may have ended the run with the program.
            if (!alive.expired())
                answered(Waiting::Alert);
        },
        true);
}

void SyncRun::startWorker(std::function<void()> work)
{
    stop_ = std::make_unique<StopSignal>();
    ftp_ = std::make_unique<FtpSession>(*stop_, ftpTimeouts_);
    workerRunning_ = true;
    worker_ = Background::start(
        this,
        [work = std::move(work)](const Background::Steps&) {
            FileFailure::clear(); // a failure of an earlier run on this thread is not this one's
            work();
        },
        [this] {
            if (!workerRunning_)
                return; // shut down meanwhile
            workerRunning_ = false;
            ftp_.reset(); // a stopped session closes without a word to the device
            stop_.reset();
            endRun(reloadAtEnd_);
        });
}

void SyncRun::stopWorker()
{
    stopRequested_ = true;
    worker_.stop();
    if (stop_)
        stop_->request(); // every wait of the FTP session ends now
    waiting_ = Waiting::Nothing;
    if (stepPending_.exchange(false))
        gate_.give();
}

// --- buttons and the end

void SyncRun::abort()
{
    if (!active_ || ended_ || stopRequested_)
        return;
    {
        std::lock_guard lock(swapMutex_);
        if (swapping_) {
            // Cut short, the swap would leave the device without the database under its name.
            if (!stopAfterSwap_ && view_) {
                view_->showProgress(swapTexts_.stopping.isEmpty()
                                        ? tr("Stopping once “%1” is written…").arg(swapName_)
                                        : swapTexts_.stopping);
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
    stopWorker();
    if (!workerRunning_)
        endRun(false);
}

void SyncRun::abortForQuit()
{
    quitting_ = true;
    abort();
    // An alert already up no longer holds the worker: it goes with the program.
    if (waiting_ == Waiting::Alert && stepPending_.exchange(false)) {
        waiting_ = Waiting::Nothing;
        gate_.give();
    }
}

bool SyncRun::beginSwap(const QString& name)
{
    return beginSwap(name, {});
}

bool SyncRun::beginSwap(const SwapTexts& texts)
{
    return beginSwap(QString(), texts);
}

bool SyncRun::beginSwap(const QString& name, const SwapTexts& texts)
{
    std::lock_guard lock(swapMutex_);
    if (stopped())
        return false;
    swapping_ = true;
    stopAfterSwap_ = false;
    swapName_ = name;
    swapTexts_ = texts;
    return true;
}

void SyncRun::endSwap(bool swapped, bool keptAside)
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
    if (!swapTexts_.stopping.isEmpty())
        note = swapped ? swapTexts_.swapped : swapTexts_.notSwapped;
    else if (swapped)
        note = tr("The sync was stopped after the database “%1” was written on both sides.");
    else if (!keptAside)
        note = tr("The sync was stopped. The database “%1” was left as it was on the device.");
    else
        note = tr("The sync was stopped. The device's copy of the database “%1” is kept aside "
                  "and is put back at the start of the next sync, backup or restore.");
    if (swapTexts_.stopping.isEmpty())
        note = note.arg(swapName_);
    if (quitting_) {
        // Nobody is left to read the note: the stop the swap held back comes at once.
        std::weak_ptr<int> alive = alive_;
        QMetaObject::invokeMethod(
            this,
            [this, alive] {
                if (!alive.expired())
                    abort();
            },
            Qt::QueuedConnection);
        return;
    }
    alert([this, note] {
        if (view_)
            view_->showInfo(note);
        abort();
    });
}

void SyncRun::cancelRestore()
{
    if (!active_ || ended_)
        return;
    showErrorWindow_ = false;
    if (!workerRunning_) {
        endRun(false);
        return;
    }
    // The device restore's worker waits for the choice: it ends and disconnects.
    stopWorker();
}

void SyncRun::endRun(bool reloadDatabases)
{
    if (ended_ || workerRunning_)
        return; // a worker's end comes back here
    ended_ = true;
    active_ = false;
    if (view_)
        view_->endSheet();
    emit ended(reloadDatabases);
}

void SyncRun::showError(const QString& title, const QString& message)
{
    // The first error after a Stop or Cancel is the stop's own consequence: not shown.
    if (showErrorWindow_ && view_)
        view_->showError(title, message);
    showErrorWindow_ = true;
}

void SyncRun::showErrorFromWorker(const QString& title, const QString& message)
{
    // The system's reason for a failed write (disk full, folder not writable or gone) is what the
    // person can mend: it goes with the run's own words.
    alert([this, title, message = FileFailure::withCause(message)] { showError(title, message); });
}

#include "moc_SyncRun.cpp"
