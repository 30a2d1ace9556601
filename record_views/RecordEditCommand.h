#pragma once

#include "FieldDefinition.h"
#include "RecordDict.h"

#include <QHash>
#include <QList>
#include <QPointer>
#include <QUndoCommand>
#include <QUndoStack>
#include <QVariant>

#include <functional>
#include <optional>

// One field's edit in an undo step: its value before and after, each in the form the store
// writes (a picture as the pictures themselves, a password as its text).
struct RecordFieldChange {
    qint64 fieldId = 0;
    QVariant before;
    QVariant after;
};

// Whoever shows the edited record writes a step's values into it, so that every view of the
// record follows. A step of a record that is not the one shown any more writes nothing, and
// stays on its stack.
class RecordEditTarget {
public:
    virtual ~RecordEditTarget() = default;
    // False when nothing was written.
    virtual bool writeRecordStep(qint64 recordId,
                                 const QList<QPair<qint64, QVariant>>& fieldValues) = 0;
};

// The undo step of one edit of a record, made in the card form or in the record table: the
// record and field IDs with their values, never an editor or a row. Pushing it does nothing
// (the edit is written already); undo and redo write through the target.
class RecordEditCommand : public QUndoCommand {
public:
    RecordEditCommand(RecordEditTarget* target, qint64 recordId, QList<RecordFieldChange> changes,
                      const QString& text, QUndoCommand* parent = nullptr);

    void undo() override;
    void redo() override;

    qint64 recordId() const { return recordId_; }
    const QList<RecordFieldChange>& changes() const { return changes_; }
    // A later value of a field this step changed; false when it holds no such field.
    bool amend(qint64 fieldId, const QVariant& after);

    // Pushes the step onto `stack`, which it then moves back over when it cannot apply.
    static void push(QUndoStack* stack, RecordEditCommand* step);
    // The record IDs of the steps on the stack.
    static QList<qint64> recordIds(const QUndoStack& stack);
    // Ends the history of `stack` (when there is one) if a step names a record not in `records`
    // and other than `alsoKept` (a record shown although no longer listed).
    static void endHistoryUnlessListed(QUndoStack* stack, const RecordList& records,
                                       qint64 alsoKept = -1);

    // A stored value in the form a step writes it back: the pictures of a picture field
    // (read from its files; [0] for none), the text of a password.
    static QVariant writableValue(const FieldDefinition& field, const QVariant& stored,
                                  const std::function<QString(qint64)>& imagePath);

private:
    void write(bool after);
    // The target wrote nothing: says so, and the step stays.
    void refuse(bool after);

    RecordEditTarget* target_;
    qint64 recordId_;
    QList<RecordFieldChange> changes_;
    bool pushed_ = false;
    QPointer<QUndoStack> stack_;
    bool keepingPlace_ = false;
};

// Turns the card form's editor reports into undo steps: the first report of a field marks it
// pending; at a save the pending fields that really changed, with whatever else that save
// wrote (the calculations they feed), go onto the stack as one step.
class FormEditRecorder {
public:
    void addToUndoArray(qint64 fieldId, const QVariant& valueBefore);
    // After a successful save of the record: `written` are the saved fields with the values
    // written, `before` their stored values from before the save (writable again), and
    // `afterObject` a field's value now in its editor's form. Pushes one step for the pending
    // fields whose value changed, with the other fields that save wrote (the calculations they
    // feed); without one, the saved fields amend the newest step of the record.
    void recordSave(QUndoStack* stack, RecordEditTarget* target, qint64 recordId,
                    const QList<QPair<qint64, QVariant>>& written,
                    const QHash<qint64, QVariant>& before,
                    const std::function<QVariant(qint64)>& afterObject);
    // Nothing was saved: the pending entries are dropped.
    void discardPending() { pending_.clear(); }
    bool hasPending() const { return !pending_.isEmpty(); }
    // The value reported before the edit of a pending field; nothing when none is pending.
    std::optional<QVariant> pendingBefore(qint64 fieldId) const;

private:
    QList<QPair<qint64, QVariant>> pending_;
};
