/*
 * Emits focusGained() before the base line edit's focus-in handling, only when
 * KeyboardFocus::movesKeyboardFocus accepts the event's reason.
 */
#include "FocusReportingLineEdit.h"

#include "KeyboardFocus.h"

#include <QFocusEvent>

FocusReportingLineEdit::FocusReportingLineEdit(QWidget* parent) : QLineEdit(parent) {}

void FocusReportingLineEdit::focusInEvent(QFocusEvent* event)
{
    if (KeyboardFocus::movesKeyboardFocus(event->reason()))
        emit focusGained();
    QLineEdit::focusInEvent(event);
}

#include "moc_FocusReportingLineEdit.cpp"
