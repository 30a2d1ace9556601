#include "FormTextField.h"

#include <QKeyEvent>
#include <QKeySequence>
#include <QMimeData>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextLayout>

#include <utility>

FormTextField::FormTextField(Mode mode, QWidget* parent)
    : FocusChangeColor<QPlainTextEdit>(parent), mode_(mode)
{
    setTabChangesFocus(true);
    setLineWrapMode(QPlainTextEdit::WidgetWidth);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(mode == Mode::Field ? Qt::ScrollBarAlwaysOff
                                                   : Qt::ScrollBarAsNeeded);
    document()->setDocumentMargin(3);
    setContentsMargins(0, 0, 0, 0);
    connect(this, &QPlainTextEdit::textChanged, this, &FormTextField::onContentsChanged);
    restLook();
}

void FormTextField::setText(const QString& text)
{
    if (text.isNull())
        return;
    loading_ = true;
    if (text == toPlainText()) {
        // The same text is not laid out again; what a new text resets is reset all the same:
        // no undo history carries over, the cursor and the view are at the start.
        document()->clearUndoRedoStacks();
        document()->setModified(false);
        if (textCursor().position() != 0 || textCursor().hasSelection())
            setTextCursor(QTextCursor(document()));
        verticalScrollBar()->setValue(0);
    } else {
        setPlainText(text);
    }
    loading_ = false;
}

void FormTextField::setEditable(bool editable)
{
    setReadOnly(!editable);
    setFocusPolicy(editable ? Qt::StrongFocus : Qt::NoFocus);
    setTextInteractionFlags(editable ? Qt::TextEditorInteraction : Qt::NoTextInteraction);
}

void FormTextField::setTypingCheck(std::function<bool(const QString&, const QString&)> check)
{
    typingCheck_ = std::move(check);
}

void FormTextField::setSelectsAllOnClick(std::function<bool(const QString&)> when)
{
    selectsAllOnClick_ = std::move(when);
}

void FormTextField::setForPrint(bool on)
{
    if (mode_ == Mode::TextView)
        setVerticalScrollBarPolicy(on ? Qt::ScrollBarAlwaysOff : Qt::ScrollBarAsNeeded);
}

void FormTextField::setEditingLook(bool editing)
{
    // At rest the field is plain text on the form; while edited a bordered white field.
    setFrameShape(editing ? QFrame::StyledPanel : QFrame::NoFrame);
    viewport()->setAutoFillBackground(editing);
    QPalette palette = this->palette();
    palette.setColor(QPalette::Base, editing ? QColor(Qt::white) : QColor(Qt::transparent));
    setPalette(palette);
    setAutoFillBackground(false);
}

QList<double> FormTextField::lineTops() const
{
    QList<double> tops;
    const double viewportTop = viewport()->geometry().top();
    const QPointF offset = contentOffset();
    for (QTextBlock block = document()->begin(); block.isValid(); block = block.next()) {
        const QTextLayout* layout = block.layout();
        if (!layout || !block.isVisible())
            continue;
        const double blockTop = blockBoundingGeometry(block).translated(offset).top();
        for (int i = 0; i < layout->lineCount(); ++i)
            tops.append(viewportTop + blockTop + layout->lineAt(i).y());
    }
    return tops;
}

bool FormTextField::event(QEvent* event)
{
    // Undo and redo with nothing of the field's own to take back are the window's: its steps
    // are the edits already ended, such as the one in the field just left with Tab.
    if (event->type() == QEvent::ShortcutOverride) {
        const auto* key = static_cast<QKeyEvent*>(event);
        if ((key->matches(QKeySequence::Undo) && !document()->isUndoAvailable()) ||
            (key->matches(QKeySequence::Redo) && !document()->isRedoAvailable())) {
            event->ignore();
            return true;
        }
    }
    return FocusChangeColor<QPlainTextEdit>::event(event);
}

void FormTextField::focusInEvent(QFocusEvent* event)
{
    QPlainTextEdit::focusInEvent(event);
    if (isReadOnly())
        return;
    // Tabbing in selects the value, as in any text field: what is typed replaces it (the zero
    // an empty number shows among others).
    if (mode_ == Mode::Field &&
        (event->reason() == Qt::TabFocusReason || event->reason() == Qt::BacktabFocusReason))
        selectAll();
    clickedIn_ = event->reason() == Qt::MouseFocusReason;
    beginEditingLook();
    emit focusGained();
}

void FormTextField::focusOutEvent(QFocusEvent* event)
{
    QPlainTextEdit::focusOutEvent(event);
    if (!isEditing())
        return;
    // A context menu or a modal prompt opened from the field keeps the edit going.
    if (event->reason() == Qt::PopupFocusReason)
        return;
    endEditingLook();
    emit editingEnded();
}

void FormTextField::keyPressEvent(QKeyEvent* event)
{
    if (mode_ == Mode::Field && (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter)) {
        selectAll();
        emit editingEnded();
        return;
    }
    checkedEdit([&] { QPlainTextEdit::keyPressEvent(event); });
}

void FormTextField::mousePressEvent(QMouseEvent* event)
{
    QPlainTextEdit::mousePressEvent(event);
    // The press that gave the focus placed the caret; the value is selected after it.
    if (std::exchange(clickedIn_, false) && selectsAllOnClick_ && selectsAllOnClick_(text()))
        selectAll();
}

void FormTextField::inputMethodEvent(QInputMethodEvent* event)
{
    checkedEdit([&] { QPlainTextEdit::inputMethodEvent(event); });
}

void FormTextField::insertFromMimeData(const QMimeData* source)
{
    // Plain text only: the field shows nothing else, and an empty clipboard may answer with no
    // data at all.
    const QString text = source && source->hasText() ? source->text() : QString();
    if (text.isEmpty())
        return;
    checkedEdit([&] { textCursor().insertText(text); });
}

bool FormTextField::canInsertFromMimeData(const QMimeData* source) const
{
    return source && source->hasText() && !source->text().isEmpty();
}

void FormTextField::checkedEdit(const std::function<void()>& edit)
{
    if (!typingCheck_) {
        edit();
        return;
    }
    const QString before = toPlainText();
    const QTextCursor cursorBefore = textCursor();
    const int anchor = cursorBefore.anchor();
    const int position = cursorBefore.position();
    checking_ = true;
    edit();
    checking_ = false;
    const QString after = toPlainText();
    if (after == before)
        return;
    if (typingCheck_(after, before)) {
        emit textEdited();
        return;
    }
    // Taken back once the edit is over, not from within the document's change.
    loading_ = true;
    setPlainText(before);
    loading_ = false;
    QTextCursor cursor = textCursor();
    cursor.setPosition(std::min<int>(anchor, before.size()));
    cursor.setPosition(std::min<int>(position, before.size()), QTextCursor::KeepAnchor);
    setTextCursor(cursor);
}

void FormTextField::paintEvent(QPaintEvent* event)
{
    QPlainTextEdit::paintEvent(event);
    paintEdge(viewport(), QRectF(viewport()->rect()));
}

void FormTextField::onContentsChanged()
{
    if (loading_ || checking_)
        return;
    emit textEdited();
}

#include "moc_FormTextField.cpp"
