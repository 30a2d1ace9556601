#pragma once

#include <QVariant>

class FieldEditor;

// Whom the card form's editors report to: the Use section. An editor never touches the store.
//
// The protocol: before the first change of a shown value the editor marks itself edited and
// calls addToUndoArray() with the value from before (in its object() form); when the edit ends
// (at once for buttons, menus, pop-ups and drops) it calls save(). The delegate then writes
// every edited editor's storedValue() and calls each one's save(). Undo and redo give an
// editor a value back with setObject() and save again.
//
// An editor is named by its fieldId(), so undo entries can carry the record and field IDs and
// find the editor again after the form was rebuilt.
class FieldEditorDelegate {
public:
    virtual ~FieldEditorDelegate() = default;

    virtual void addToUndoArray(const FieldEditor& editor, const QVariant& valueBefore) = 0;
    virtual void save() = 0;
    // The large text's grip was let go: `overallHeight` is the field's new stored height.
    virtual void largeTextFieldDidGrow(const FieldEditor& editor, double overallHeight) = 0;
    // Asked before a protected password is shown or copied; true lets it go ahead.
    virtual bool askPasswordForCopyShow() = 0;
    virtual void passwdShowButtonChanged(const FieldEditor& editor, bool shown) = 0;
};
