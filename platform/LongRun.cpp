#include "LongRun.h"

namespace Background {

namespace detail {

// A child of the context, in its thread: the steps are posted to it, and its end (with the
// context's) stops any further post under the run's lock; what was posted before is dropped
// with it.
class Relay : public QObject {
public:
    Relay(QObject* context, std::shared_ptr<RunState> state)
        : QObject(context), state_(std::move(state))
    {
    }
    ~Relay() override
    {
        const std::lock_guard lock(state_->mutex);
        state_->relay = nullptr;
    }

private:
    std::shared_ptr<RunState> state_;
};

std::shared_ptr<RunState> attach(QObject* context)
{
    auto state = std::make_shared<RunState>();
    state->relay = new Relay(context, state);
    return state;
}

void detach(const std::shared_ptr<RunState>& state)
{
    // `then` may have deleted the context, and the relay with it.
    const std::lock_guard lock(state->mutex);
    if (state->relay)
        state->relay->deleteLater();
}

} // namespace detail

void Steps::report(std::function<void()> step) const
{
    const std::lock_guard lock(state_->mutex);
    if (state_->relay)
        QMetaObject::invokeMethod(state_->relay, std::move(step), Qt::QueuedConnection);
}

QThreadPool* longRunPool()
{
    static QThreadPool* pool = [] {
        auto* p = new QThreadPool; // lives for the whole run of the program
        p->setMaxThreadCount(kLongRunThreads);
        return p;
    }();
    return pool;
}

} // namespace Background
