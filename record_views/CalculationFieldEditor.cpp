/*
 * A read-only line editor for a calculation field: it keeps the text it is given as raw data and
 * shows that text formatted as a calculation result.
 */
#include "CalculationFieldEditor.h"

#include "CalculationResult.h"
#include "FieldType.h"
#include "FormTextField.h"

CalculationFieldEditor::CalculationFieldEditor(QWidget* parent)
    : TextLineFieldEditor(FieldType::Calculation, parent)
{
    valueField_->setEditable(false);
}

void CalculationFieldEditor::setText(const QString& text)
{
    FieldEditor::setText(text);
    rawData_ = text;
    showText(formatCalculationResult(text).shown());
    layoutEditor();
}

#include "moc_CalculationFieldEditor.cpp"
