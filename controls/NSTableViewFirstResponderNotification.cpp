/*
 * A table view that emits setHighlighted(true) on gaining focus and setHighlighted(false) on
 * losing it, for focus reasons that FirstResponder::changesFirstResponder accepts.
 */
#include "NSTableViewFirstResponderNotification.h"

#include "FirstResponder.h"

#include <QFocusEvent>

NSTableViewFirstResponderNotification::NSTableViewFirstResponderNotification(QWidget* parent)
    : QTableView(parent)
{
}

void NSTableViewFirstResponderNotification::focusInEvent(QFocusEvent* event)
{
    // The signal goes out before the base class handles the event, so listeners react before the
    // view's own focus handling.
    if (FirstResponder::changesFirstResponder(event->reason()))
        emit setHighlighted(true);
    QTableView::focusInEvent(event);
}

void NSTableViewFirstResponderNotification::focusOutEvent(QFocusEvent* event)
{
    if (FirstResponder::changesFirstResponder(event->reason()))
        emit setHighlighted(false);
    QTableView::focusOutEvent(event);
}
