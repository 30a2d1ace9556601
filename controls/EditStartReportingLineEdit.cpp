/*
 * Emits setHighlighted(true) before the base line edit's focus-in handling, but only when
 * KeyboardFocus::movesKeyboardFocus accepts the reason.
 */
#include "EditStartReportingLineEdit.h"

#include "KeyboardFocus.h"

#include <QFocusEvent>

EditStartReportingLineEdit::EditStartReportingLineEdit(QWidget* parent) : QLineEdit(parent) {}

void EditStartReportingLineEdit::focusInEvent(QFocusEvent* event)
{
    if (KeyboardFocus::movesKeyboardFocus(event->reason()))
        emit setHighlighted(true);
    QLineEdit::focusInEvent(event);
}

#include "moc_EditStartReportingLineEdit.cpp"
