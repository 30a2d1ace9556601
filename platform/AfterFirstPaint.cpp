#include "AfterFirstPaint.h"

#include <QCoreApplication>
#include <QEvent>
#include <QObject>
#include <QTimer>

#include <utility>

namespace {

// Watches every object's events until the first paint, then runs its work and goes.
class FirstPaintWatch : public QObject {
public:
    FirstPaintWatch(std::function<void()> work, QObject* parent)
        : QObject(parent), work_(std::move(work))
    {
    }

    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() == QEvent::Paint && !scheduled_) {
            scheduled_ = true;
            // Once this paint has been handed to the screen.
            QTimer::singleShot(0, this, [this] {
                const std::function<void()> work = std::move(work_);
                deleteLater();
                work();
            });
        }
        return false;
    }

private:
    std::function<void()> work_;
    bool scheduled_ = false;
};

} // namespace

void AfterFirstPaint::run(std::function<void()> work)
{
    QCoreApplication* app = QCoreApplication::instance();
    app->installEventFilter(new FirstPaintWatch(std::move(work), app));
}
