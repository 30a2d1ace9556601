#pragma once

#include <coroutine>
#include <exception>
#include <functional>
#include <optional>
#include <utility>

// A Dropbox job, or one part of it, written as straight-line code on the main thread: each
// `co_await` of a step suspends it until the step's answer arrives from the event loop. A task
// starts when it is awaited (or started, for a whole job) and resumes whoever awaited it when it
// returns. Dropping a task ends it where it stands, with every part it awaits.
template <typename T> class JobTask;

namespace jobtask {

struct PromiseBase {
    std::coroutine_handle<> continuation;
    std::function<void()> finished; // a whole job: runs when it has returned

    std::suspend_always initial_suspend() noexcept { return {}; }
    struct Final {
        bool await_ready() noexcept { return false; }
        template <typename Promise>
        std::coroutine_handle<> await_suspend(std::coroutine_handle<Promise> done) noexcept
        {
            PromiseBase& promise = done.promise();
            if (promise.continuation)
                return promise.continuation;
            if (promise.finished)
                promise.finished();
            return std::noop_coroutine();
        }
        void await_resume() noexcept {}
    };
    Final final_suspend() noexcept { return {}; }
    void unhandled_exception() { std::terminate(); }
};

template <typename T> struct Promise : PromiseBase {
    std::optional<T> value;
    JobTask<T> get_return_object();
    void return_value(T result) { value = std::move(result); }
    T take() { return std::move(*value); }
};

template <> struct Promise<void> : PromiseBase {
    JobTask<void> get_return_object();
    void return_void() {}
    void take() {}
};

} // namespace jobtask

template <typename T = void> class [[nodiscard]] JobTask {
public:
    using promise_type = jobtask::Promise<T>;
    using Handle = std::coroutine_handle<promise_type>;

    JobTask() = default;
    explicit JobTask(Handle handle) : handle_(handle) {}
    JobTask(JobTask&& other) noexcept : handle_(std::exchange(other.handle_, {})) {}
    JobTask& operator=(JobTask&& other) noexcept
    {
        if (this != &other) {
            reset();
            handle_ = std::exchange(other.handle_, {});
        }
        return *this;
    }
    ~JobTask() { reset(); }

    // A whole job: runs until its first wait; `finished` runs once it has returned.
    void start(std::function<void()> finished)
    {
        handle_.promise().finished = std::move(finished);
        handle_.resume();
    }
    void reset()
    {
        if (handle_)
            std::exchange(handle_, {}).destroy();
    }

    bool await_ready() const noexcept { return false; }
    std::coroutine_handle<> await_suspend(std::coroutine_handle<> awaiting) noexcept
    {
        handle_.promise().continuation = awaiting;
        return handle_;
    }
    T await_resume() { return handle_.promise().take(); }

private:
    Handle handle_;
};

namespace jobtask {

template <typename T> JobTask<T> Promise<T>::get_return_object()
{
    return JobTask<T>(std::coroutine_handle<Promise<T>>::from_promise(*this));
}

inline JobTask<void> Promise<void>::get_return_object()
{
    return JobTask<void>(std::coroutine_handle<Promise<void>>::from_promise(*this));
}

} // namespace jobtask
