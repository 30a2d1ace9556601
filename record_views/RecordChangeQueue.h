#pragma once

#include "FieldDefinition.h"
#include "FieldValue.h"
#include "RecordDict.h"

#include <QList>
#include <QVariant>

class CustomNumberFormatter;
class RecordListDelegate;

// The record table's edits, free of widgets: every value a cell hands in is compared with the
// stored one; a real change is queued with the calculations that read it, written through the
// delegate as one record update, and kept as one undo step. A new edit empties the redo list.
class RecordChangeQueue {
public:
    struct UndoEntry {
        QVariant oldValue;
        qint64 fieldId = 0;
        qint64 recordId = 0;
    };

    explicit RecordChangeQueue(RecordListDelegate* delegate);

    void setStructure(const FieldStructure& structure);
    // A new record list: undo and redo steps of records no longer in it are dropped.
    void setRecords(const RecordList& records);
    const RecordList& records() const { return records_; }

    // A value handed in by a cell of `row`: text for text kinds and numbers (in the user's
    // locale), a QDateTime or nothing for dates, an index for a choice, a bool or 0/1 for a
    // check box, a picture list or nothing for a picture. False when nothing changed.
    bool setValue(int row, qint64 fieldId, const QVariant& value);

    // Whether a value handed in equals the stored one (numbers as numbers, dates and times as
    // whole seconds; both empty is equal).
    static bool unchanged(FieldType fieldType, const QVariant& stored, const QVariant& value,
                          const CustomNumberFormatter& formatter, int chooseItems);

    bool canUndo() const { return !undo_.isEmpty(); }
    bool canRedo() const { return !redo_.isEmpty(); }
    bool undo();
    bool redo();
    // Empties both lists when the delegate allows it.
    void cleanUndoRedo();
    const QList<UndoEntry>& undoEntries() const { return undo_; }
    const QList<UndoEntry>& redoEntries() const { return redo_; }

private:
    struct Change {
        qint64 fieldId;
        FieldValue value;
    };
    const FieldDefinition* field(qint64 fieldId) const;
    int rowOf(qint64 recordId) const;
    // The value written for a value handed in, and the undo entry's old value.
    QVariant valueToWrite(const FieldDefinition& field, const QVariant& value) const;
    QVariant oldValue(const FieldDefinition& field, const RecordDict& record) const;
    void queueCalculations(const RecordDict& record, qint64 numberId, const QVariant& number);
    bool save(qint64 recordId);
    bool step(QList<UndoEntry>& from, QList<UndoEntry>& to);

    RecordListDelegate* delegate_;
    FieldStructure structure_;
    RecordList records_;
    QList<Change> queue_;
    QList<UndoEntry> undo_;
    QList<UndoEntry> redo_;
};
