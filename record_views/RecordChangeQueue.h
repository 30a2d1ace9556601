#pragma once

#include "FieldDefinition.h"
#include "FieldValue.h"
#include "RecordDict.h"
#include "RecordEditCommand.h"

#include <QList>
#include <QVariant>

class CustomNumberFormatter;
class RecordListDelegate;

// The record table's edits, free of widgets: every value a cell hands in is compared with the
// stored one; a real change is queued with the calculations that read it and written through
// the delegate as one record update.
class RecordChangeQueue {
public:
    explicit RecordChangeQueue(RecordListDelegate* delegate);

    void setStructure(const FieldStructure& structure);
    void setRecords(const RecordList& records);
    const RecordList& records() const { return records_; }

    // A value handed in by a cell of `row`: text for text kinds and numbers (in the user's
    // locale), a QDateTime or nothing for dates, an index for a choice, a bool or 0/1 for a
    // check box, a picture list or nothing for a picture. Answers the fields written, each
    // with its value before (writable again) and after; none when nothing changed.
    QList<RecordFieldChange> setValue(int row, qint64 fieldId, const QVariant& value);

    // Whether a value handed in equals the stored one (numbers as numbers, dates and times as
    // whole seconds; both empty is equal).
    static bool unchanged(FieldType fieldType, const QVariant& stored, const QVariant& value,
                          const CustomNumberFormatter& formatter, int chooseItems);

private:
    struct Change {
        qint64 fieldId;
        FieldValue value;
    };
    const FieldDefinition* field(qint64 fieldId) const;
    // The value written for a value handed in.
    QVariant valueToWrite(const FieldDefinition& field, const QVariant& value) const;
    void queueCalculations(const RecordDict& record, qint64 numberId, const QVariant& number);
    bool save(qint64 recordId);

    RecordListDelegate* delegate_;
    FieldStructure structure_;
    RecordList records_;
    QList<Change> queue_;
};
