/*
 * A QLineEdit with the FocusChangeColor look, masked or clear. Focus-in switches to the editing
 * look and emits focusGained. Focus-out returns to the rest look and emits editingEnded, unless a
 * pop-up took the focus. User typing is relayed through textEdited as textEditedByUser, which
 * setText does not raise. Return also emits editingEnded but keeps the editing look.
 */
#include "FormSecureTextField.h"

FormSecureTextField::FormSecureTextField(bool masked, QWidget* parent)
    : FocusChangeColor<QLineEdit>(parent)
{
    setEchoMode(masked ? QLineEdit::Password : QLineEdit::Normal);
    connect(this, &QLineEdit::textEdited, this, &FormSecureTextField::textEditedByUser);
    connect(this, &QLineEdit::returnPressed, this, &FormSecureTextField::editingEnded);
    // restLook calls the virtual setEditingLook. It runs here, where this class's override is
    // already in place, rather than in the base constructor.
    restLook();
}

void FormSecureTextField::setTextQuietly(const QString& text)
{
    setText(text); // setText() does not emit textEdited()
}

void FormSecureTextField::setEditingLook(bool editing)
{
    // At rest there is no frame and the base is transparent, so the text sits on the form; while
    // editing, the field is framed on white.
    setFrame(editing);
    QPalette palette = this->palette();
    palette.setColor(QPalette::Base, editing ? QColor(Qt::white) : QColor(Qt::transparent));
    setPalette(palette);
}

void FormSecureTextField::focusInEvent(QFocusEvent* event)
{
    QLineEdit::focusInEvent(event);
    beginEditingLook();
    emit focusGained();
}

void FormSecureTextField::focusOutEvent(QFocusEvent* event)
{
    QLineEdit::focusOutEvent(event);
    // If no edit was begun, or a pop-up such as a context menu took the focus, the look is left as
    // it is and nothing is emitted.
    if (!isEditing() || event->reason() == Qt::PopupFocusReason)
        return;
    endEditingLook();
    emit editingEnded();
}

void FormSecureTextField::paintEvent(QPaintEvent* event)
{
    QLineEdit::paintEvent(event);
    // The edge is drawn over the base painting; paintEdge itself skips it while editing.
    paintEdge(this, QRectF(rect()));
}

#include "moc_FormSecureTextField.cpp"
