#pragma once

#include "Background.h"
#include "LongRun.h"
#include "ProgressSheet.h"

#include "QuitRefusalRegistry.h"

#include <QFuture>
#include <QObject>
#include <QPointer>
#include <QString>

#include <functional>
#include <memory>
#include <optional>
#include <utility>

class QWidget;

// The library's longer jobs (copies of whole bundles, CSV files): the work runs off the main
// thread under a progress sheet, quitting is refused meanwhile, and the caller goes on at once.
// The job's result comes back to a continuation tied to a context object once the sheet has
// ended; once the context has gone, the sheet ends with it and the result is dropped.
namespace LibraryJob {

// The pause before a successful job's sheet ends, so that a quick job is still seen.
int finishPause();
void setFinishPause(int milliseconds); // tests: 0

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

namespace detail {
// A job's sheet and quit refusal, from its start until its end has been said.
struct Busy {
    std::optional<QuitRefusalRegistry::Job> refusal;
    QPointer<ProgressSheet> sheet; // main thread only, as the two below
    bool stopOffered = false;
    Background::Run run;
};
std::shared_ptr<Busy> begin(QObject* context, const QString& messageText,
                            const QString& informativeText, QWidget* window);
// On the main thread once the result is in: after finishPause() when the job succeeded (unless
// `context` goes first), the sheet ends, quitting is allowed again, and `then` runs.
void end(QObject* context, const std::shared_ptr<Busy>& busy, bool succeeded,
         std::function<void()> then);
} // namespace detail

// Runs `job` on a worker thread under a progress sheet on `window`, with quitting refused; the
// caller goes on at once. Once the job is done (and, when it succeeded, finishPause() later) the
// sheet ends and `then` gets the result on the main thread, unless `context` has gone.
template <typename Result>
void start(QObject* context, const QString& messageText, const QString& informativeText,
           QWidget* window, std::function<Result()> job, std::function<void(Result)> then,
           std::function<bool(const Result&)> succeeded = {})
{
    std::shared_ptr<detail::Busy> busy =
        detail::begin(context, messageText, informativeText, window);
    Background::run(
        context, std::move(job),
        [context, busy, then = std::move(then), succeeded = std::move(succeeded)](Result result) {
            const bool ok = !succeeded || succeeded(result);
            detail::end(context, busy, ok, [then, result] { then(result); });
        });
}

// What a job that can be stopped sees of its sheet: Stop is offered from its first report on.
class Progress {
public:
    Progress(Background::Steps steps, std::shared_ptr<detail::Busy> busy)
        : steps_(std::move(steps)), busy_(std::move(busy))
    {
    }
    bool stopRequested() const { return steps_.stopRequested(); }
    // Shows `done` of `total` on the sheet, with the sentence changed when one is given.
    void report(qint64 done, qint64 total, const QString& informativeText = {}) const;

private:
    Background::Steps steps_;
    std::shared_ptr<detail::Busy> busy_;
};

// As start(), as a long run whose sheet shows how far the job is and offers Stop; the job
// decides what a stop leaves behind.
template <typename Result>
void startStoppable(QObject* context, const QString& messageText, const QString& informativeText,
                    QWidget* window, std::function<Result(const Progress&)> job,
                    std::function<void(Result)> then,
                    std::function<bool(const Result&)> succeeded = {})
{
    std::shared_ptr<detail::Busy> busy =
        detail::begin(context, messageText, informativeText, window);
    busy->run = Background::start(
        context,
        [busy, job = std::move(job)](const Background::Steps& steps) {
            return job(Progress(steps, busy));
        },
        [context, busy, then = std::move(then), succeeded = std::move(succeeded)](Result result) {
            const bool ok = !succeeded || succeeded(result);
            detail::end(context, busy, ok, [then, result] { then(result); });
        });
}

} // namespace LibraryJob
