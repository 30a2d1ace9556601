#pragma once

#include "BackupListEntry.h"
#include "FaultPoint.h"
#include "FtpResult.h"
#include "LongRun.h"
#include "NetBuf.h"
#include "SyncGate.h"

#include <QObject>
#include <QString>

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>

class FtpSession;
class StopSignal;
class SyncView;

// The driver of one run, shared by its parts (backup, restore, two-sided sync): the worker (a long
// run on its own thread) and its blocking FTP session, the Stop, the one answer gate and the run's
// end. Progress goes to the main thread as queued signals; a question (a view to answer, an alert
// to dismiss) waits on the gate, which the answer or a stop gives back. Lives on the main thread.
//
// The run ends exactly once, after its worker (if any) has ended: then the view's sheet ends and
// ended() is emitted. Until then isActive() holds, also after Stop.
class SyncRun : public QObject {
    Q_OBJECT
public:
    // A step of the run: the FTP session's result, or the end of a wait for an answer.
    using Step = FtpResult;
    // What the worker waits for; an answer of another kind is not taken.
    enum class Waiting { Nothing, RestoreChoice, SyncTable, Structure, Review, Alert };

    explicit SyncRun(SyncView* view);
    ~SyncRun() override;

    SyncView* view() const { return view_; }
    void setFtpTimeouts(const FtpTimeouts& timeouts) { ftpTimeouts_ = timeouts; }

    // Main thread. The run starts once: false when one is already under way.
    bool begin();
    bool isActive() const { return active_; }
    bool hasEnded() const { return ended_; }
    bool hasWorker() const { return workerRunning_; }
    bool isStopping() const { return stopRequested_.load(); }
    bool gateAvailable() const { return gate_.available(); }
    Waiting waiting() const { return waiting_; }
    // Where the run's backups go or come from.
    BackupLocation location() const { return location_; }
    void setLocation(BackupLocation location) { location_ = location; }
    // Synced or not, the library reads its folder again at the end.
    void setReloadAtEnd(bool reload) { reloadAtEnd_ = reload; }
    // Expires when the run's owner goes: main-thread work queued by a run checks it first.
    std::weak_ptr<int> alive() const { return alive_; }

    // Main thread: ends the wait for `kind` once; a late, second or foreign answer changes
    // nothing.
    void answered(Waiting kind);
    // The progress view's Stop; the restore view's Cancel.
    void abort();
    // Stop and Quit: as abort(), and nothing the run would still show (its result, a note on
    // what the stop left) waits for the person any more, since the program ends with the run.
    void abortForQuit();
    void cancelRestore();
    // The owner goes: every wait of the worker ends at once, alerts included, and the worker
    // is waited for.
    void shutdown();
    void showError(const QString& title, const QString& message);
    void endRun(bool reloadDatabases);

    // Worker thread.
    void startWorker(std::function<void()> work);
    FtpSession& ftp() { return *ftp_; }
    // Also once the tests' fault point has ended the process: nothing more may happen.
    bool stopped() const { return stopRequested_.load() || FaultPoint::tripped(); }
    // Runs `show` on the main thread and waits until the answer of `kind` or a stop. With
    // `evenWhenStopped` (alerts) only the manager's end releases the wait.
    Step waitFor(Waiting kind, std::function<void()> show, bool evenWhenStopped = false);
    // Runs `show` (an alert) on the main thread and waits until it returns.
    void alert(std::function<void()> show);
    void showErrorFromWorker(const QString& title, const QString& message);
    // One database's copies being replaced: a Stop meanwhile waits for the end, then the user
    // is told whether the new copy stands, the old one stayed or (`keptAside`) the device's
    // copy waits under its "_temp" name.
    bool beginSwap(const QString& name);
    // What the person is told of a swap that is not one database's: the progress title while a
    // Stop waits, and the note after it when the swap went through or did not.
    struct SwapTexts {
        QString stopping;
        QString swapped;
        QString notSwapped;
    };
    bool beginSwap(const SwapTexts& texts);
    void endSwap(bool swapped, bool keptAside);

signals:
    // Once per run, after its worker has ended; `reloadDatabases` when the Databases folder
    // changed.
    void ended(bool reloadDatabases);
    // From the worker, queued to the main thread: the progress view's title and its Stop button.
    void progressChanged(const QString& title);
    void stopEnabled(bool enabled);

private:
    void stopWorker();
    bool beginSwap(const QString& name, const SwapTexts& texts);

    SyncView* view_;
    FtpTimeouts ftpTimeouts_;
    // Made before the worker starts and dropped after it has ended; the session is the worker's.
    std::unique_ptr<StopSignal> stop_;
    std::unique_ptr<FtpSession> ftp_;
    SyncGate gate_;
    std::atomic<bool> stepPending_{false};
    std::atomic<bool> stopRequested_{false};
    std::atomic<bool> closing_{false};  // the manager goes: no wait may last
    std::atomic<bool> quitting_{false}; // the program ends with the run: no alert waits
    bool showErrorWindow_ = true;
    bool active_ = false;
    bool ended_ = false;
    // From the worker's start until its end has come back to the main thread.
    Background::Run worker_;
    bool workerRunning_ = false;
    BackupLocation location_ = BackupLocation::ThisComputer;
    bool reloadAtEnd_ = false;
    // waiting_ lives on the main thread; the answers are written there before the permit is
    // given back and read by the worker after it took it.
    Waiting waiting_ = Waiting::Nothing;
    std::shared_ptr<int> alive_ = std::make_shared<int>(0);

    std::mutex swapMutex_;
    bool swapping_ = false;
    bool stopAfterSwap_ = false;
    QString swapName_;
    SwapTexts swapTexts_;
};
