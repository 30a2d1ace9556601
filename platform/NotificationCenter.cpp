/*
 * Keeps observers in a token-keyed hash under one mutex. post() copies the matching observers out
 * under the lock and calls them after releasing it; a handler bound to a context runs directly on
 * the context's thread or is queued onto it. enqueueWhenIdle() gathers notifications per thread
 * and flushes them in one zero-delay timer shot through post().
 */
#include "NotificationCenter.h"

#include <QMutexLocker>
#include <QThread>
#include <QTimer>

NotificationCenter& NotificationCenter::defaultCenter()
{
    static NotificationCenter* center = new NotificationCenter; // lives for the whole run
    return *center;
}

int NotificationCenter::addObserver(const QString& name, const void* sender, Handler handler)
{
    QMutexLocker lock(&mutex_);
    // Tokens start at 1 and only increase, so a removed token is not handed out again.
    const int token = nextToken_++;
    observers_.insert(token, Observer{name, sender, false, nullptr, std::move(handler)});
    return token;
}

int NotificationCenter::addObserver(const QString& name, const void* sender, QObject* context,
                                    Handler handler)
{
    int token = 0;
    {
        QMutexLocker lock(&mutex_);
        token = nextToken_++;
        observers_.insert(token, Observer{name, sender, true, context, std::move(handler)});
    }
    // The observer is removed when the context is destroyed; the lambda captures this, which the
    // default center keeps alive.
    QObject::connect(context, &QObject::destroyed, [this, token] { removeObserver(token); });
    return token;
}

void NotificationCenter::removeObserver(int token)
{
    QMutexLocker lock(&mutex_);
    observers_.remove(token);
}

void NotificationCenter::post(const Notification& notification)
{
    QList<Observer> targets;
    {
        QMutexLocker lock(&mutex_);
        for (const Observer& o : std::as_const(observers_)) {
            if (o.name == notification.name && (!o.sender || o.sender == notification.sender))
                targets.append(o);
        }
    }
    // Handlers run outside the lock: they may add or remove observers.
    for (const Observer& o : targets) {
        if (!o.hasContext) {
            o.handler(notification);
            continue;
        }
        // The QPointer is null when the context died before its removal ran.
        QObject* context = o.context.data();
        if (!context)
            continue;
        // The queued lambda holds copies of the handler and notification, so they outlive this
        // call.
        if (context->thread() == QThread::currentThread())
            o.handler(notification);
        else
            QMetaObject::invokeMethod(
                context, [handler = o.handler, notification] { handler(notification); },
                Qt::QueuedConnection);
    }
}

void NotificationCenter::post(const QString& name, const void* sender, const QVariantMap& userInfo)
{
    post(Notification{name, sender, userInfo});
}

namespace {
// Each thread keeps its own queue, flushed by that thread's event loop.
thread_local QList<Notification> t_pending;
} // namespace

void NotificationCenter::enqueueWhenIdle(const Notification& notification)
{
    // A second post of the same name and sender before the flush replaces the first one's user
    // info and keeps its place in the queue.
    for (Notification& queued : t_pending) {
        if (queued.name == notification.name && queued.sender == notification.sender) {
            queued.userInfo = notification.userInfo; // coalesced: the newest wins
            return;
        }
    }
    const bool first = t_pending.isEmpty();
    t_pending.append(notification);
    // Only the first entry arms the timer; the queue is swapped out before posting, so posts
    // enqueued by handlers start a new batch.
    if (first) {
        QTimer::singleShot(0, [this] {
            const QList<Notification> batch = std::exchange(t_pending, {});
            for (const Notification& n : batch)
                post(n);
        });
    }
}
