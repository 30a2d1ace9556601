#include "TypedDateTimeEdit.h"

#include <QKeyEvent>
#include <QLineEdit>

TypedDateTimeEdit::TypedDateTimeEdit(QWidget* parent) : QDateTimeEdit(parent) {}

bool TypedDateTimeEdit::wholeTextSelected() const
{
    const QLineEdit* line = lineEdit();
    return line && line->hasSelectedText() && line->selectedText() == line->text();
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
    const int section = currentSectionIndex();
    QDateTimeEdit::keyPressEvent(event);
    movedOn_ = digit && currentSectionIndex() != section;
    sectionTyped_ = digit && !movedOn_;
}
