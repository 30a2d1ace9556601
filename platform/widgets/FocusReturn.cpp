#include "FocusReturn.h"

#include <QApplication>
#include <QEvent>
#include <QPointer>
#include <QTimer>
#include <QWidget>

void FocusReturn::install()
{
    qApp->installEventFilter(new FocusReturn(qApp));
}

bool FocusReturn::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() != QEvent::Hide || !watched->isWidgetType())
        return false;
    auto* window = static_cast<QWidget*>(watched);
    const Qt::WindowType type = window->windowType();
    if (!window->isWindow() || (type != Qt::Dialog && type != Qt::Sheet) || !window->parentWidget())
        return false;
    // Only while the user is in this program: a dialog ending in the background must not pull
    // the program to the front.
    if (QGuiApplication::applicationState() != Qt::ApplicationActive)
        return false;
    QPointer<QWidget> owner = window->parentWidget()->window();
    QTimer::singleShot(0, owner, [owner] {
        if (!owner || !owner->isVisible() || owner->isMinimized())
            return;
        const QWidget* active = QApplication::activeWindow();
        if (active && active->isVisible())
            return; // another window of ours took over, or the owner has it already
        owner->activateWindow();
    });
    return false;
}

#include "moc_FocusReturn.cpp"
