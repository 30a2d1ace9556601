#pragma once

#include "FieldDefinition.h"
#include "FieldOrderEntry.h"
#include "FieldType.h"

#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <QVariant>

#include <memory>
#include <optional>
#include <utility>

class SmartGroupStore;
class RecordStore;
class SqlConnection;
class StoreCore;

// What deleting a field takes from the records: its values as the file holds them, with their
// record IDs, and for a picture field the pictures' files, moved aside. Undoing the deletion writes
// them into the field made again; the moved files go when the last copy of this is dropped.
struct DeletedFieldValues {
    qint64 fieldId = -1; // the field made again takes its ID back where no field has it
    FieldType type = FieldType::SmallText;
    QList<std::pair<qint64, QVariant>> values;
    std::shared_ptr<QTemporaryDir> pictures;
};

// The fields of a database (`fields_table` and the columns of `data_table`): the field list in
// memory and every change to it. Loading it is part of the bundle's open (DBManager).
class StructureStore {
public:
    StructureStore(const StructureStore&) = delete;
    StructureStore& operator=(const StructureStore&) = delete;

    // Sorted by INDX; one list object for the life of the store object.
    const FieldStructure& dbStructure() const { return dbStructure_; }
    const FieldDefinition* fieldDictionaryForID(qint64 fieldId) const;
    qint64 lastFieldIndex() const;
    // The field options as the file holds them, by field ID (dbStructure() gives some of them
    // in the form they stand for, such as [] as [true]); empty when the file cannot be read.
    QHash<qint64, QVariant> storedFieldStructures() const;

    // The new field ID, or -1. Entries of `fieldsOrder` whose ID or ADJ is -1 get the new ID.
    // `wantedId`: the ID a deleted field had, taken again when no field has it (formulas name it).
    [[nodiscard]] qint64 addDbFieldLabel(const QString& label, FieldType type,
                                         const QVariant& structure, FieldOrder& fieldsOrder,
                                         qint64 wantedId = -1);
    [[nodiscard]] qint64 addDbFieldLabel(const QString& label, FieldType type,
                                         const QVariant& structure);
    struct NewField {
        QString label;
        FieldType type = FieldType::SmallText;
        QVariant structure;
    };
    // Adds the fields after the last one, in one transaction: their IDs, or none.
    [[nodiscard]] QList<qint64> addDbFieldLabels(const QList<NewField>& fields);
    [[nodiscard]] bool setdbFieldLabel(const QString& label, qint64 fieldId);
    [[nodiscard]] bool setdbFieldLabel(const QString& label, qint64 fieldId,
                                       const QVariant& structure);
    // `updateFields`: remap record values and smart-group rules by item text.
    [[nodiscard]] bool setdbChooseFieldLabel(const QString& label, qint64 fieldId,
                                             const QStringList& items, bool updateFields);
    // With `keep`, the field's values are kept there for an undo.
    [[nodiscard]] bool deletedbFieldAtIndex(qint64 fieldId, DeletedFieldValues* keep = nullptr);
    // Writes the kept values into `fieldId` (a field of the same type) for the records still
    // there, their pictures under their old image IDs where free; modification times stay.
    [[nodiscard]] bool restoreFieldValues(qint64 fieldId, const DeletedFieldValues& kept);
    [[nodiscard]] bool setFieldsOrder(const FieldOrder& order);
    [[nodiscard]] bool setdbFieldListViewColSize(qint64 width, qint64 fieldId);
    [[nodiscard]] bool setdbFieldListViewHidden(bool hidden, qint64 fieldId);

protected:
    friend class DBManager; // builds the parts and binds them to each other
    // The records' values and the smart-group rules follow each change of a field.
    StructureStore(const StoreCore& core, const RecordStore& records, SmartGroupStore& smartGroups);
    ~StructureStore() = default;

    FieldStructure dbStructure_;

private:
    bool writeFieldOrder(const FieldOrder& order, SqlConnection& db);
    // A new field's row and column, `before` fields after the last one; nothing on failure.
    std::optional<FieldDefinition> writeNewField(const QString& label, FieldType type,
                                                 const QVariant& structure, qsizetype before,
                                                 SqlConnection& db, qint64 wantedId = -1);
    // The memory side of a field written by writeNewField().
    void takeNewField(const FieldDefinition& field);
    void applyFieldOrder(const FieldOrder& order);
    FieldDefinition* mutableField(qint64 fieldId);
    // Moves a picture's files (and its full-resolution copy) into `aside`.
    bool movePictureFiles(qint64 imageId, const QTemporaryDir& aside) const;
    // The memory side of a rename with a new structure value.
    void updatedbFieldLabel(const QString& label, qint64 fieldId, const QVariant& structure);
    bool setListViewColumn(qint64 width, qint64 fieldId);

    const StoreCore& core_;
    const RecordStore& records_;
    SmartGroupStore& smartGroups_;
};
