/*
 * Keeps the before and after values of fields of one record as an undo step and writes them back
 * through a RecordEditTarget. A step is pushed only after its edit is written, so the redo that
 * pushing triggers is skipped; later undo and redo write the before or after values. When a write
 * fails, refuse queues a move of the stack back over the step plus a warning, and keepingPlace_
 * makes that move write nothing. FormEditRecorder gathers the first before value of each field
 * edited in a form and, on save, pushes a new step or extends the newest one.
 */
#include "RecordEditCommand.h"

#include "Alert.h"
#include "FieldType.h"
#include "FieldValueText.h"
#include "Pictures.h"
#include "UndoHistory.h"

#include <QCoreApplication>
#include <QFile>
#include <QSet>
#include <QUndoStack>

RecordEditCommand::RecordEditCommand(RecordEditTarget* target, qint64 recordId,
                                     QList<RecordFieldChange> changes, const QString& text,
                                     QUndoCommand* parent)
    : QUndoCommand(text, parent), target_(target), recordId_(recordId), changes_(std::move(changes))
{
}

void RecordEditCommand::undo()
{
    write(false);
}

void RecordEditCommand::redo()
{
    // Pushed after the edit was written: the first redo has nothing left to do.
    if (!pushed_) {
        pushed_ = true;
        return;
    }
    write(true);
}

void RecordEditCommand::write(bool after)
{
    // Without a target, undo and redo write nothing and show no warning.
    if (!target_)
        return;
    // Set only by refuse just before it undoes or redoes this step; that corrective move arrives
    // here and is used up without writing or warning again.
    if (keepingPlace_) {
        keepingPlace_ = false; // the stack moving back over a step that did not apply
        return;
    }
    QList<QPair<qint64, QVariant>> values;
    // The after values are taken for redo and the before values for undo, in the order of the
    // changes.
    for (const RecordFieldChange& change : std::as_const(changes_))
        values.append({change.fieldId, after ? change.after : change.before});
    bool written = false;
    {
        // The Stepping guard is held only for the duration of the target's write.
        const UndoHistory::Stepping step;
        written = target_->writeRecordStep(recordId_, values);
    }
    if (!written)
        refuse(after);
}

void RecordEditCommand::refuse(bool after)
{
    // The stack has moved over this step already: it moves back once that move is done, so the
    // step stays to be undone (or redone) when its record is shown again.
    QMetaObject::invokeMethod(
        QCoreApplication::instance(),
        [stack = stack_, self = this, after, name = text()] {
            // Queued on the application object, so it runs after QUndoStack has finished the undo
            // or redo that called write. With no stack, only the warning is shown.
            if (stack) {
                // Only while the step is still where the move left it.
                const int at = after ? stack->index() - 1 : stack->index();
                // After a failed redo the index sits one past the step, and after a failed undo it
                // sits on the step. With the step at 2, a redo leaves index 3 and at = 2; an undo
                // leaves index 2 and at = 2. If the stack has moved meanwhile, it is left as it
                // is.
                if (at >= 0 && at < stack->count() && stack->command(at) == self) {
                    self->keepingPlace_ = true;
                    // Moves the opposite way, undoing after a failed redo and redoing after a
                    // failed undo; keepingPlace_ makes that move's write return at once.
                    after ? stack->undo() : stack->redo();
                }
            }
            // The warning is shown in every case and names the step by its text.
            Alert::run({QCoreApplication::translate("RecordEditCommand", "Warning"),
                        (after ? QCoreApplication::translate(
                                     "RecordEditCommand",
                                     "“%1” could not be redone: its record is not the one shown, "
                                     "or it could not be written.")
                               : QCoreApplication::translate(
                                     "RecordEditCommand",
                                     "“%1” could not be undone: its record is not the one shown, "
                                     "or it could not be written."))
                            .arg(name),
                        {QCoreApplication::translate("RecordEditCommand", "OK")}});
        },
        Qt::QueuedConnection);
}

void RecordEditCommand::push(QUndoStack* stack, RecordEditCommand* step)
{
    // stack_ is set before pushing because QUndoStack::push calls redo at once, and that first
    // redo writes nothing. The stack is needed later when a write is refused.
    step->stack_ = stack;
    stack->push(step);
}

bool RecordEditCommand::amend(qint64 fieldId, const QVariant& after)
{
    // Only the first change of the field is updated. It returns false when the step holds no
    // change for that field.
    for (RecordFieldChange& change : changes_) {
        if (change.fieldId == fieldId) {
            change.after = after;
            return true;
        }
    }
    return false;
}

QList<qint64> RecordEditCommand::recordIds(const QUndoStack& stack)
{
    QList<qint64> ids;
    // Lists every RecordEditCommand on the stack in stack order, including undone steps, with one
    // id per step; other command kinds are skipped.
    for (int i = 0; i < stack.count(); ++i)
        if (const auto* step = dynamic_cast<const RecordEditCommand*>(stack.command(i)))
            ids.append(step->recordId());
    return ids;
}

void RecordEditCommand::endHistoryUnlessListed(QUndoStack* stack, const RecordList& records,
                                               qint64 alsoKept)
{
    if (!stack || stack->count() == 0)
        return;
    QSet<qint64> stepped;
    for (qint64 id : recordIds(*stack))
        stepped.insert(id);
    // The history survives only if every record with a step is alsoKept or is in records. Steps on
    // records 5 and 7 with alsoKept 5 survive when records holds 7, and all are cleared when it
    // does not.
    if (stepped.remove(alsoKept) && stepped.isEmpty())
        return;
    for (const RecordPtr& record : records)
        if (stepped.remove(record->recId) && stepped.isEmpty())
            return;
    if (!stepped.isEmpty())
        UndoHistory::clear(stack);
}

QVariant RecordEditCommand::writableValue(const FieldDefinition& field, const QVariant& stored,
                                          const std::function<QString(qint64)>& imagePath)
{
    switch (fieldTypeTraits(field.type).storage) {
    case FieldStorage::Picture: {
        const qint64 imageId = stored.toLongLong();
        // An image id of 0 or below, or a file that does not decode, gives [0], the same form
        // valueToWrite uses for no picture.
        if (imageId <= 0)
            return QVariantList{qint64(0)};
        const QString path = imagePath(imageId);
        const QImage picture = Pictures::decodeFile(path);
        if (picture.isNull())
            return QVariantList{qint64(0)};
        QVariantList pictures{picture};
        // When a file named path + "_FR" exists, its decoded picture is added as the second entry.
        const QString full = path + QStringLiteral("_FR");
        if (QFile::exists(full))
            pictures.append(Pictures::decodeFile(full));
        return pictures;
    }
    case FieldStorage::Password:
        return FieldValueText::passwordText(stored);
    default:
        return stored;
    }
}

void FormEditRecorder::addToUndoArray(qint64 fieldId, const QVariant& valueBefore)
{
    for (const auto& entry : std::as_const(pending_))
        if (entry.first == fieldId)
            return; // the first entry holds the value from before the edit
    // Later edits of the same field are ignored, so each field is held once, in the order it was
    // first edited.
    pending_.append({fieldId, valueBefore});
}

std::optional<QVariant> FormEditRecorder::pendingBefore(qint64 fieldId) const
{
    for (const auto& [id, before] : pending_)
        if (id == fieldId)
            return before;
    return std::nullopt;
}

void FormEditRecorder::recordSave(QUndoStack* stack, RecordEditTarget* target, qint64 recordId,
                                  const QList<QPair<qint64, QVariant>>& written,
                                  const QHash<qint64, QVariant>& before,
                                  const std::function<QVariant(qint64)>& afterObject)
{
    QHash<qint64, QVariant> writtenValues;
    for (const auto& [fieldId, value] : written)
        writtenValues.insert(fieldId, value);
    QList<RecordFieldChange> changes;
    QSet<qint64> settled;
    // Only pending fields that were also written are considered. A field counts as a change only
    // when afterObject differs from the value noted at its first edit, so typing back the original
    // makes no step.
    for (const auto& [fieldId, objectBefore] : std::as_const(pending_)) {
        if (!writtenValues.contains(fieldId))
            continue;
        if (afterObject(fieldId) != objectBefore)
            changes.append({fieldId, before.value(fieldId), writtenValues.value(fieldId)});
        // Settled whether it changed or not, so it leaves the pending list; pending fields that
        // were not written stay for a later save.
        settled.insert(fieldId);
    }
    pending_.removeIf([&settled](const auto& entry) { return settled.contains(entry.first); });
    // Without a stack the pending list is still pruned, but no step is recorded.
    if (!stack)
        return;
    if (!changes.isEmpty()) {
        // Written fields without a pending entry join the new step, with their before values taken
        // from before.
        for (const auto& [fieldId, value] : written)
            if (!settled.contains(fieldId))
                changes.append({fieldId, before.value(fieldId), value});
        RecordEditCommand::push(stack, new RecordEditCommand(target, recordId, std::move(changes),
                                                             QObject::tr("Typing")));
        return;
    }
    // Saved fields without an entry of their own (a date picker stepping on) belong to the
    // newest step.
    const QUndoCommand* top = stack->index() > 0 ? stack->command(stack->index() - 1) : nullptr;
    // Otherwise such fields go to the newest done step, and only when it edits the same record.
    // amend keeps only fields that step already holds, and the rest go unrecorded.
    if (auto* newest = const_cast<RecordEditCommand*>(dynamic_cast<const RecordEditCommand*>(top));
        newest && newest->recordId() == recordId) {
        for (const auto& [fieldId, value] : written)
            if (!settled.contains(fieldId))
                newest->amend(fieldId, value);
    }
}
