/*
 * Builds undo steps for card-form saves. FormEditRecorder keeps each field's value from before its
 * first edit, and at a save it turns the saved fields that changed into one FormEditCommand on the
 * stack. Saved fields it holds no entry for are folded into the newest command if that command is
 * for the same record. The command keeps only IDs and values and writes them back through
 * FormEditTarget. Its first redo, which the push runs, is skipped because the save has already
 * applied the values.
 */
#include "FormEditCommand.h"

#include <QUndoStack>

FormEditCommand::FormEditCommand(FormEditTarget* target, qint64 recordId,
                                 QList<FormFieldChange> changes, QUndoCommand* parent)
    : QUndoCommand(parent), target_(target), recordId_(recordId), changes_(std::move(changes))
{
    setText(QObject::tr("Typing"));
}

// Puts every field of the step back to its before value in one applyFormValues call, so the target
// deals with the record once.
void FormEditCommand::undo()
{
    QList<QPair<qint64, QVariant>> values;
    for (const FormFieldChange& change : std::as_const(changes_))
        values.append({change.fieldId, change.before});
    target_->applyFormValues(recordId_, values);
}

void FormEditCommand::redo()
{
    // Pushed after the edit was saved: the first redo has nothing left to do.
    if (!pushed_) {
        pushed_ = true;
        return;
    }
    QList<QPair<qint64, QVariant>> values;
    for (const FormFieldChange& change : std::as_const(changes_))
        values.append({change.fieldId, change.after});
    target_->applyFormValues(recordId_, values);
}

// Only the first change with that field ID is updated, and its before value stays, so undo still
// goes back past every amended value.
bool FormEditCommand::amend(qint64 fieldId, const QVariant& after)
{
    for (FormFieldChange& change : changes_) {
        if (change.fieldId == fieldId) {
            change.after = after;
            return true;
        }
    }
    return false;
}

void FormEditRecorder::addToUndoArray(qint64 fieldId, const QVariant& valueBefore)
{
    for (const auto& entry : std::as_const(pending_))
        if (entry.first == fieldId)
            return; // the first entry holds the value from before the edit
    pending_.append({fieldId, valueBefore});
}

void FormEditRecorder::recordSave(QUndoStack* stack, FormEditTarget* target, qint64 recordId,
                                  const QList<qint64>& savedFieldIds,
                                  const std::function<QVariant(qint64)>& afterValue)
{
    QList<FormFieldChange> changes;
    QList<qint64> amended;
    for (const auto& [fieldId, before] : std::as_const(pending_)) {
        if (!savedFieldIds.contains(fieldId))
            continue;
        const QVariant after = afterValue(fieldId);
        // A field saved back to its old value gives no change, but it still counts as handled, so
        // it leaves pending and does not amend the newest step.
        if (after != before)
            changes.append({fieldId, before, after});
        amended.append(fieldId);
    }
    // Removes only the handled entries; pending fields outside this save keep their before values
    // for a later save.
    pending_.erase(std::remove_if(pending_.begin(), pending_.end(),
                                  [&](const auto& entry) { return amended.contains(entry.first); }),
                   pending_.end());
    if (!stack)
        return;
    // Saved fields without an entry of their own belong to the newest step.
    const QUndoCommand* top = stack->index() > 0 ? stack->command(stack->index() - 1) : nullptr;
    if (auto* newest = const_cast<FormEditCommand*>(dynamic_cast<const FormEditCommand*>(top));
        newest && newest->recordId() == recordId) {
        for (qint64 fieldId : savedFieldIds)
            if (!amended.contains(fieldId))
                newest->amend(fieldId, afterValue(fieldId));
    }
    if (!changes.isEmpty())
        stack->push(new FormEditCommand(target, recordId, changes));
}
