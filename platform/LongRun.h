#pragma once

#include <QFuture>
#include <QObject>
#include <QThreadPool>
#include <QtConcurrent/QtConcurrentRun>

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <type_traits>
#include <utility>

// A long run with steps and Stop: the work runs off the main thread and reports its steps, which
// arrive on `context`'s thread in the order they were reported; Stop is a flag the work polls;
// the work's result comes back to `then` on `context`'s thread after its last step. Once
// `context` has gone, steps and result are dropped. `work` must hold nothing `context` owns, or
// `context` waits for the run (Run::wait) before it goes.
namespace Background {

namespace detail {
class Relay;

struct RunState {
    std::atomic<bool> stop{false};
    std::mutex mutex;
    Relay* relay = nullptr; // under `mutex`: null once the context is going
};
} // namespace detail

// What the work sees of its run.
class Steps {
public:
    explicit Steps(std::shared_ptr<detail::RunState> state) : state_(std::move(state)) {}
    bool stopRequested() const { return state_->stop.load(); }
    // Runs `step` on the context's thread later, unless the context has gone by then.
    void report(std::function<void()> step) const;

private:
    std::shared_ptr<detail::RunState> state_;
};

// The caller's side of a run; copies share it.
class Run {
public:
    Run() = default;
    Run(std::shared_ptr<detail::RunState> state, QFuture<void> worker)
        : state_(std::move(state)), worker_(std::move(worker))
    {
    }
    // The work sees it at its next poll and decides what a stop leaves behind.
    void stop()
    {
        if (state_)
            state_->stop.store(true);
    }
    bool stopRequested() const { return state_ && state_->stop.load(); }
    // Until the work has returned; its result may still be on its way to `then`.
    bool isRunning() const { return !worker_.isFinished(); }
    void wait() { worker_.waitForFinished(); }

private:
    std::shared_ptr<detail::RunState> state_;
    QFuture<void> worker_;
};

// The threads of long runs, apart from the shared pool: a run that waits on a person or on the
// network takes nothing from short work.
QThreadPool* longRunPool();
inline constexpr int kLongRunThreads = 64;

namespace detail {
std::shared_ptr<RunState> attach(QObject* context);
// On the context's thread, after the result: the run lets go of its context.
void detach(const std::shared_ptr<RunState>& state);
} // namespace detail

// `work` is Result(const Steps&), `then` void(Result) (or void() for a void result). Runs on
// longRunPool(), or on `pool` when given.
template <typename Work, typename Then>
Run start(QObject* context, Work&& work, Then&& then, QThreadPool* pool = nullptr)
{
    using Result = std::invoke_result_t<Work&, const Steps&>;
    std::shared_ptr<detail::RunState> state = detail::attach(context);
    QFuture<void> worker = QtConcurrent::run(
        pool ? pool : longRunPool(), [state, steps = Steps(state), work = std::forward<Work>(work),
                                      then = std::forward<Then>(then)]() mutable {
            if constexpr (std::is_void_v<Result>) {
                work(steps);
                steps.report([then = std::move(then), state]() mutable {
                    then();
                    detail::detach(state);
                });
            } else {
                steps.report([then = std::move(then), state, result = work(steps)]() mutable {
                    then(std::move(result));
                    detail::detach(state);
                });
            }
        });
    return Run(std::move(state), std::move(worker));
}

} // namespace Background
