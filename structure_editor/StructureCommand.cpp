/*
 * Undo commands of the field editor. Each holds the rows or values on both sides of one change and
 * replays that change through the controller's insert, remove, arrange and store methods. The base
 * class skips the first redo, because the controller already made the change before pushing. Any
 * replay the controller refuses marks the command obsolete.
 */
#include "StructureCommand.h"

StructureCommand::StructureCommand(StructureController& controller, int key, const QString& text)
    : QUndoCommand(text), controller_(controller), key_(key)
{
}

void StructureCommand::redo()
{
    // The change was made before the command was pushed.
    if (first_) {
        // QUndoStack::push calls redo once; only the redos after that replay the change.
        first_ = false;
        return;
    }
    if (!apply())
        setObsolete(true);
}

void StructureCommand::undo()
{
    if (!revert())
        setObsolete(true);
}

AddFieldCommand::AddFieldCommand(StructureController& c, int key, StructureRows after)
    : StructureCommand(c, key, QStringLiteral("Add Field")), after_(std::move(after))
{
}

bool AddFieldCommand::apply()
{
    return controller_.insertField(key_, after_);
}

bool AddFieldCommand::revert()
{
    return controller_.removeField(key_);
}

DeleteFieldCommand::DeleteFieldCommand(StructureController& c, int key, StructureRows before,
                                       DeletedFieldValues values)
    : StructureCommand(c, key, QStringLiteral("Delete Field")), before_(std::move(before)),
      values_(std::move(values))
{
}

bool DeleteFieldCommand::apply()
{
    // removeField fills values_ again, so the next undo writes back what the records held at this
    // redo.
    return controller_.removeField(key_, &values_);
}

bool DeleteFieldCommand::revert()
{
    return controller_.insertField(key_, before_, &values_);
}

MoveFieldCommand::MoveFieldCommand(StructureController& c, int key, StructureRows before,
                                   StructureRows after)
    : StructureCommand(c, key, QStringLiteral("Move Field")), before_(std::move(before)),
      after_(std::move(after))
{
}

bool MoveFieldCommand::apply()
{
    return controller_.arrange(key_, after_);
}

bool MoveFieldCommand::revert()
{
    return controller_.arrange(key_, before_);
}

EditFieldCommand::EditFieldCommand(StructureController& c, int key, FieldValues before,
                                   FieldValues after, ChooseRemap remap)
    : StructureCommand(c, key, QStringLiteral("Field Change")), before_(std::move(before)),
      after_(std::move(after)), remap_(remap)
{
}

bool EditFieldCommand::apply()
{
    return controller_.storeValues(key_, after_.label, after_.options, remap_);
}

bool EditFieldCommand::revert()
{
    // The remap kind of the forward change is reused, so records are matched back the same way, by
    // text or by position.
    return controller_.storeValues(key_, before_.label, before_.options, remap_);
}
