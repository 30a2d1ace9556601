#include "IdleDelete.h"

#include <QObject>
#include <QPointer>
#include <QThread>
#include <QTimer>

namespace {
// How often a modal loop is asked whether it has ended.
constexpr int kRetryMs = 50;

void deleteAtTop(const QPointer<QObject>& object, int delayMs)
{
    QTimer::singleShot(delayMs, object.data(), [object] {
        if (!object)
            return;
        // Above level 1 a modal loop runs, opened from some event still being handled.
        if (QThread::currentThread()->loopLevel() > 1) {
            deleteAtTop(object, kRetryMs);
            return;
        }
        object->deleteLater();
    });
}
} // namespace

void deleteWhenIdle(QObject* object)
{
    if (object)
        deleteAtTop(QPointer<QObject>(object), 0);
}
