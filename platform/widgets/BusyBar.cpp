#include "BusyBar.h"

#include <QEvent>

BusyBar::BusyBar(QWidget* parent) : QProgressBar(parent)
{
    setRange(0, 0);
    setTextVisible(false);
}

bool BusyBar::event(QEvent* event)
{
    if (event->type() != QEvent::StyleAnimationUpdate)
        return QProgressBar::event(event);
    // The animation goes on with the time; only some of its frames are drawn. Accepted, it
    // keeps running.
    event->accept();
    if (isVisible() && (!lastFrame_.isValid() || lastFrame_.elapsed() >= kFrameMilliseconds)) {
        lastFrame_.start();
        update();
    }
    return true;
}
