/*
 * Tracks running jobs in a token-keyed map behind one mutex, so any thread can register or end a
 * job. begin hands out a fresh token, and end removes it; when the map empties, end posts every
 * job queued by whenIdle to the main thread. stopAll runs the stop callbacks that were given.
 */
#include "QuitRefusalRegistry.h"

#include "MainThread.h"

#include <QMutexLocker>

#include <algorithm>

QuitRefusalRegistry& QuitRefusalRegistry::instance()
{
    static QuitRefusalRegistry registry;
    return registry;
}

int QuitRefusalRegistry::begin(const QString& name, std::function<void()> stop)
{
    QMutexLocker lock(&mutex_);
    const int token = nextToken_++;
    jobs_.insert(token, {name, std::move(stop)});
    return token;
}

void QuitRefusalRegistry::end(int token)
{
    QList<std::function<void()>> due;
    {
        QMutexLocker lock(&mutex_);
        jobs_.remove(token);
        // An unknown or repeated token removes nothing, but if the map is already empty the queued
        // idle jobs still go out.
        if (jobs_.isEmpty())
            due.swap(idleJobs_);
    }
    for (std::function<void()>& job : due)
        MainThread::post(std::move(job));
}

void QuitRefusalRegistry::whenIdle(std::function<void()> job)
{
    {
        QMutexLocker lock(&mutex_);
        // This is checked under the lock that end uses to take the queue, so a job can't be queued
        // just after the last end and then be left there.
        if (!jobs_.isEmpty()) {
            idleJobs_.append(std::move(job));
            return;
        }
    }
    MainThread::post(std::move(job));
}

bool QuitRefusalRegistry::isBusy() const
{
    QMutexLocker lock(&mutex_);
    return !jobs_.isEmpty();
}

bool QuitRefusalRegistry::anyStoppable() const
{
    QMutexLocker lock(&mutex_);
    return std::any_of(jobs_.cbegin(), jobs_.cend(),
                       [](const Running& job) { return bool(job.stop); });
}

void QuitRefusalRegistry::stopAll()
{
    QList<std::function<void()>> stops;
    {
        QMutexLocker lock(&mutex_);
        for (const Running& job : std::as_const(jobs_))
            if (job.stop)
                stops.append(job.stop);
    }
    // Outside the lock: a stop may end its job at once.
    for (const std::function<void()>& stop : stops)
        stop();
}

QStringList QuitRefusalRegistry::runningJobs() const
{
    QMutexLocker lock(&mutex_);
    QStringList names;
    // Two jobs with the same name, such as two syncs, are listed once.
    for (const Running& job : jobs_)
        if (!names.contains(job.name))
            names.append(job.name);
    return names;
}
