#pragma once

#include "CustomNumberFormatter.h"
#include "FieldDefinition.h"
#include "FieldType.h"
#include "FormLook.h"

#include <QVariant>

#include <functional>

class FieldEditor;
class FieldEditorDelegate;
class QWidget;

// Where a field's editor works. In the card form it is a whole row: the field's name beside
// its control, laid out by itself; its edit ends when the focus leaves it (or on Return in a
// text line) and it tells its delegate, which saves. In a record table cell it is the bare
// control in the cell's frame, one line and no name; its edit ends on Return, on leaving the
// cell or on a pick, and the table writes the value.
enum class FieldEditorPlace { CardForm, TableCell };

struct FieldEditorContext {
    FieldEditorPlace place = FieldEditorPlace::CardForm;
    // The card form's: who hears of edits, and the database's look.
    FieldEditorDelegate* delegate = nullptr;
    FormLook look;
    // A cell's: whether the password shows in clear, and what a pick from a choice does (the
    // table commits and closes the editor).
    bool passwordShown = false;
    std::function<void(QWidget* editor)> picked;
};

// Makes the editor of a field for the card form and for the record table's cells alike: the
// field's editor kind decides what it is, the context where it works.
class FieldEditorFactory {
public:
    // The editor of `field`; nullptr for a field without one (pairs of numbers, the record's
    // times, unknown codes), and in a cell for pictures and tick boxes, which take a click.
    // A card form's editor is a FieldEditor with the field's name and options.
    static QWidget* create(const FieldDefinition& field, QWidget* parent,
                           const FieldEditorContext& context = {});
    // The last row of every card form: the record's creation and modification times.
    static FieldEditor* createdModifiedRow(QWidget* parent, const FieldEditorContext& context);
    // The card form's editor of a type, without a field's name or options.
    static FieldEditor* formEditor(FieldType type, QWidget* parent = nullptr);
    // Whether the card form shows the type.
    static bool hasEditor(FieldType type);

    // Shows a stored value in an editor create() made for `field` at `place`. `hasRecord`
    // false: no record is shown (the form's editors go blank). `now` fills the empty half of
    // a date and time, and an empty moment in a cell, whose picker always shows one.
    static void showValue(QWidget* editor, const FieldDefinition& field, FieldEditorPlace place,
                          const QVariant& stored, bool hasRecord, double now);

    // What a cell's editor holds, as the table takes it: a choice's index, a moment, a text.
    static QVariant cellValue(QWidget* editor, FieldType type);

    // Whether typing that `check` judged goes into a number; a refusal beeps, and in the card
    // form a number past the digit limit says so in an alert near `editor`.
    static bool acceptsNumberTyping(CustomNumberFormatter::TypingCheck check,
                                    FieldEditorPlace place, QWidget* editor);
};
