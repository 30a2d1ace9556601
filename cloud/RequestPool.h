#pragma once

#include <QList>
#include <QMap>
#include <QSet>

#include <functional>
#include <memory>

// Runs the independent requests of one job step a few at a time, on the main thread, starting
// them in the order they were added. A task starts its work, answers how to cancel it, and
// calls `done` exactly once. Tasks may add further tasks while the pool runs (a folder listing
// adds its subfolders). Tasks belong to groups (a bundle, a listed folder): with `EndAll` the
// first failure cancels every task in flight, starts no other and ends the run; with
// `SkipGroup` it drops the queued tasks of the failed group and the run goes on; with
// `FinishInFlight` it starts no other but lets those in flight answer, so that nothing they do
// lands after the run has ended (an upload whose body was sent may be stored though cancelled).
// A stop (the predicate) starts nothing more; the tasks in flight are cancelled by their owner.
class RequestPool : public std::enable_shared_from_this<RequestPool> {
public:
    using Done = std::function<void(bool ok)>;
    using Cancel = std::function<void()>;
    using Task = std::function<Cancel(Done done)>;
    enum class OnFailure { EndAll, SkipGroup, FinishInFlight };

    struct Outcome {
        bool ok = false; // every task ran and succeeded
        bool stopped = false;
        int firstFailedGroup = -1; // the group of the first failure, in the order answers came
        QSet<int> failedGroups;
    };

    static std::shared_ptr<RequestPool> create(int limit, OnFailure policy,
                                               std::function<bool()> stopped);

    void add(Task task, int group = 0);
    // Starts the tasks; `finished` runs once, when none is left in flight.
    void run(std::function<void(const Outcome&)> finished);
    bool groupFailed(int group) const { return outcome_.failedGroups.contains(group); }

private:
    RequestPool(int limit, OnFailure policy, std::function<bool()> stopped);
    void pump();
    void ended(int id, int group, bool ok);

    struct Queued {
        Task task;
        int group = 0;
    };
    const int limit_;
    const OnFailure policy_;
    std::function<bool()> stopped_;
    std::function<void(const Outcome&)> finished_;
    QList<Queued> queue_;
    QMap<int, Cancel> inFlight_;
    Outcome outcome_;
    int nextId_ = 0;
    bool running_ = false;
    bool ending_ = false;
    bool done_ = false;
    bool pumping_ = false;
    bool again_ = false;
};
