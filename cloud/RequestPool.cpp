#include "RequestPool.h"

std::shared_ptr<RequestPool> RequestPool::create(int limit, OnFailure policy,
                                                 std::function<bool()> stopped)
{
    return std::shared_ptr<RequestPool>(new RequestPool(limit, policy, std::move(stopped)));
}

RequestPool::RequestPool(int limit, OnFailure policy, std::function<bool()> stopped)
    : limit_(qMax(1, limit)), policy_(policy), stopped_(std::move(stopped))
{
}

void RequestPool::add(Task task, int group)
{
    queue_.append({std::move(task), group});
}

void RequestPool::run(std::function<void(const Outcome&)> finished)
{
    finished_ = std::move(finished);
    running_ = true;
    pump();
}

void RequestPool::pump()
{
    if (!running_)
        return;
    // A task may answer, or be cancelled, while it is being started: the outer call goes on.
    if (pumping_) {
        again_ = true;
        return;
    }
    // Alive while this runs, though a task's answer may end the pool.
    const std::shared_ptr<RequestPool> self = shared_from_this();
    pumping_ = true;
    do {
        again_ = false;
        while (!ending_ && !stopped_() && inFlight_.size() < limit_ && !queue_.isEmpty()) {
            Queued next = queue_.takeFirst();
            if (policy_ == OnFailure::SkipGroup && groupFailed(next.group))
                continue;
            const int id = nextId_++;
            const int group = next.group;
            inFlight_.insert(id, {});
            // The answer keeps the pool alive until it has been handled.
            Cancel cancel = next.task([self, id, group](bool ok) { self->ended(id, group, ok); });
            if (const auto it = inFlight_.find(id); it != inFlight_.end())
                *it = std::move(cancel);
        }
    } while (again_);
    pumping_ = false;

    const bool stopped = stopped_();
    if (!inFlight_.isEmpty() || done_ || (!queue_.isEmpty() && !ending_ && !stopped))
        return;
    done_ = true;
    outcome_.stopped = stopped;
    outcome_.ok = !stopped && outcome_.failedGroups.isEmpty() && queue_.isEmpty();
    queue_.clear();
    if (finished_)
        finished_(outcome_);
}

void RequestPool::ended(int id, int group, bool ok)
{
    if (!inFlight_.remove(id))
        return; // answered once already
    // Tasks cancelled by a stop or by the first failure are no failures of their own.
    if (!ok && !ending_ && !stopped_()) {
        if (outcome_.failedGroups.isEmpty())
            outcome_.firstFailedGroup = group;
        outcome_.failedGroups.insert(group);
        if (policy_ == OnFailure::FinishInFlight) {
            ending_ = true;
        } else if (policy_ == OnFailure::EndAll) {
            ending_ = true;
            const QList<Cancel> others = inFlight_.values();
            for (const Cancel& cancel : others)
                if (cancel)
                    cancel();
        }
    }
    pump();
}
