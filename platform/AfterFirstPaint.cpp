/*
 * Defers work until the first paint. run() installs a FirstPaintWatch as an application-wide event
 * filter. On the first paint event, or after the longest wait, the watch runs its work once. It
 * may first poll the busy hook set by holdWhile() until the hook answers false, and then deletes
 * itself.
 */
#include "AfterFirstPaint.h"

#include <QCoreApplication>
#include <QEvent>
#include <QObject>
#include <QTimer>

#include <utility>

namespace {

// Shared by every watch and read only when a watch's time comes, so a hook set after run() still
// applies.
std::function<bool()>& busyHook()
{
    static std::function<bool()> busy;
    return busy;
}

// Watches every object's events until the first paint, then runs its work and goes; without a
// paint, the longest wait runs it.
class FirstPaintWatch : public QObject {
public:
    FirstPaintWatch(std::function<void()> work, AfterFirstPaint::Hold hold, QObject* parent)
        : QObject(parent), work_(std::move(work)), hold_(hold)
    {
        QTimer::singleShot(AfterFirstPaint::kLongestWaitMs, this, [this] { runOnce(); });
    }

    bool eventFilter(QObject*, QEvent* event) override
    {
        // Later paints before the zero timer fires queue nothing more; done_ keeps the timeout
        // from running the work a second time.
        if (event->type() == QEvent::Paint && !scheduled_) {
            scheduled_ = true;
            // Once this paint has been handed to the screen.
            QTimer::singleShot(0, this, [this] { runOnce(); });
        }
        return false;
    }

private:
    void runOnce()
    {
        if (done_)
            return;
        done_ = true;
        QCoreApplication::instance()->removeEventFilter(this);
        const std::function<bool()>& busy = busyHook();
        // When busy, the work runs one poll after the first idle answer. Busy at the first poll
        // and idle at the second gives a run at the third, 300 ms after this.
        if (hold_ == AfterFirstPaint::Hold::WhileBusy && busy && busy())
            runWhenIdle(false);
        else
            runNow();
    }

    void runWhenIdle(bool idleSeen)
    {
        QTimer::singleShot(AfterFirstPaint::kBusyPollMs, this, [this, idleSeen] {
            if (idleSeen)
                runNow();
            else
                runWhenIdle(!(busyHook() && busyHook()()));
        });
    }

    void runNow()
    {
        // Moved to a local first, because deleteLater() only queues this object's deletion.
        const std::function<void()> work = std::move(work_);
        deleteLater();
        work();
    }

    std::function<void()> work_;
    AfterFirstPaint::Hold hold_;
    bool scheduled_ = false;
    bool done_ = false;
};

} // namespace

void AfterFirstPaint::run(std::function<void()> work, Hold hold)
{
    QCoreApplication* app = QCoreApplication::instance();
    app->installEventFilter(new FirstPaintWatch(std::move(work), hold, app));
}

void AfterFirstPaint::holdWhile(std::function<bool()> busy)
{
    busyHook() = std::move(busy);
}
