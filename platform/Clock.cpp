/*
 * Gives the time and bounded random numbers, each from a test-set function when one is installed,
 * else from the system clock or Qt's global generator; one mutex guards both overrides.
 */
#include "Clock.h"

#include <QMutex>
#include <QRandomGenerator>

namespace {
QMutex g_mutex;
std::function<double()> g_clock;
std::function<quint64(quint64)> g_random;
} // namespace

double Clock::now()
{
    {
        QMutexLocker lock(&g_mutex);
        if (g_clock)
            return g_clock();
    }
    // The real clock is read after the lock is released, so it never waits on a setter.
    return QDateTime::currentMSecsSinceEpoch() / 1000.0;
}

QDateTime Clock::currentDateTime()
{
    return QDateTime::fromMSecsSinceEpoch(qint64(now() * 1000.0));
}

void Clock::setOverride(std::function<double()> source)
{
    QMutexLocker lock(&g_mutex);
    g_clock = std::move(source);
}

quint64 RandomSource::bounded(quint64 bound)
{
    // A zero bound returns 0 before the override is asked, so the modulo below never divides by
    // zero.
    if (bound == 0)
        return 0;
    {
        QMutexLocker lock(&g_mutex);
        if (g_random)
            return g_random(bound) % bound;
    }
    return QRandomGenerator::global()->bounded(bound);
}

void RandomSource::setOverride(std::function<quint64(quint64)> source)
{
    QMutexLocker lock(&g_mutex);
    g_random = std::move(source);
}
