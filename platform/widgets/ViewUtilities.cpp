#include "ViewUtilities.h"

#include <QPointer>
#include <QTimer>
#include <QWidget>

void forceRefresh(QWidget* view)
{
    if (!view)
        return;
    const QRect frame = view->geometry();
    view->setGeometry(frame.adjusted(0, 0, 1, 0));
    QPointer<QWidget> guard(view);
    QTimer::singleShot(0, view, [guard, frame] {
        if (guard)
            guard->setGeometry(frame);
    });
}
