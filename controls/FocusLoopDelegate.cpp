/*
 * Lets a container hand Tab on to a view named by its delegate. passOn asks for that view through
 * nextFocusViewOf. It then uses tabLeaves to check whether the next Tab stop in the focus chain
 * lies outside the container, and moves the focus with TabFocusReason only if both checks succeed.
 */
#include "FocusLoopDelegate.h"

#include <QApplication>
#include <QWidget>

namespace FocusLoop {

QWidget* nextFocusViewOf(const QObject* delegate)
{
    // The delegate arrives as a plain QObject. A null pointer, or an object that does not also
    // derive from FocusLoopDelegate, yields nullptr.
    const auto* answering = dynamic_cast<const FocusLoopDelegate*>(delegate);
    return answering ? answering->nextFocusView() : nullptr;
}

bool tabLeaves(const QWidget* container)
{
    QWidget* focused = QApplication::focusWidget();
    // With nothing focused, or the focus outside the container, Tab is not the container's to pass
    // on.
    if (!focused || !container->isAncestorOf(focused))
        return false;
    // A stop is the first widget that accepts Tab focus, is enabled and visible, is in the same
    // window and has no focus proxy. If the loop returns to the focused widget without finding
    // one, the result is that Tab leaves.
    for (QWidget* w = focused->nextInFocusChain(); w && w != focused; w = w->nextInFocusChain()) {
        const bool stop = (w->focusPolicy() & Qt::TabFocus) && w->isEnabled() && w->isVisible() &&
                          w->window() == focused->window() && !w->focusProxy();
        if (stop)
            return !container->isAncestorOf(w);
    }
    return true;
}

bool passOn(const QWidget* container, const QObject* delegate)
{
    QWidget* next = nextFocusViewOf(delegate);
    if (!next || !tabLeaves(container))
        return false;
    next->setFocus(Qt::TabFocusReason);
    return true;
}

} // namespace FocusLoop
