/*
 * Turns a field definition into its editor and moves values in and out of it. create() splits by
 * place: a table cell gets a bare Qt control, and the card form gets a FieldEditor that
 * setUpFormEditor names, ties to the delegate, styles and sets up from the field's options.
 * showValue() puts a stored value into whatever create() made, and cellValue() reads a cell's
 * control back for the table. In every function the field type's editor kind from fieldTypeTraits
 * picks the branch, so each static_cast relies on the editor having been made by create() for the
 * same field and place.
 */
#include "FieldEditorFactory.h"

#include "Alert.h"
#include "CalculationFieldEditor.h"
#include "CheckboxFieldEditor.h"
#include "ChooseFieldEditor.h"
#include "ContactFieldEditor.h"
#include "CreatedModifiedFieldEditor.h"
#include "DateFieldEditor.h"
#include "DatePickerNotifyResponder.h"
#include "FieldEditor.h"
#include "FieldValueText.h"
#include "LargeTextFieldEditor.h"
#include "NumberFieldEditor.h"
#include "PasswordFieldEditor.h"
#include "PasswordPrompt.h"
#include "PictureFieldEditor.h"
#include "SeparatorFieldEditor.h"
#include "TextLineFieldEditor.h"
#include "ValueConversions.h"

#include <QApplication>
#include <QComboBox>
#include <QDateTime>
#include <QLineEdit>
#include <QTimer>

namespace {

// A cell's text line; a number's refuses what the form's number field refuses, the text
// before staying.
QLineEdit* cellLine(QWidget* parent, FieldEditorKind kind, const FieldEditorContext& context)
{
    // A password shows masked unless the cell's context asks for clear text.
    auto* line = new QLineEdit(parent);
    if (kind == FieldEditorKind::Password && !context.passwordShown)
        line->setEchoMode(QLineEdit::Password);
    if (kind == FieldEditorKind::Number) {
        // textEdited fires only on user typing, not on setText, so the rollback below does not run
        // the handler again.
        QObject::connect(line, &QLineEdit::textEdited, line, [line](const QString& text) {
            // The "accepted" property is seeded by showValue; if it was never set it reads as an
            // empty string.
            const QString before = line->property("accepted").toString();
            if (!FieldEditorFactory::acceptsNumberTyping(
                    CustomNumberFormatter::forThisThread().typingCheck(text, before),
                    FieldEditorPlace::TableCell, line)) {
                // Refused typing goes back to the last accepted text.
                line->setText(before);
                return;
            }
            // This text becomes what the next refused keystroke returns to.
            line->setProperty("accepted", text);
        });
    }
    return line;
}

// A table cell's editor: the bare control, sized and written by the table.
QWidget* cellEditor(const FieldDefinition& field, QWidget* parent,
                    const FieldEditorContext& context)
{
    const FieldEditorKind kind = fieldTypeTraits(field.type).editor;
    switch (kind) {
    case FieldEditorKind::None:
    case FieldEditorKind::Picture:
    case FieldEditorKind::Checkbox:
        // These cells take a click instead of an editor.
        return nullptr; // the cell handles its own click
    case FieldEditorKind::Choice: {
        auto* popUp = new QComboBox(parent);
        popUp->addItems(field.chooseItems());
        // The blank choice is always last, at index count() - 1; showValue selects it when there
        // is no valid choice.
        popUp->addItem(QString()); // the blank choice
        // The callback is connected only when the context has one. activated fires on user picks,
        // not when showValue sets the index.
        if (context.picked)
            QObject::connect(popUp, &QComboBox::activated, popUp,
                             [picked = context.picked, popUp] { picked(popUp); });
        return popUp;
    }
    case FieldEditorKind::Date: {
        auto* picker = new DatePickerNotifyResponder(parent);
        // The picker uses the same format the field accepts when typed, in the default locale.
        picker->setDisplayFormat(FieldValueText::typingFormat(field.type, QLocale()));
        return picker;
    }
    default:
        return cellLine(parent, kind, context);
    }
}

// A card form's editor: named after its field, telling the context's delegate, in its look,
// set up by the field's options.
void setUpFormEditor(FieldEditor* editor, const FieldDefinition& field,
                     const FieldEditorContext& context)
{
    // The field ID lets the delegate's undo entries find this editor again.
    editor->setFieldId(field.id);
    editor->setDelegate(context.delegate);
    editor->setLook(context.look);
    editor->setTitle(field.name);
    switch (fieldTypeTraits(field.type).editor) {
    case FieldEditorKind::LargeText:
        // The stored height is applied only when the field has one; otherwise the editor keeps its
        // own.
        if (const auto height = field.largeTextOptions().overallHeight)
            static_cast<LargeTextFieldEditor*>(editor)->setOverallFieldHeight(*height);
        break;
    case FieldEditorKind::Date:
        static_cast<DateFieldEditor*>(editor)->setShowNow(field.dateOptions().showsNow);
        break;
    case FieldEditorKind::Picture:
        static_cast<PictureFieldEditor*>(editor)->setHasHighRes(
            field.pictureOptions().keepsFullResolution);
        break;
    case FieldEditorKind::Checkbox:
        // For a tick box, setText sets the caption; the ticked state comes later from showValue
        // via setState.
        editor->setText(field.checkboxOptions().caption);
        break;
    case FieldEditorKind::Password:
        static_cast<PasswordFieldEditor*>(editor)->setAskPasswd(
            PasswordPrompt::passwordAskFlag(field.structure));
        break;
    default:
        break;
    }
}

} // namespace

QWidget* FieldEditorFactory::create(const FieldDefinition& field, QWidget* parent,
                                    const FieldEditorContext& context)
{
    // A cell editor gets no delegate, look or title; the table writes its value.
    if (context.place == FieldEditorPlace::TableCell)
        return cellEditor(field, parent, context);
    // formEditor returns nullptr only for the None kind, and create() then returns nullptr too.
    FieldEditor* editor = formEditor(field.type, parent);
    if (editor)
        setUpFormEditor(editor, field, context);
    return editor;
}

FieldEditor* FieldEditorFactory::createdModifiedRow(QWidget* parent,
                                                    const FieldEditorContext& context)
{
    // This row is not built from a field, so it gets no title or options.
    auto* editor = new CreatedModifiedFieldEditor(parent);
    editor->setFieldId(-1);
    editor->setDelegate(context.delegate);
    editor->setLook(context.look);
    return editor;
}

FieldEditor* FieldEditorFactory::formEditor(FieldType type, QWidget* parent)
{
    // Each kind maps to one editor class, and None falls through to nullptr. Separators do get an
    // editor, so hasEditor() is true for them.
    switch (fieldTypeTraits(type).editor) {
    case FieldEditorKind::TextLine:
        return new TextLineFieldEditor(type, parent);
    case FieldEditorKind::LargeText:
        return new LargeTextFieldEditor(parent);
    case FieldEditorKind::Number:
        return new NumberFieldEditor(parent);
    case FieldEditorKind::Date:
        return new DateFieldEditor(type, parent);
    case FieldEditorKind::Picture:
        return new PictureFieldEditor(parent);
    case FieldEditorKind::Choice:
        return new ChooseFieldEditor(parent);
    case FieldEditorKind::Separator:
        return new SeparatorFieldEditor(parent);
    case FieldEditorKind::Calculation:
        return new CalculationFieldEditor(parent);
    case FieldEditorKind::Contact:
        return new ContactFieldEditor(type, parent);
    case FieldEditorKind::Checkbox:
        return new CheckboxFieldEditor(parent);
    case FieldEditorKind::Password:
        return new PasswordFieldEditor(parent);
    case FieldEditorKind::None:
        break;
    }
    return nullptr;
}

bool FieldEditorFactory::hasEditor(FieldType type)
{
    return fieldTypeTraits(type).editor != FieldEditorKind::None;
}

void FieldEditorFactory::showValue(QWidget* editor, const FieldDefinition& field,
                                   FieldEditorPlace place, const QVariant& stored, bool hasRecord,
                                   double now)
{
    const bool cell = place == FieldEditorPlace::TableCell;
    switch (fieldTypeTraits(field.type).editor) {
    case FieldEditorKind::None:
    case FieldEditorKind::Separator:
    case FieldEditorKind::Picture: // read on its own, off the main thread
        return;
    case FieldEditorKind::Date: {
        // An empty value gives no seconds; for a date-and-time type, `now` fills the missing half.
        const auto seconds = FieldValueText::momentSeconds(field.type, stored, now);
        if (cell) {
            auto* picker = static_cast<DatePickerNotifyResponder*>(editor);
            // A cell picker cannot be blank, so an empty moment shows `now`. The shown moment is
            // then stored so cellValue can tell an unchanged value from a picked one.
            picker->setDateTime(FieldValueText::dateTimeFromSeconds(seconds.value_or(now)));
            // What the table writes back tells a moment picked from one merely shown.
            picker->setProperty("shownMoment", picker->dateTime());
        } else {
            // In the form, an empty moment becomes an invalid QDateTime.
            static_cast<DateFieldEditor*>(editor)->setDate(
                seconds ? FieldValueText::dateTimeFromSeconds(*seconds) : QDateTime());
        }
        return;
    }
    case FieldEditorKind::Choice: {
        // Without a record, the choice is -1: the cell shows the blank and the form editor gets
        // -1.
        const qint64 choice = hasRecord ? FieldValueText::choiceIndex(stored) : -1;
        if (cell) {
            auto* popUp = static_cast<QComboBox*>(editor);
            const int blank = popUp->count() - 1;
            // For example, with three items plus the blank, count is 4 and blank is 3. A stored 1
            // selects index 1, while 5 or -1 select 3, the blank.
            popUp->setCurrentIndex(choice >= 0 && choice < blank ? int(choice) : blank);
        } else {
            auto* choose = static_cast<ChooseFieldEditor*>(editor);
            // The items are handed over on every call.
            choose->setPopUpContent(field.chooseItems());
            choose->setSelectedRow(choice);
        }
        return;
    }
    case FieldEditorKind::Checkbox:
        // The stored variant goes to the tick box as it is.
        static_cast<CheckboxFieldEditor*>(editor)->setState(stored);
        return;
    case FieldEditorKind::Password:
        // A cell's password falls through to the text-line code below.
        if (!cell) {
            auto* password = static_cast<PasswordFieldEditor*>(editor);
            password->setText(FieldValueText::passwordText(stored));
            password->showPasswd(FieldValueText::passwordShown(stored));
            return;
        }
        break;
    default:
        if (!cell) {
            // An invalid stored value shows as empty text.
            static_cast<FieldEditor*>(editor)->setText(stored.isValid() ? stored.toString()
                                                                        : QStringLiteral(""));
            return;
        }
        break;
    }
    // A cell's text line: what it shows is what the next refused typing goes back to.
    auto* line = static_cast<QLineEdit*>(editor);
    QString text = stored.toString();
    const FieldStorage storage = fieldTypeTraits(field.type).storage;
    // A non-blank number is parsed to a double and reformatted by this thread's formatter; blank
    // text stays blank.
    if (storage == FieldStorage::Number && !text.trimmed().isEmpty())
        text = CustomNumberFormatter::forThisThread().stringFromNumber(
            ValueConversions::doubleNumberFromString(text));
    else if (storage == FieldStorage::Password)
        text = FieldValueText::passwordText(stored);
    line->setText(text);
    // This seeds the rollback target that cellLine's number check uses.
    line->setProperty("accepted", text);
}

QVariant FieldEditorFactory::cellValue(QWidget* editor, FieldType type)
{
    // A choice cell returns the selected index, and the blank choice returns count() - 1.
    if (auto* popUp = qobject_cast<QComboBox*>(editor))
        return popUp->currentIndex();
    if (auto* picker = qobject_cast<DatePickerNotifyResponder*>(editor)) {
        const QDateTime moment = picker->dateTime();
        // An unchanged moment goes back as it is; a picked one is passed through typedMoment for
        // the field's type.
        if (moment == picker->property("shownMoment").toDateTime())
            return moment;
        return FieldValueText::typedMoment(type, moment);
    }
    if (auto* line = qobject_cast<QLineEdit*>(editor))
        return line->text();
    // A widget of any other class yields an invalid QVariant.
    return {};
}

bool FieldEditorFactory::acceptsNumberTyping(CustomNumberFormatter::TypingCheck check,
                                             FieldEditorPlace place, QWidget* editor)
{
    switch (check) {
    case CustomNumberFormatter::TypingCheck::Accept:
        return true;
    case CustomNumberFormatter::TypingCheck::Refuse:
        break;
    case CustomNumberFormatter::TypingCheck::DigitLimit:
        // In a cell, the digit limit only beeps.
        if (place == FieldEditorPlace::TableCell)
            break;
        // Shown once the refused change is undone, outside the text field's change handling.
        QTimer::singleShot(0, editor, [editor] {
            AlertRequest request;
            request.messageText = CustomNumberFormatter::digitLimitMessage();
            request.informativeText = CustomNumberFormatter::digitLimitInformativeText();
            // The alert is placed on the editor's window. Because the editor is the timer's
            // context, the call is dropped if the editor is deleted before the timer fires.
            Alert::run(request, editor->window());
        });
        // In the form, the digit limit shows the alert instead of beeping.
        return false;
    }
    // An outright refusal, or a digit limit in a cell, ends here with a beep.
    QApplication::beep();
    return false;
}
