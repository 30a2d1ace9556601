/*
 * A label with one wrapping FormTextField beside it, sized to fit its text. setText and showText
 * put a text in the field and record it in committed_, the value the next undo step starts from.
 * The first textEdited after that begins a change from committed_, and save refreshes committed_
 * from the shown text. Each change of text runs layoutEditor, which measures the wrapped text, has
 * FormGeometry lay out the frames, and places the label, the field and any trailing control.
 * applyLook copies the form's fonts and colours onto the field, two points larger for the main
 * field.
 */
#include "TextLineFieldEditor.h"

#include "FieldType.h"
#include "FormGeometry.h"
#include "FormTextField.h"

TextLineFieldEditor::TextLineFieldEditor(FieldType type, QWidget* parent)
    : FieldEditor(type, parent)
{
    // The field is made before layoutEditor runs, because the layout reads the field's font and
    // text.
    valueField_ = new FormTextField(FormTextField::Mode::Field, this);
    connect(valueField_, &FormTextField::textEdited, this, &TextLineFieldEditor::onTextEdited);
    connect(valueField_, &FormTextField::editingEnded, this, &TextLineFieldEditor::onEditingEnded);
    layoutEditor();
}

bool TextLineFieldEditor::isMainField() const
{
    return type() == FieldType::Main;
}

void TextLineFieldEditor::setText(const QString& text)
{
    // A null QString leaves the field and committed_ as they are; an empty but non-null text still
    // clears the field.
    if (text.isNull())
        return;
    FieldEditor::setText(text);
    showText(text);
    // A new text can wrap to another number of lines, so the editor's height is worked out again.
    layoutEditor();
}

void TextLineFieldEditor::showText(const QString& text)
{
    valueField_->setText(text);
    committed_ = text;
}

QString TextLineFieldEditor::text() const
{
    return valueField_->text();
}

QString TextLineFieldEditor::shownText() const
{
    return valueField_->text();
}

void TextLineFieldEditor::setObject(const QVariant& value)
{
    setText(value.toString());
    // Unlike a plain setText, a value set as an object counts as an edit.
    setEdited(true);
}

void TextLineFieldEditor::save()
{
    FieldEditor::save();
    // After a save, the saved text is where the next undo step starts.
    committed_ = shownText();
    layoutEditor();
}

QWidget* TextLineFieldEditor::focusControl() const
{
    // A read-only field takes no keyboard focus, so no control is offered.
    return valueField_->isReadOnly() ? nullptr : valueField_;
}

void TextLineFieldEditor::setFirstResponder()
{
    // Only the main field takes the focus when the editor becomes first responder; other kinds
    // leave it where it is.
    if (isMainField())
        valueField_->setFocus(Qt::OtherFocusReason);
}

void TextLineFieldEditor::onTextEdited()
{
    // Also after a save made elsewhere during this edit: the next change is a new undo step
    // from the text as saved.
    if (!edited())
        beginChange(committed_);
}

void TextLineFieldEditor::onEditingEnded()
{
    endEdit();
}

void TextLineFieldEditor::applyLook()
{
    const FormLook& look = this->look();
    QFont textFont = look.textFont;
    QFont labelFont = look.labelFont;
    if (isMainField()) {
        // The main field stands out: its fonts are two points larger.
        if (textFont.pointSizeF() > 0)
            textFont.setPointSizeF(textFont.pointSizeF() + 2);
        if (labelFont.pointSizeF() > 0)
            labelFont.setPointSizeF(labelFont.pointSizeF() + 2);
        titleLabel_->setFont(labelFont);
    }
    valueField_->setFont(textFont);
    valueField_->setTextColor(look.textColor);
    valueField_->setRectColor(look.labelColor);
    valueField_->setShowsEdges(look.showsEdges);
    valueField_->setShadow(look.textShadow);
    valueField_->setShadowColor(look.textShadowColor);
}

double TextLineFieldEditor::valueX() const
{
    return kLabelX + labelWidth() + kGap;
}

void TextLineFieldEditor::layoutEditor()
{
    const double x = valueX();
    // The field gets what is left of the width, but never less than 20: if width() minus x, the
    // margin and the trailing room comes to 8, the field is still 20 wide.
    const double valueW = std::max(20.0, width() - x - kRightMargin - trailingWidth());
    const QFont textFont = valueField_->font();

    FormGeometry::TextLineInput in = labelLineInput();
    // An empty field is measured as one space, so it keeps the height of one line instead of
    // collapsing.
    const QString shown = shownText().isEmpty() ? QStringLiteral(" ") : shownText();
    in.valueHeight = wrappedHeight(shown, textFont, valueW - 7);
    in.valueIsOneLine = isOneLine(shown, textFont, in.valueHeight);
    // The main field's top sits at the editor's edge; other fields are placed by FormGeometry's
    // usual spacing.
    in.topAtEdge = isMainField();
    const FormGeometry::TextLineFrames f = FormGeometry::textLineLayout(in);

    placeLabel(f);
    // The height is rounded up, so a fractional height such as 33.4 becomes 34 and the last line
    // is not clipped.
    valueField_->setGeometry(int(x), int(f.valueTop), int(valueW), int(std::ceil(f.valueHeight)));
    placeTrailing(f.valueTop, f.valueHeight, f.labelTop, f.labelHeight, f.multiline);
    // The editor's own height follows the layout, so a text that wraps to more lines makes the
    // editor taller.
    setViewHeight(f.height);
}

#include "moc_TextLineFieldEditor.cpp"
