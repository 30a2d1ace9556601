#pragma once

#include "Background.h"
#include "ProgressSheet.h"

#include "QuitRefusalRegistry.h"

#include <QEventLoop>
#include <QFutureWatcher>
#include <QPointer>
#include <QTimer>
#include <QtConcurrent>

#include <atomic>
#include <functional>
#include <memory>
#include <optional>

// The library's longer jobs (copies of whole bundles, CSV files): the work runs on a worker
// thread under a progress sheet, quitting is refused meanwhile, and the window keeps drawing.
// The caller gets the job's result when the sheet has ended.
namespace LibraryJob {

// The pause before a successful job's sheet ends, so that a quick job is still seen.
int finishPause();
void setFinishPause(int milliseconds); // tests: 0
// Waits finishPause() with the caller's events going on.
void pauseBeforeEnd();

// Runs `job` on a worker thread; `then` gets its result on the main thread later, unless
// `context` is deleted first: then the result is dropped, as a connection to a deleted object
// is. The job must hold nothing of `context`'s, or `context` waits for the answered future
// before it goes.
template <typename Result>
QFuture<Result> start(QObject* context, std::function<Result()> job,
                      std::function<void(Result)> then)
{
    return Background::run(context, std::move(job), std::move(then));
}

// Runs `job` on a worker thread under a progress sheet on `window`, with quitting refused; the
// caller goes on at once. Once the job is done (and, when it succeeded, finishPause() later) the
// sheet ends and `then` gets the result on the main thread, unless `context` has gone.
template <typename Result>
void start(QObject* context, const QString& messageText, const QString& informativeText,
           QWidget* window, std::function<Result()> job, std::function<void(Result)> then,
           std::function<bool(const Result&)> succeeded = {})
{
    auto busy = std::make_shared<std::optional<QuitRefusalRegistry::Job>>();
    busy->emplace(messageText);
    QPointer<ProgressSheet> sheet = new ProgressSheet(messageText, informativeText, window);
    sheet->begin();
    Background::run(context, std::move(job),
                    [context, busy, sheet, then = std::move(then),
                     succeeded = std::move(succeeded)](Result result) {
                        const auto end = [busy, sheet, then, result] {
                            if (sheet)
                                sheet->end();
                            busy->reset();
                            then(result);
                        };
                        if ((!succeeded || succeeded(result)) && finishPause() > 0)
                            QTimer::singleShot(finishPause(), context, end);
                        else
                            end();
                    });
}

namespace detail {
template <typename Result> Result waitInLoop(std::function<Result()> job)
{
    QEventLoop loop;
    QFutureWatcher<Result> watcher;
    QObject::connect(&watcher, &QFutureWatcherBase::finished, &loop, &QEventLoop::quit);
    watcher.setFuture(QtConcurrent::run(std::move(job)));
    if (!watcher.isFinished())
        loop.exec();
    return watcher.result();
}
} // namespace detail

// Runs `job` on a worker thread under a progress sheet on `window`, with quitting refused, and
// answers its result; the window's events go on meanwhile. Its callers are the library's own
// commands: the library lives as long as the program, which cannot quit while a job runs.
template <typename Result>
Result run(const QString& messageText, const QString& informativeText, QWidget* window,
           std::function<Result()> job, std::function<bool(const Result&)> succeeded = {})
{
    QuitRefusalRegistry::Job busy(messageText);
    QPointer<ProgressSheet> sheet = new ProgressSheet(messageText, informativeText, window);
    sheet->begin();
    const Result result = detail::waitInLoop<Result>(std::move(job));
    if (!succeeded || succeeded(result))
        pauseBeforeEnd();
    if (sheet)
        sheet->end();
    return result;
}

// What a job that can be stopped sees of its sheet: Stop is offered from its first report on.
// Made on the main thread; report() and stopRequested() are for the worker.
class Progress {
public:
    explicit Progress(ProgressSheet* sheet);
    bool stopRequested() const { return state_->stop.load(); }
    // Shows `done` of `total` on the sheet, with the sentence changed when one is given.
    void report(qint64 done, qint64 total, const QString& informativeText = {}) const;

private:
    struct State {
        std::atomic<bool> stop{false};
        QPointer<ProgressSheet> sheet; // these two on the main thread only
        bool stopOffered = false;
    };
    std::shared_ptr<State> state_;
};

// As run(), with a sheet that shows how far the job is and offers Stop; the job decides what a
// stop leaves behind.
template <typename Result>
Result runStoppable(const QString& messageText, const QString& informativeText, QWidget* window,
                    std::function<Result(const Progress&)> job,
                    std::function<bool(const Result&)> succeeded = {})
{
    QuitRefusalRegistry::Job busy(messageText);
    QPointer<ProgressSheet> sheet = new ProgressSheet(messageText, informativeText, window);
    const Progress progress(sheet);
    sheet->begin();
    const Result result =
        detail::waitInLoop<Result>([job = std::move(job), progress] { return job(progress); });
    if (!succeeded || succeeded(result))
        pauseBeforeEnd();
    if (sheet)
        sheet->end();
    return result;
}

} // namespace LibraryJob
