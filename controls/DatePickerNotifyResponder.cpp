/*
 * A date editor that reports events instead of acting on them. event() catches Tab and Shift-Tab
 * before focus moves and emits pickerTabKey or pickerAlternateTabKey. keyPressEvent compares the
 * text before and after the base handling, so pickerTyped is emitted only when the text actually
 * changed. The focus handlers report gaining focus, and losing it unless a pop-up took it.
 */
#include "DatePickerNotifyResponder.h"

#include <QKeyEvent>

DatePickerNotifyResponder::DatePickerNotifyResponder(QWidget* parent) : TypedDateTimeEdit(parent) {}

bool DatePickerNotifyResponder::event(QEvent* event)
{
    // Tab reaches event() before the focus chain sees it; the key goes no further.
    if (event->type() == QEvent::KeyPress) {
        auto* key = static_cast<QKeyEvent*>(event);
        // Shift-Tab can arrive as Key_Backtab or as Key_Tab with Shift held, so both count as
        // backward.
        if (key->key() == Qt::Key_Backtab ||
            (key->key() == Qt::Key_Tab && (key->modifiers() & Qt::ShiftModifier))) {
            emit pickerAlternateTabKey();
            return true;
        }
        // Tab with Alt is passed to the base class; Tab with any other modifier except Shift
        // counts as forward.
        if (key->key() == Qt::Key_Tab && !(key->modifiers() & Qt::AltModifier)) {
            emit pickerTabKey();
            return true;
        }
    }
    return TypedDateTimeEdit::event(event);
}

void DatePickerNotifyResponder::keyPressEvent(QKeyEvent* event)
{
    const QString before = text();
    TypedDateTimeEdit::keyPressEvent(event);
    // Keys that leave the text unchanged, such as plain cursor movement, emit nothing.
    if (text() != before)
        emit pickerTyped();
}

void DatePickerNotifyResponder::focusInEvent(QFocusEvent* event)
{
    TypedDateTimeEdit::focusInEvent(event);
    emit pickerBecameFirstResponder();
}

void DatePickerNotifyResponder::focusOutEvent(QFocusEvent* event)
{
    TypedDateTimeEdit::focusOutEvent(event);
    // Focus lost to a pop-up opening over the picker is not reported as resigning.
    if (event->reason() != Qt::PopupFocusReason)
        emit pickerResignedFirstResponder();
}

#include "moc_DatePickerNotifyResponder.cpp"
