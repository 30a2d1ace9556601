/*
 * Edits a password field through two secure text fields that always hold the same text, one masked
 * and one in clear, with only one of them visible at a time; Show and Copy act on whichever is
 * visible. setText and save write the text into both fields quietly and keep it as committed_. The
 * first user edit after that begins a change from committed_, and the end of editing asks the
 * delegate to save. Show and Copy first end any running edit, and revealing or copying then passes
 * mayProceed, which uses PasswordPrompt and the delegate; hiding skips that check.
 */
#include "PasswordFieldEditor.h"

#include "CustomRectButton.h"
#include "FieldType.h"
#include "FormGeometry.h"
#include "FormSecureTextField.h"
#include "PasswordPrompt.h"
#include "Settings.h"
#include "SettingsKeys.h"

#include <QClipboard>
#include <QFontMetricsF>
#include <QGuiApplication>

// The clear field starts hidden, so masked_ is the visible field until showPasswd(true) swaps
// them.
PasswordFieldEditor::PasswordFieldEditor(QWidget* parent) : FieldEditor(FieldType::Password, parent)
{
    masked_ = new FormSecureTextField(true, this);
    clear_ = new FormSecureTextField(false, this);
    clear_->hide();
    show_ = new CustomRectButton(tr("Show"), this);
    copy_ = new CustomRectButton(tr("Copy"), this);
    // The buttons never take focus, so a click on Show or Copy leaves the focus in the field;
    // endRunningEdit then still finds the running edit through hasFocus.
    for (CustomRectButton* button : {show_, copy_}) {
        button->setFocusPolicy(Qt::NoFocus);
        button->setFixedWidth(54);
    }
    // Both fields feed the same handlers; the lambda passes the field that ended, so
    // onEditingEnded reads that field's text.
    for (FormSecureTextField* field : {masked_, clear_}) {
        connect(field, &FormSecureTextField::textEditedByUser, this,
                &PasswordFieldEditor::onTextEdited);
        connect(field, &FormSecureTextField::editingEnded, this,
                [this, field] { onEditingEnded(field); });
    }
    connect(show_, &QPushButton::clicked, this, &PasswordFieldEditor::showButton);
    connect(copy_, &QPushButton::clicked, this, &PasswordFieldEditor::copyButton);
    // The buttons stay disabled until setText or a user edit supplies text.
    setButtonsEnabled(false);
    layoutEditor();
}

// clear_ is visible exactly when masked_ is hidden, because showPasswd always toggles both
// together.
FormSecureTextField* PasswordFieldEditor::visibleField() const
{
    return masked_->isHidden() ? clear_ : masked_;
}

void PasswordFieldEditor::setButtonsEnabled(bool enabled)
{
    show_->setEnabled(enabled);
    copy_->setEnabled(enabled);
}

void PasswordFieldEditor::setText(const QString& text)
{
    // Empty text leaves nothing to show or copy. Clearing the edited flag here makes the next user
    // edit begin a new change.
    setButtonsEnabled(!text.isEmpty());
    setEdited(false);
    // Both fields get the text, so swapping visibility never reveals older text.
    masked_->setTextQuietly(text);
    clear_->setTextQuietly(text);
    committed_ = text;
    layoutEditor();
}

void PasswordFieldEditor::showPasswd(bool shown)
{
    shown_ = shown;
    clear_->setVisible(shown);
    masked_->setVisible(!shown);
    show_->setText(shown ? tr("Hide") : tr("Show"));
}

QString PasswordFieldEditor::text() const
{
    return visibleField()->text();
}

void PasswordFieldEditor::setObject(const QVariant& value)
{
    setText(value.toString());
    // setText has just cleared the edited flag, so it is set again to mark the value as changed
    // from outside the typing.
    setEdited(true);
}

// The visible field's text is copied into the hidden one too, so both hold what was saved. It
// becomes committed_, the value the next edit starts from.
void PasswordFieldEditor::save()
{
    FieldEditor::save();
    const QString value = visibleField()->text();
    masked_->setTextQuietly(value);
    clear_->setTextQuietly(value);
    committed_ = value;
    layoutEditor();
}

QWidget* PasswordFieldEditor::focusControl() const
{
    return visibleField();
}

void PasswordFieldEditor::onTextEdited()
{
    setButtonsEnabled(true);
    // A change begins only while the field is not yet edited, with committed_ as the value the
    // edit replaces.
    if (!edited())
        beginChange(committed_);
}

void PasswordFieldEditor::onEditingEnded(FormSecureTextField* field)
{
    // An end of editing with no typing since the last setText or save saves nothing.
    if (!edited())
        return;
    // The buttons follow the ended field's text, and empty text disables them.
    setButtonsEnabled(!field->text().isEmpty());
    askDelegateToSave();
}

bool PasswordFieldEditor::mayProceed()
{
    // The Protect setting is read on every call. The access code is needed only when it and
    // askPasswd_ both hold; the delegate then decides, and without a delegate the answer is no.
    const bool protectedProgram = Settings::instance().boolValue(SettingsKey::Protect);
    if (!PasswordPrompt::needsAccessCode(PasswordPrompt::Action::Show, askPasswd_,
                                         protectedProgram))
        return true;
    return delegate() && delegate()->askPasswordForCopyShow();
}

bool PasswordFieldEditor::endRunningEdit(int* selectionStart, int* selectionLength)
{
    // When the visible field is neither edited nor focused, this returns false and leaves both
    // outputs as they were. Otherwise it records the selection, using the cursor position when
    // selectionStart is negative (no selection), removes the focus, and returns whether an edit
    // was pending.
    FormSecureTextField* field = visibleField();
    if (!edited() && !field->hasFocus())
        return false;
    *selectionStart =
        field->selectionStart() >= 0 ? field->selectionStart() : field->cursorPosition();
    *selectionLength = field->selectedText().size();
    const bool wasEdited = edited();
    field->clearFocus(); // ends the edit, which saves it
    if (edited())        // no focus change happened (the window is not active)
        onEditingEnded(field);
    return wasEdited;
}

void PasswordFieldEditor::showButton()
{
    int start = 0;
    int length = 0;
    // The selection is captured before the fields swap and is restored on the newly visible field
    // when an edit was running.
    const bool wasEditing = endRunningEdit(&start, &length);
    if (shown_) {
        showPasswd(false);
    } else {
        // Only revealing passes mayProceed. On a refusal the shown state stays as it is and the
        // delegate hears nothing.
        if (!mayProceed())
            return;
        showPasswd(true);
    }
    if (wasEditing) {
        FormSecureTextField* field = visibleField();
        field->setFocus(Qt::OtherFocusReason);
        field->setSelection(start, length);
    }
    // The delegate learns the new state after every swap, whether the text was hidden or shown.
    if (delegate())
        delegate()->passwdShowButtonChanged(*this, shown_);
}

void PasswordFieldEditor::copyButton()
{
    // What the user sees is what is copied: a running edit ends (and is saved) first.
    int start = 0;
    int length = 0;
    endRunningEdit(&start, &length);
    // On a refusal the clipboard is left as it was. The running edit has still been ended and
    // saved.
    if (!mayProceed())
        return;
    QGuiApplication::clipboard()->setText(visibleField()->text());
}

void PasswordFieldEditor::setForPrint(bool on)
{
    // Setting the same state again skips the relayout.
    if (forPrint_ == on)
        return;
    forPrint_ = on;
    // In print both buttons are hidden, and layoutEditor keeps less room on the right.
    show_->setVisible(!on);
    copy_->setVisible(!on);
    layoutEditor();
}

void PasswordFieldEditor::applyLook()
{
    const FormLook& look = this->look();
    for (FormSecureTextField* field : {masked_, clear_}) {
        field->setFont(look.textFont);
        field->setTextColor(look.textColor);
        field->setShadow(look.textShadow);
        field->setShadowColor(look.textShadowColor);
        field->setShowsEdges(look.showsEdges);
        field->setRectColor(look.labelColor);
    }
    for (CustomRectButton* button : {show_, copy_}) {
        button->setRectColor(look.labelColor);
        button->setTextColor(look.labelColor);
    }
}

void PasswordFieldEditor::layoutEditor()
{
    const double labelW = labelWidth();
    const double x = kLabelX + labelW + kGap;
    // The room kept to the right of the field is two 54-wide buttons, the 6 between them and the
    // 28 before them, so 2 × 54 + 6 + 28 = 142. In print it is 21 - kRightMargin, which together
    // with the kRightMargin subtracted below comes to 21.
    const double buttons = forPrint_ ? 21 - kRightMargin : 2 * 54 + 6 + 28;
    // The field never gets narrower than 20, however narrow the editor is.
    const double fieldW = std::max(20.0, width() - x - kRightMargin - buttons);
    FormGeometry::TextLineInput in = labelLineInput();
    // The value height comes from clear_'s font; applyLook gives both fields the same font.
    in.valueHeight = QFontMetricsF(clear_->font()).height();
    const FormGeometry::TextLineFrames f = FormGeometry::textLineLayout(in);
    placeLabel(f);
    const QRect fieldRect(int(x), int(f.valueTop), int(fieldW), int(std::ceil(f.valueHeight)));
    clear_->setGeometry(fieldRect);
    masked_->setGeometry(fieldRect);
    const int buttonHeight = show_->sizeHint().height();
    // A multi-line label puts the buttons 2 below its top; otherwise they are centred in the
    // editor's height.
    const int buttonTop = f.multiline ? int(f.labelTop) + 2 : int((f.height - buttonHeight) / 2);
    // Copy sits 28 to the right of the field's right edge, and Show sits 6 to the right of Copy.
    copy_->setGeometry(fieldRect.right() + 28, buttonTop, 54, buttonHeight);
    show_->setGeometry(copy_->geometry().right() + 6, buttonTop, 54, buttonHeight);
    setViewHeight(f.height);
}

#include "moc_PasswordFieldEditor.cpp"
