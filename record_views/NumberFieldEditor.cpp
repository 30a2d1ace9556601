#include "NumberFieldEditor.h"

#include "FieldEditorFactory.h"
#include "FieldType.h"
#include "FormTextField.h"
#include "ValueConversions.h"

NumberFieldEditor::NumberFieldEditor(QWidget* parent)
    : TextLineFieldEditor(FieldType::Number, parent)
{
    valueField_->setTypingCheck([this](const QString& proposed, const QString& original) {
        return acceptTyping(proposed, original);
    });
    // The file keeps a number nobody typed as 0: a click into it lets typing replace that 0.
    valueField_->setSelectsAllOnClick([this](const QString& text) {
        const std::optional<double> number = formatter_.numberFromString(text);
        return number && *number == 0;
    });
}

void NumberFieldEditor::setText(const QString& text)
{
    if (text.isNull())
        return;
    // No number shows as an empty field, so that what is typed into it is all it holds; a
    // stored text that is no number shows as 0.
    if (text.trimmed().isEmpty()) {
        TextLineFieldEditor::setText(QStringLiteral(""));
        return;
    }
    TextLineFieldEditor::setText(
        formatter_.stringFromNumber(ValueConversions::doubleNumberFromString(text)));
}

QString NumberFieldEditor::text() const
{
    const std::optional<double> number = formatter_.numberFromString(shownText());
    return number ? storedTextForNumber(*number) : QString();
}

QString NumberFieldEditor::storedTextForNumber(double value)
{
    if (value == 0)
        value = 0; // no "-0"
    return QLocale::c().toString(value, 'f', QLocale::FloatingPointShortest);
}

bool NumberFieldEditor::acceptTyping(const QString& proposed, const QString& original)
{
    return FieldEditorFactory::acceptsNumberTyping(formatter_.typingCheck(proposed, original),
                                                   FieldEditorPlace::CardForm, this);
}

#include "moc_NumberFieldEditor.cpp"
