#include "QuitRefusalRegistry.h"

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
    QMutexLocker lock(&mutex_);
    jobs_.remove(token);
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
