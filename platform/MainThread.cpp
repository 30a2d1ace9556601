/*
 * Runs jobs on the application object's thread: inline when already there or when no application
 * exists.
 */
#include "MainThread.h"

#include <QCoreApplication>
#include <QThread>

namespace MainThread {

bool isCurrent()
{
    const QCoreApplication* app = QCoreApplication::instance();
    return !app || QThread::currentThread() == app->thread();
}

void runAndWait(const std::function<void()>& job)
{
    if (isCurrent()) {
        job();
        return;
    }
    // Blocks this thread until the job has run through the main thread's event loop.
    QMetaObject::invokeMethod(QCoreApplication::instance(), job, Qt::BlockingQueuedConnection);
}

void post(std::function<void()> job)
{
    QCoreApplication* app = QCoreApplication::instance();
    if (!app) {
        job();
        return;
    }
    QMetaObject::invokeMethod(app, std::move(job), Qt::QueuedConnection);
}

} // namespace MainThread
