#include "DatePickerNotifyResponder.h"

#include <QKeyEvent>

DatePickerNotifyResponder::DatePickerNotifyResponder(QWidget* parent) : QDateTimeEdit(parent) {}

bool DatePickerNotifyResponder::event(QEvent* event)
{
    // Tab reaches event() before the focus chain sees it; the key goes no further.
    if (event->type() == QEvent::KeyPress) {
        auto* key = static_cast<QKeyEvent*>(event);
        if (key->key() == Qt::Key_Backtab ||
            (key->key() == Qt::Key_Tab && (key->modifiers() & Qt::ShiftModifier))) {
            emit pickerAlternateTabKey();
            return true;
        }
        if (key->key() == Qt::Key_Tab && !(key->modifiers() & Qt::AltModifier)) {
            emit pickerTabKey();
            return true;
        }
    }
    return QDateTimeEdit::event(event);
}

void DatePickerNotifyResponder::focusInEvent(QFocusEvent* event)
{
    QDateTimeEdit::focusInEvent(event);
    emit pickerBecameFirstResponder();
}

void DatePickerNotifyResponder::focusOutEvent(QFocusEvent* event)
{
    QDateTimeEdit::focusOutEvent(event);
    if (event->reason() != Qt::PopupFocusReason)
        emit pickerResignedFirstResponder();
}
