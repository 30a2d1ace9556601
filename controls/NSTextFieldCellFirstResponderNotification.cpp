/*
 * A line edit that emits setHighlighted(true) when it gains focus for a reason
 * FirstResponder::changesFirstResponder accepts; losing focus emits nothing here.
 */
#include "NSTextFieldCellFirstResponderNotification.h"

#include "FirstResponder.h"

#include <QFocusEvent>

NSTextFieldCellFirstResponderNotification::NSTextFieldCellFirstResponderNotification(
    QWidget* parent)
    : QLineEdit(parent)
{
}

void NSTextFieldCellFirstResponderNotification::focusInEvent(QFocusEvent* event)
{
    // Emitted before the base class's focus handling runs.
    if (FirstResponder::changesFirstResponder(event->reason()))
        emit setHighlighted(true);
    QLineEdit::focusInEvent(event);
}
