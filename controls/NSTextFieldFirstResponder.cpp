/*
 * A line edit that signals gaining focus, for reasons FirstResponder::changesFirstResponder
 * accepts.
 */
#include "NSTextFieldFirstResponder.h"

#include "FirstResponder.h"

#include <QFocusEvent>

NSTextFieldFirstResponder::NSTextFieldFirstResponder(QWidget* parent) : QLineEdit(parent) {}

void NSTextFieldFirstResponder::focusInEvent(QFocusEvent* event)
{
    // The signal goes out before the base class's focus handling runs.
    if (FirstResponder::changesFirstResponder(event->reason()))
        emit textFieldDidBecomeFirstResponder();
    QLineEdit::focusInEvent(event);
}
