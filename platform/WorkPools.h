#pragma once

#include <QThreadPool>

#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <type_traits>
#include <utility>

// The program's own thread pools, and work that runs beside the work that waits for it.
//
// Nothing of the program runs on QThreadPool::globalInstance(): Qt waits on it from the main
// thread (the raster engine draws there in parts), so a pool thread held there would hold a
// window's painting. And no work waits for a task queued on its own pool: with one or two
// processors a pool has one or two threads, all of which may be waiting. Work beside other
// work (`beside`, `inParallel`) starts on a thread only where one is free at once; what no
// thread took is run by the waiter itself.
namespace Background {

// The pool of `Background::run`: short work with one answer.
QThreadPool* sharedPool();
// The pool of work beside other work; never waited on for a task that has not begun.
QThreadPool* besidePool();

// Holds every pool of the program (and Qt's global one) to `threads` threads, as a machine with
// that many processors has; 0 gives each its own again. For the tests.
void holdPoolsTo(int threads);
// Until the shared and the beside pools are idle, or `msecs` passed; whether they are.
bool waitForPools(int msecs);

namespace detail {
// One piece of work taken once: by a free thread of besidePool() or by its waiter.
class SideTask {
public:
    explicit SideTask(std::function<void()> work);
    // Whether a thread took it; when none is free it waits for `finish`.
    bool offer();
    // On return the work is done: run here when no thread had begun it.
    void finish();
    // On return the work is done, or will never run.
    void drop();

private:
    enum class State { Waiting, Running, Done };
    struct Shared {
        std::function<void()> work;
        std::mutex mutex;
        std::condition_variable done;
        State state = State::Waiting;
    };
    static bool claim(Shared& shared);
    static void end(Shared& shared);
    std::shared_ptr<Shared> shared_;
};
} // namespace detail

// Work run beside the caller's own and awaited by `take`: on a free thread of the beside pool,
// or, when none is free, by the caller in `take`. Work not begun when its `Beside` goes is not
// run; work begun is awaited. `work` may use what the caller holds until `take` or the end.
template <typename Result> class Beside {
public:
    template <typename Work>
    explicit Beside(Work&& work)
        : result_(std::make_unique<std::optional<Result>>()),
          task_([result = result_.get(), work = std::forward<Work>(work)]() mutable {
              result->emplace(work());
          })
    {
        task_.offer();
    }
    Beside(const Beside&) = delete;
    Beside& operator=(const Beside&) = delete;
    ~Beside() { task_.drop(); }

    Result take()
    {
        task_.finish();
        return std::move(**result_);
    }

private:
    std::unique_ptr<std::optional<Result>> result_;
    detail::SideTask task_;
};

template <typename Work> Beside(Work&&) -> Beside<std::invoke_result_t<Work&>>;

// Calls `each(i)` for every i in [0, count), on the caller's thread and on such threads of the
// beside pool as are free, and returns when every call has returned.
void inParallel(qsizetype count, const std::function<void(qsizetype)>& each);

} // namespace Background
