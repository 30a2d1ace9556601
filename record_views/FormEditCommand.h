#pragma once

#include <QList>
#include <QUndoCommand>
#include <QVariant>

// One field's edit as an undo step: the value before and after, in the editor's undo form.
struct FormFieldChange {
    qint64 fieldId = 0;
    QVariant before;
    QVariant after;
};

// Whoever shows the record puts values back: shows the record when it is not shown, gives
// each field's editor its value (setObject) and saves.
class FormEditTarget {
public:
    virtual ~FormEditTarget() = default;
    virtual void applyFormValues(qint64 recordId,
                                 const QList<QPair<qint64, QVariant>>& fieldValues) = 0;
};

// The undo step of one card-form save: the record and field IDs with their values, never an
// editor. Pushing it does nothing (the edit is saved already); undo and redo write through
// the target. Later saves of a field of the newest step (a date picker stepping on) amend it.
class FormEditCommand : public QUndoCommand {
public:
    FormEditCommand(FormEditTarget* target, qint64 recordId, QList<FormFieldChange> changes,
                    QUndoCommand* parent = nullptr);

    void undo() override;
    void redo() override;

    qint64 recordId() const { return recordId_; }
    const QList<FormFieldChange>& changes() const { return changes_; }
    // A later value of a field this step changed; false when it holds no such field.
    bool amend(qint64 fieldId, const QVariant& after);

private:
    FormEditTarget* target_;
    qint64 recordId_;
    QList<FormFieldChange> changes_;
    bool pushed_ = false;
};

// Turns the editors' reports into undo steps: the first undo entry of a field holds its value
// from before; at a save the steps of the fields that really changed go onto the stack as one
// command.
class FormEditRecorder {
public:
    void addToUndoArray(qint64 fieldId, const QVariant& valueBefore);
    // After a successful save of `savedFieldIds` of the record: pushes one command for the
    // pending fields whose value changed (afterValue gives the value now) and amends the
    // newest command with the other saved fields.
    void recordSave(QUndoStack* stack, FormEditTarget* target, qint64 recordId,
                    const QList<qint64>& savedFieldIds,
                    const std::function<QVariant(qint64)>& afterValue);
    // Nothing was saved: the pending entries are dropped.
    void discardPending() { pending_.clear(); }
    bool hasPending() const { return !pending_.isEmpty(); }

private:
    QList<QPair<qint64, QVariant>> pending_;
};
