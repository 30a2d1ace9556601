/*
 * Edits a large text field through a FormTextField with a grow grip, and swaps in a hidden plain
 * QLabel copy for printing. A value longer than kMaxShownCharacters is kept whole in whole_ and
 * shown as a read-only excerpt. The first keystroke of an edit starts an undo change from
 * committed_, which holds the last text set or saved. Grip drags resize the area through
 * FormGeometry and report the view's growth through viewGrew. When a drag ends, the delegate is
 * told the new overall height.
 */
#include "LargeTextFieldEditor.h"

#include "FieldType.h"
#include "FormGeometry.h"
#include "FormTextField.h"
#include "GrowButtonView.h"

LargeTextFieldEditor::LargeTextFieldEditor(QWidget* parent)
    : FieldEditor(FieldType::LargeText, parent)
{
    textArea_ = new FormTextField(FormTextField::Mode::TextView, this);
    printCopy_ = new QLabel(this);
    printCopy_->setWordWrap(true);
    printCopy_->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    printCopy_->setTextFormat(Qt::PlainText);
    printCopy_->hide();
    growButton_ = new GrowButtonView(this);
    multiline_ = true;
    // Only the first keystroke of an edit starts a change, with committed_ as its before value.
    connect(textArea_, &FormTextField::textEdited, this, [this] {
        if (!edited())
            beginChange(committed_);
    });
    connect(textArea_, &FormTextField::editingEnded, this, [this] { endEdit(); });
    connect(growButton_, &GrowButtonView::growButtonDidGrow, this, &LargeTextFieldEditor::growBy);
    connect(growButton_, &GrowButtonView::growButtonDidEndGrow, this,
            &LargeTextFieldEditor::endGrow);
    layoutEditor();
}

void LargeTextFieldEditor::setText(const QString& text)
{
    FieldEditor::setText(text);
    // A null text leaves committed_, whole_ and the area as they are.
    if (text.isNull())
        return; // the text area keeps what it shows
    committed_ = text;
    const bool tooLong = text.size() > kMaxShownCharacters;
    // Editability changes only when the new text is on the other side of the limit from the
    // current value.
    if (tooLong != showsExcerpt())
        textArea_->setEditable(!tooLong);
    whole_ = tooLong ? text : QString();
    if (!tooLong) {
        textArea_->setToolTip(QString());
        textArea_->setText(text);
        return;
    }
    qsizetype shown = kMaxShownCharacters;
    // The cut must not split a surrogate pair, so one fewer character is shown, and the tooltip
    // reports that count.
    if (text.at(shown - 1).isHighSurrogate())
        --shown;
    textArea_->setToolTip(tr("This text of %L1 characters is too long to edit here; its first "
                             "%L2 are shown.")
                              .arg(text.size())
                              .arg(shown));
    textArea_->setText(text.left(shown) + QStringLiteral("\n\u2026"));
}

QString LargeTextFieldEditor::text() const
{
    // While an excerpt is shown, the area holds only the beginning, so the whole text comes from
    // whole_.
    return whole_.isNull() ? textArea_->text() : whole_;
}

void LargeTextFieldEditor::setObject(const QVariant& value)
{
    setText(value.toString());
    // Marks the editor edited, so a following save treats the value as changed.
    setEdited(true);
}

void LargeTextFieldEditor::save()
{
    FieldEditor::save();
    // The next edit's before value becomes this saved text.
    committed_ = text();
}

QWidget* LargeTextFieldEditor::focusControl() const
{
    return textArea_;
}

void LargeTextFieldEditor::setForPrint(bool on)
{
    forPrint_ = on;
    textArea_->setVisible(!on);
    growButton_->setVisible(!on);
    printCopy_->setVisible(on);
    layoutEditor();
}

void LargeTextFieldEditor::setOverallFieldHeight(double height)
{
    // Reverses overallFieldHeight and never goes below 117. Example: 200 gives 191; 100 gives 117.
    areaHeight_ = std::max(FormGeometry::kMinimumTextAreaHeight, height - 9);
    layoutEditor();
}

void LargeTextFieldEditor::resizeTextField()
{
    // Copies what the area shows, so an excerpt prints with its ellipsis.
    printCopy_->setText(textArea_->text());
    layoutEditor();
}

void LargeTextFieldEditor::growBy(double delta)
{
    const std::optional<double> grown = FormGeometry::grownTextAreaHeight(areaHeight_, delta);
    if (!grown)
        return;
    // viewGrew carries the change in the view's height, which can be less than delta. Example:
    // with a label taller than the area, the height stays at label + 24 and nothing is emitted.
    const int before = viewHeight();
    areaHeight_ = *grown;
    layoutEditor();
    if (viewHeight() != before)
        emit viewGrew(viewHeight() - before);
}

void LargeTextFieldEditor::endGrow()
{
    layoutEditor();
    // The delegate hears only when the drag ends, with the height the structure keeps.
    if (delegate())
        delegate()->largeTextFieldDidGrow(*this, overallFieldHeight());
}

void LargeTextFieldEditor::applyLook()
{
    const FormLook& look = this->look();
    textArea_->setFont(look.textFont);
    textArea_->setTextColor(look.textColor);
    textArea_->setRectColor(look.labelColor);
    textArea_->setShowsEdges(look.showsEdges);
    textArea_->setShadow(look.textShadow);
    textArea_->setShadowColor(look.textShadowColor);
    applyTextLook(printCopy_, look.textFont, look.textColor);
    growButton_->setColor(look.labelColor);
}

void LargeTextFieldEditor::layoutEditor()
{
    const double labelW = labelWidth();
    const double x = kLabelX + labelWidth() + kGap;
    // The area stays at least 20 wide even when the editor is narrower than its label column.
    const double areaW = std::max(20.0, width() - x - kRightMargin);
    const double labelHeight = wrappedHeight(title(), titleLabel_->font(), labelW - 3);
    titleLabel_->setGeometry(kLabelX, 9, int(labelW), int(std::ceil(labelHeight + 3)));
    if (forPrint_) {
        const double hs = wrappedHeight(printCopy_->text(), printCopy_->font(), areaW);
        // Printing follows the text-line rule: 24 beyond the taller of label and text. Example:
        // label 14 and text 40 give 17 < 46, so the height is 64.
        const double height = labelHeight + 3 < hs + 6 ? hs + 24 : labelHeight + 24;
        printCopy_->setGeometry(int(x), 8, int(areaW), int(std::ceil(hs + 6)));
        setViewHeight(height);
        return;
    }
    const FormGeometry::BlockFrames f = FormGeometry::blockLayout(labelHeight, areaHeight_);
    textArea_->setGeometry(int(x), int(f.areaTop), int(areaW), int(areaHeight_));
    const QSize grip = growButton_->size();
    // The grip sits in the area's bottom-right corner and is raised above it so it stays
    // clickable.
    growButton_->move(int(x + areaW) - grip.width(), int(f.areaTop + areaHeight_) - grip.height());
    growButton_->raise();
    setViewHeight(f.height);
}

#include "moc_LargeTextFieldEditor.cpp"
