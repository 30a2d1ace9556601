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

void DatePickerNotifyResponder::keyPressEvent(QKeyEvent* event)
{
    // A date is typed as a person writes it, "3/15/2025" or "15 03 2025": a separator (whichever
    // is typed) ends the section being typed, and after a section that filled up and moved on by
    // itself the separator typed next is swallowed rather than skipping the following section.
    const QString typed = event->text();
    const QChar first = typed.isEmpty() ? QChar() : typed.at(0);
    const bool separator = typed.size() == 1 && first.isPrint() && !first.isLetterOrNumber();
    if (separator && !(event->modifiers() & (Qt::ControlModifier | Qt::AltModifier))) {
        if (!movedOn_ && sectionTyped_ && currentSectionIndex() + 1 < sectionCount()) {
            setCurrentSectionIndex(currentSectionIndex() + 1);
            setSelectedSection(currentSection());
        }
        movedOn_ = false;
        sectionTyped_ = false;
        event->accept();
        return;
    }
    const QString before = text();
    const int section = currentSectionIndex();
    QDateTimeEdit::keyPressEvent(event);
    const bool digit = typed.size() == 1 && first.isDigit();
    movedOn_ = digit && currentSectionIndex() != section;
    sectionTyped_ = digit && !movedOn_;
    if (text() != before)
        emit pickerTyped();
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

#include "moc_DatePickerNotifyResponder.cpp"
