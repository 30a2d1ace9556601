/*
 * Draws a separator as a one-pixel line widget and hides the inherited title label; the line takes
 * the look's label colour on each applyLook().
 */
#include "SeparatorFieldEditor.h"

#include "ColoredView.h"
#include "FieldType.h"

SeparatorFieldEditor::SeparatorFieldEditor(QWidget* parent)
    : FieldEditor(FieldType::Separator, parent)
{
    titleLabel_->hide();
    line_ = new ColoredView(this);
    line_->setColor(Qt::lightGray);
    layoutEditor();
}

QColor SeparatorFieldEditor::lineColor() const
{
    return line_->color();
}

void SeparatorFieldEditor::applyLook()
{
    line_->setColor(look().labelColor);
}

void SeparatorFieldEditor::layoutEditor()
{
    // The line sits 10 pixels down in a view 21 pixels high, running from the label's x to the
    // right margin; its width is clamped to 0 when the editor is narrow.
    line_->setGeometry(kLabelX, 10, std::max(0, width() - kLabelX - kRightMargin), 1);
    setViewHeight(21);
}

#include "moc_SeparatorFieldEditor.cpp"
