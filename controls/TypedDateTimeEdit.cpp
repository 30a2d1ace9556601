#include "TypedDateTimeEdit.h"

#include <QKeyEvent>
#include <QLineEdit>

#include <algorithm>

TypedDateTimeEdit::TypedDateTimeEdit(QWidget* parent) : QDateTimeEdit(parent) {}

bool TypedDateTimeEdit::wholeTextSelected() const
{
    const QLineEdit* line = lineEdit();
    return line && line->hasSelectedText() && line->selectedText() == line->text();
}

int TypedDateTimeEdit::sectionStart(int index)
{
    setCurrentSectionIndex(index);
    return lineEdit()->cursorPosition();
}

bool TypedDateTimeEdit::eraseBack(bool wholeSection)
{
    QLineEdit* line = lineEdit();
    const QString before = line->text();
    const int cursor = line->cursorPosition();
    int index = currentSectionIndex();
    // The section the cursor ends; at its start BackSpace goes on into the one before.
    while (index > 0 && sectionStart(index) >= cursor)
        --index;
    const int start = sectionStart(index);
    if (cursor <= start && index == 0) {
        line->setCursorPosition(cursor);
        return false;
    }
    const int end = std::min<int>(cursor, start + int(sectionText(sectionAt(index)).size()));
    if (wholeSection && end > start)
        line->setSelection(end, start - end);
    else
        line->setCursorPosition(end);
    QKeyEvent backspace(QEvent::KeyPress, Qt::Key_Backspace, Qt::NoModifier);
    QDateTimeEdit::keyPressEvent(&backspace);
    return line->text() != before;
}

bool TypedDateTimeEdit::erase(QKeyEvent* event)
{
    QLineEdit* line = lineEdit();
    if (!line || sectionCount() == 0)
        return false;
    if (wholeTextSelected()) {
        // Everything selected and erased: every section empties, the typing starts again at the
        // first one.
        line->setCursorPosition(int(line->text().size()));
        setCurrentSectionIndex(sectionCount() - 1);
        line->setCursorPosition(int(line->text().size()));
        while (eraseBack(true)) {
        }
        setCurrentSectionIndex(0);
        movedOn_ = false;
        sectionTyped_ = false;
        return true;
    }
    if (line->hasSelectedText())
        return false;
    const bool ctrl = event->modifiers() & Qt::ControlModifier;
    if (event->key() == Qt::Key_Delete) {
        if (!ctrl)
            return false;
        // Ctrl+Delete erases the rest of the section, as it erases a word, and stays in it.
        const int cursor = line->cursorPosition();
        const int index = currentSectionIndex();
        const int end = sectionStart(index) + int(sectionText(sectionAt(index)).size());
        if (cursor < end) {
            line->setSelection(cursor, end - cursor);
            QKeyEvent erase(QEvent::KeyPress, Qt::Key_Delete, Qt::NoModifier);
            QDateTimeEdit::keyPressEvent(&erase);
        } else {
            line->setCursorPosition(cursor);
        }
        movedOn_ = false;
        sectionTyped_ = false;
        return true;
    }
    // The spin box stops BackSpace at the separator before the section: the erasing goes on
    // into the sections before, so that what is typed next starts where the erasing ended.
    // Ctrl+BackSpace erases what is left of the section, as it erases a word.
    eraseBack(ctrl);
    movedOn_ = false;
    sectionTyped_ = false;
    return true;
}

void TypedDateTimeEdit::keyPressEvent(QKeyEvent* event)
{
    const QString typed = event->text();
    const QChar first = typed.isEmpty() ? QChar() : typed.at(0);
    const bool plain = !(event->modifiers() & (Qt::ControlModifier | Qt::AltModifier));
    const bool separator = typed.size() == 1 && first.isPrint() && !first.isLetterOrNumber();
    const bool digit = typed.size() == 1 && first.isDigit();
    // The spin box would put the key in place of the whole text and read what is left as it
    // can: the typing goes into the first section instead, the others keep their values until
    // they are typed.
    if (plain && (digit || separator) && wholeTextSelected() && sectionCount() > 0) {
        setCurrentSectionIndex(0);
        setSelectedSection(sectionAt(0));
        movedOn_ = false;
        sectionTyped_ = false;
        if (separator) {
            event->accept();
            return;
        }
    }
    if (separator && plain) {
        if (!movedOn_ && sectionTyped_ && currentSectionIndex() + 1 < sectionCount()) {
            setCurrentSectionIndex(currentSectionIndex() + 1);
            setSelectedSection(currentSection());
        }
        movedOn_ = false;
        sectionTyped_ = false;
        event->accept();
        return;
    }
    const bool erasing = (event->key() == Qt::Key_Delete || event->key() == Qt::Key_Backspace) &&
                         !(event->modifiers() & (Qt::AltModifier | Qt::ShiftModifier));
    if (erasing) {
        if (erase(event)) {
            event->accept();
            return;
        }
    }
    const int section = currentSectionIndex();
    QDateTimeEdit::keyPressEvent(event);
    movedOn_ = digit && currentSectionIndex() != section;
    sectionTyped_ = digit && !movedOn_;
}
