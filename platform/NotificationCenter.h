#pragma once

#include <QHash>
#include <QMutex>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QVariantMap>

#include <functional>

struct Notification {
    QString name;
    const void* sender = nullptr; // the posting object, compared by identity only
    QVariantMap userInfo;
};

// Named notifications between subsystems. post() calls every observer at once on the posting
// thread; enqueueWhenIdle() delivers later, from the posting thread's event loop, and folds
// repeated posts of the same name and sender into one delivery.
class NotificationCenter {
public:
    using Handler = std::function<void(const Notification&)>;

    static NotificationCenter& defaultCenter();

    // `sender` nullptr observes every sender. Returns a token for removeObserver().
    int addObserver(const QString& name, const void* sender, Handler handler);
    // The handler runs on `context`'s thread (queued when posted from another thread) and the
    // observer is removed when `context` is destroyed: the easy way for widgets to listen.
    int addObserver(const QString& name, const void* sender, QObject* context, Handler handler);
    void removeObserver(int token);

    void post(const Notification& notification);
    void post(const QString& name, const void* sender, const QVariantMap& userInfo = {});

    void enqueueWhenIdle(const Notification& notification);

private:
    struct Observer {
        QString name;
        const void* sender = nullptr;
        bool hasContext = false;
        QPointer<QObject> context;
        Handler handler;
    };
    QMutex mutex_;
    QHash<int, Observer> observers_;
    int nextToken_ = 1;
};
