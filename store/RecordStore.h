#pragma once

#include "FieldDefinition.h"
#include "FieldValue.h"
#include "RecordDict.h"
#include "RecordRowCopy.h"

#include <QImage>
#include <QList>
#include <QVariant>

#include <functional>
#include <optional>

class GroupTable;
class SmartGroupStore;
class StoreCore;
class StructureStore;

// The records of a database (`data_table` and their picture files): the list in memory and
// every change to it. Groups follow each change.
class RecordStore {
public:
    RecordStore(const RecordStore&) = delete;
    RecordStore& operator=(const RecordStore&) = delete;

    // Loads all records, then the groups. False, with nothing changed, when the last open
    // failed or was lazy, or the records cannot be read completely. `noteHowStored`: the load
    // also notes what a copy of its rows may trust (lastRead()).
    bool loadDbData(bool noteHowStored = false);
    // Loads every record with its ID and times only, then the groups (smart groups, which
    // match values, stay empty until loadValues()): for a caller that decides from the times
    // which records it needs at all. False as loadDbData(). `noteHowStored`: as loadDbData(),
    // the values looked at and none kept but those of the fields `valuesOf` (valuesLoaded()
    // stays false).
    bool loadTimesOnly(bool noteHowStored = false, const QList<qint64>& valuesOf = {});
    // After loadTimesOnly(): the values of the same record objects, read now, and the smart
    // groups. False, with the records as they were, when the table no longer holds the rows
    // that load read. `noteHowStored`: as loadDbData().
    bool loadValues(bool noteHowStored = false);
    // After loadTimesOnly(): the values of the fields `fieldIds` alone, into every record
    // object (valuesLoaded() stays false), unless they carry them already. False as
    // loadValues().
    bool loadValuesOfFields(const QList<qint64>& fieldIds);
    // After loadTimesOnly(): every value of the records `recordIds` (rising) alone, into their
    // objects. False, with the records as they were, when those rows are not as that load read
    // them.
    bool loadValuesOfRecords(const QList<qint64>& recordIds);
    // Whether the records in memory carry their values (all but after loadTimesOnly() alone).
    bool valuesLoaded() const { return valuesLoaded_; }
    // The records whose memory holds the values loadValues() gave: whoever keeps values it
    // borrows from the records beyond the life of this store keeps these too.
    const RecordList& valueOwners() const { return valueOwners_; }
    // What the last load that noted it saw of the rows and the file; nothing otherwise.
    const std::optional<RecordRowCopy::SourceRead>& lastRead() const { return lastRead_; }
    // In table order; one list object for the life of the store object.
    const RecordList& dbData() const { return dbData_; }

    // Each record: one FieldValue per field in structure order, then the creation-time and
    // modification-time entries. All or nothing, in one transaction.
    // `ids`: the ID each record takes (none: the next free ones, in order). `joinedGroups`, when
    // given, tells whether a new record joined a smart group.
    [[nodiscard]] bool addRecordsToDb(const QList<RecordValues>& records,
                                      const QList<qint64>& ids = {}, bool* joinedGroups = nullptr);
    // The new record ID, or -1.
    [[nodiscard]] qint64 addRecordToDb(const RecordValues& record, bool* joinedGroups = nullptr);
    // A creation or modification time as it is written: six fraction digits. A file written
    // elsewhere may hold more; two times are the same when they are written the same.
    static double storedTime(double seconds);
    // The real an add binds for a record's time.
    static double writtenTime(double seconds);
    // Records of another bundle copied in as they are, by SQL, without loading them here or
    // there (the list in memory stays as it is: read the records again after): see
    // RecordRowCopy. The rows left out, for the caller to add; nothing when none was copied.
    [[nodiscard]] std::optional<QList<qsizetype>>
    copyRecordRows(const QString& sourceBundle, const QList<RecordRowCopy::Column>& columns,
                   const QList<RecordRowCopy::Row>& rows,
                   const RecordRowCopy::SourceRead* read = nullptr);
    // Rows added one by one given back the values and times they hold in `sourceBundle`
    // (RecordRowCopy::restoreAsHeld).
    [[nodiscard]] bool restoreRowsAsHeld(const QString& sourceBundle,
                                         const QList<RecordRowCopy::Column>& columns,
                                         const QList<RecordRowCopy::Row>& rows);
    // The records of the table as the caller copied them in and knows them, exactly as
    // loadDbData() would read them, in table order; then the groups are loaded as it does.
    void takeWrittenRecords(RecordList records);
    // The same for the records the caller copied in (`known`, rising IDs), with the rows of
    // `readIds` (rising; added otherwise) read as loadDbData() reads them, in table order. False,
    // with nothing changed, when those rows cannot be read.
    bool takeWrittenRecords(RecordList known, const QList<qint64>& readIds);
    // Adds `count` records straight to the table, in one transaction, keeping none of them in
    // memory: for filling a database nobody has loaded. `fill(i, values, created)` gives record
    // i: one value per field in structure order (no pictures), stored as addRecordsToDb() stores
    // it, and its creation time; it is never modified. A text field's value, or a date and
    // time field's pair as its stored text ("date,time"), may come as its UTF-8 bytes, bound
    // as they are.
    [[nodiscard]] bool appendRecordsUnloaded(
        qsizetype count,
        const std::function<void(qsizetype, QVariantList& values, double& created)>& fill);
    // What a change of a record's fields did. The rows and the record in memory change
    // together; the picture files are moved in after the rows are committed.
    struct FieldsSave {
        bool saved = false;          // the rows (and the record in memory, when loaded)
        bool picturesPlaced = false; // every new picture file is in place
        bool groupsChanged = false;  // the record joined or left a smart group
    };
    [[nodiscard]] FieldsSave saveRecordFields(const QList<qint64>& fieldIds,
                                              const RecordValues& record, qint64 recordId);
    // Whether everything was saved, picture files included.
    [[nodiscard]] bool modifyRecordFields(const QList<qint64>& fieldIds, const RecordValues& record,
                                          qint64 recordId);
    [[nodiscard]] bool deleteRecordWithIDs(const QList<qint64>& recordIds);
    // Rows and pictures only: the lists in memory stay as they are.
    [[nodiscard]] bool lazyDeleteRecords(const RecordList& records);

    QList<qint64> recordIDs() const;
    qsizetype recordIndexForID(qint64 recordId) const; // -1 when not found
    RecordPtr recordDataForID(qint64 recordId) const;  // nullptr when not found
    static QVariant dataForField(qint64 fieldId, const RecordDict& record);
    QVariant dataForField(qint64 fieldId, qint64 recordId) const;
    // In memory only.
    static void setData(const QVariant& value, qint64 fieldId, RecordDict& record);
    void setData(const QVariant& value, qint64 fieldId, qint64 recordId);

    // Lookups in a FieldValue list.
    static FieldStructure recordStructure(const RecordValues& record);
    static QList<qint64> fieldsIDsForRecord(const RecordValues& record);
    static qsizetype indexOfFieldID(qint64 fieldId, const RecordValues& record); // -1 none
    static int fieldTypeForFieldAtIndex(qsizetype position, const RecordValues& record);
    static QVariant dataForField(qint64 fieldId, const RecordValues& record);
    static QImage imageForFieldID(qint64 fieldId, const RecordValues& record);
    static QImage hiResImageForFieldID(qint64 fieldId, const RecordValues& record);

    // A random ID from 1 to 2^31 - 1 that no picture file of the bundle uses.
    qint64 uniqueImageID() const;

protected:
    friend class DBManager; // builds the parts and binds them to each other
    RecordStore(const StoreCore& core, const StructureStore& structure, GroupTable& groups,
                SmartGroupStore& smartGroups);
    ~RecordStore() = default;

    RecordList dbData_;
    std::optional<RecordRowCopy::SourceRead> lastRead_;
    bool valuesLoaded_ = true;
    QList<qint64> valuesOfFields_; // while !valuesLoaded_: the fields whose values are in
    RecordList valueOwners_;

private:
    // Every record anew, with its values or (`values` false) its ID and times and the values of
    // the fields `valuesOf` only.
    bool loadRows(bool values, bool noteHowStored, const QList<qint64>& valuesOf = {});
    // The values of `fields` of every row, read again, into the records in memory when the
    // table holds the same rows.
    bool readValuesAgain(const FieldStructure& fields, bool noteHowStored);
    // The values of `loaded` into `records` (the same rows, in order, read before), which then
    // keep them; false, with nothing taken, when a row differs.
    bool lendValues(RecordList loaded, const RecordList& records);
    // A deleted image field takes its pictures along.
    friend class StructureStore;

    void deleteImageFiles(qint64 imageId) const;
    void deleteRecordImages(const RecordDict& record) const;

    const StoreCore& core_;
    const StructureStore& structure_;
    GroupTable& groups_;
    SmartGroupStore& smartGroups_;
};
