#include "QuitRefusalRegistry.h"

#include "MainThread.h"

#include <QMutexLocker>

QuitRefusalRegistry& QuitRefusalRegistry::instance()
{
    static QuitRefusalRegistry registry;
    return registry;
}

int QuitRefusalRegistry::begin(const QString& name)
{
    QMutexLocker lock(&mutex_);
    const int token = nextToken_++;
    jobs_.insert(token, name);
    return token;
}

void QuitRefusalRegistry::end(int token)
{
    QList<std::function<void()>> due;
    {
        QMutexLocker lock(&mutex_);
        jobs_.remove(token);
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

QStringList QuitRefusalRegistry::runningJobs() const
{
    QMutexLocker lock(&mutex_);
    return jobs_.values();
}
