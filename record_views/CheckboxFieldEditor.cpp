/*
 * A check box with a wrapping caption, whose value is the text "1" or "0". setState loads a
 * record's value without marking an edit, while setObject marks one. A user's click records the
 * previous state for undo and asks the delegate to save. layoutEditor places the label, caption
 * and box from FormGeometry's text-line layout.
 */
#include "CheckboxFieldEditor.h"

#include "CustomCheckButton.h"
#include "FieldType.h"
#include "FormGeometry.h"
#include "ValueConversions.h"

CheckboxFieldEditor::CheckboxFieldEditor(QWidget* parent) : FieldEditor(FieldType::Checkbox, parent)
{
    button_ = new CustomCheckButton(this);
    button_->setFixedSize(22, 22);
    caption_ = new QLabel(this);
    caption_->setWordWrap(true);
    caption_->setTextFormat(Qt::PlainText);
    caption_->setText(tr("Yes"));
    // clicked is emitted only for user interaction, not by setChecked, so loading a record never
    // triggers a save.
    connect(button_, &QCheckBox::clicked, this, &CheckboxFieldEditor::checkButton);
    layoutEditor();
}

void CheckboxFieldEditor::setText(const QString& caption)
{
    caption_->setText(caption);
    layoutEditor();
}

QString CheckboxFieldEditor::caption() const
{
    return caption_->text();
}

void CheckboxFieldEditor::setState(const QVariant& value)
{
    // The edited flag is cleared first, so loading a record is not an edit.
    setEdited(false);
    button_->setChecked(ValueConversions::boolNumberFromString(value.toString()));
}

QString CheckboxFieldEditor::text() const
{
    return button_->isChecked() ? QStringLiteral("1") : QStringLiteral("0");
}

void CheckboxFieldEditor::setObject(const QVariant& value)
{
    // setState clears the edited flag, so it must be set afterwards.
    setState(value);
    setEdited(true);
}

QWidget* CheckboxFieldEditor::focusControl() const
{
    return button_;
}

void CheckboxFieldEditor::checkButton(bool nowOn)
{
    // The box has already changed: the undo entry holds the state from before the click.
    beginChange(nowOn ? QStringLiteral("0") : QStringLiteral("1"));
    askDelegateToSave();
}

void CheckboxFieldEditor::applyLook()
{
    const FormLook& look = this->look();
    button_->setShowsEdges(look.showsEdges);
    button_->setRectColor(look.labelColor);
    button_->setTextColor(look.textColor);
    button_->setTextShadow(look.textShadow);
    button_->setTextShadowColor(look.textShadowColor);
    applyTextLook(caption_, look.textFont, look.textColor);
}

void CheckboxFieldEditor::layoutEditor()
{
    const double labelW = labelWidth();
    const double boxX = kLabelX + labelW + kGap;
    const double captionX = boxX + button_->width() + 3;
    // The caption starts 3 points after the box and is at least 20 wide.
    const double captionW = std::max(20.0, width() - captionX - kRightMargin);

    FormGeometry::TextLineInput in = labelLineInput();
    // An empty caption is measured as a space, so it keeps one line's height.
    const QString shown = caption().isEmpty() ? QStringLiteral(" ") : caption();
    in.valueHeight = wrappedHeight(shown, caption_->font(), captionW - 7);
    in.valueIsOneLine = isOneLine(shown, caption_->font(), in.valueHeight);
    const FormGeometry::TextLineFrames f = FormGeometry::textLineLayout(in);
    placeLabel(f);
    caption_->setGeometry(int(captionX), int(f.valueTop), int(captionW),
                          int(std::ceil(f.valueHeight)));
    // When multi-line, the box aligns with the label's top plus 4; otherwise it is centred and
    // lifted 2, never above 0.
    const double boxTop = f.multiline ? f.labelTop + 4 : (f.height - button_->height()) / 2 - 2;
    button_->move(int(boxX), int(std::max(0.0, boxTop)));
    setViewHeight(f.height);
}

#include "moc_CheckboxFieldEditor.cpp"
