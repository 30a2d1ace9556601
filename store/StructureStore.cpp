// Field structure: loading lives in DBManager.cpp; here every change to it.
#include "StructureStore.h"

#include "RecordStore.h"
#include "RecordTableReader.h"
#include "SmartGroupStore.h"
#include "StoreCore.h"

#include "FieldType.h"
#include "FileFailure.h"
#include "FolderPaths.h"
#include "Plist.h"
#include "SQLiteHelper.h"

#include <QDir>
#include <QFile>
#include <QSet>

#include <sqlite3.h>

#include <algorithm>
#include <optional>

namespace {

// Each field has one row in this table, keyed by the field's ID.
const QString kFieldsTable = QStringLiteral("fields_table");

// A column's value as SQLite holds it, to be bound again as it was.
QVariant storedColumnValue(const SqlStatement& statement, int column)
{
    sqlite3_stmt* s = statement.handle();
    // Integers come back as qint64 and blobs as a QByteArray, empty when unreadable, so
    // restoreFieldValues binds each one again as the same SQLite kind. NULL and any other type
    // give an invalid QVariant, which binds NULL.
    switch (sqlite3_column_type(s, column)) {
    case SQLITE_INTEGER:
        return qint64(sqlite3_column_int64(s, column));
    case SQLITE_FLOAT:
        return sqlite3_column_double(s, column);
    case SQLITE_TEXT:
        return SQLiteHelper::stringFromColumn(column, statement);
    case SQLITE_BLOB:
        return SQLiteHelper::dataFromColumn(column, statement).value_or(QByteArray());
    default:
        return QVariant();
    }
}

// The values of one column of data_table with their record IDs, in the table's order; nothing
// when it cannot be read.
std::optional<QList<std::pair<qint64, QVariant>>> columnValues(const QString& column,
                                                               SqlConnection& db)
{
    // The column name is spliced into the statement text, because a name cannot be bound.
    SqlStatement select =
        SQLiteHelper::prepareSql(QStringLiteral("SELECT id, %1 FROM data_table").arg(column), db);
    if (!select)
        return std::nullopt;
    QList<std::pair<qint64, QVariant>> values;
    SqlStatement::Step step;
    // Stepping stops at the first answer that is not a row. Only Failed, after which the
    // connection is already closed, throws away the values read so far.
    while ((step = select.step()) == SqlStatement::Step::Row)
        values.emplace_back(SQLiteHelper::integer64FromColumn(0, select),
                            storedColumnValue(select, 1));
    if (step == SqlStatement::Step::Failed)
        return std::nullopt;
    return values;
}

QVariant normalizedStructure(const QVariant& structure)
{
    // An invalid structure becomes an empty list, so the plist that is written and the structure
    // kept in memory are the same valid value.
    return structure.isValid() ? structure : QVariant(QVariantList{});
}

// UPDATE fields_table SET field_name = ?, field_structure = ?, length = ? WHERE id = ...
bool writeLabelAndStructure(const QString& label, qint64 fieldId, const QVariant& structure,
                            SqlConnection& db)
{
    // The length column holds the byte size of the binary plist that is written to
    // field_structure.
    const QByteArray bytes = Plist::toBinary(structure);
    return SQLiteHelper::updateRecordWithID(
        fieldId, kFieldsTable,
        SqlAssignments{{QStringLiteral("field_name"), SqlValue::bound(label)},
                       {QStringLiteral("field_structure"), SqlValue::bound(bytes)},
                       {QStringLiteral("length"), SqlValue::bound(qint64(bytes.size()))}},
        db);
}

// The value a record read from the file has in a column just added (NULL, or -1 for a choice),
// made as the record load makes it.
QVariant valueOfNewColumn(FieldType type)
{
    // Builds a one-entry RecordDict the way the load does for an empty column, then answers what
    // that dict gives back for the key. For None nothing is appended, so the answer is whatever
    // the dict gives for a missing key.
    constexpr qint64 key = 1;
    RecordDict read;
    switch (fieldTypeTraits(type).storage) {
    case FieldStorage::Text:
    case FieldStorage::Number:
        read.appendText(key, "", 0);
        break;
    case FieldStorage::TextPair:
        read.appendTextPair(key, "", 0, "", 0);
        break;
    case FieldStorage::NumberPair:
        read.appendRealPair(key, 0, 0);
        break;
    case FieldStorage::Picture:
        read.appendInteger(key, 0);
        break;
    case FieldStorage::Choice:
        // -1 is the no-choice index, as in setdbChooseFieldLabel, where an index with no place
        // becomes -1.
        read.appendInteger(key, -1);
        break;
    case FieldStorage::Password:
        read.appendPassword(key, "", 0, false);
        break;
    case FieldStorage::None:
        break;
    }
    return read.value(key);
}

} // namespace

StructureStore::StructureStore(const StoreCore& core, const RecordStore& records,
                               SmartGroupStore& smartGroups)
    : core_(core), records_(records), smartGroups_(smartGroups)
{
}

const FieldDefinition* StructureStore::fieldDictionaryForID(qint64 fieldId) const
{
    // This is a linear search. The pointer it answers points into dbStructure_ and stays valid
    // only until that list is appended to, sorted or shrunk.
    for (const FieldDefinition& field : dbStructure_) {
        if (field.id == fieldId)
            return &field;
    }
    return nullptr;
}

FieldDefinition* StructureStore::mutableField(qint64 fieldId)
{
    for (FieldDefinition& field : dbStructure_) {
        if (field.id == fieldId)
            return &field;
    }
    return nullptr;
}

qint64 StructureStore::lastFieldIndex() const
{
    // Assumes dbStructure_ is sorted by index, as applyFieldOrder and takeNewField keep it, so the
    // last field has the highest index. An empty structure answers 0, so the first field gets
    // index 1.
    return dbStructure_.isEmpty() ? 0 : dbStructure_.last().index;
}

bool StructureStore::writeFieldOrder(const FieldOrder& order, SqlConnection& db)
{
    // Each entry is one UPDATE on the given connection. The first failure stops the loop, and by
    // then the layer has already closed the connection, which drops the transaction.
    for (const FieldOrderEntry& entry : order) {
        if (!SQLiteHelper::updateRecordWithID(
                entry.id, kFieldsTable,
                SqlAssignments{{QStringLiteral("order_index"), SqlValue::integer(entry.index)},
                               {QStringLiteral("adjacent"), SqlValue::integer(entry.adjacent)}},
                db))
            return false;
    }
    return true;
}

void StructureStore::applyFieldOrder(const FieldOrder& order)
{
    for (const FieldOrderEntry& entry : order) {
        // An entry whose ID is not in the structure is ignored in memory, although writeFieldOrder
        // still wrote it to the file.
        if (FieldDefinition* field = mutableField(entry.id)) {
            field->index = entry.index;
            field->adjacent = entry.adjacent;
        }
    }
    // The sort is stable, so fields with equal indexes keep their order relative to each other.
    std::stable_sort(
        dbStructure_.begin(), dbStructure_.end(),
        [](const FieldDefinition& a, const FieldDefinition& b) { return a.index < b.index; });
}

qint64 StructureStore::addDbFieldLabel(const QString& label, FieldType type,
                                       const QVariant& structure)
{
    // With no order changes, the new field simply goes after the last one.
    FieldOrder none;
    return addDbFieldLabel(label, type, structure, none);
}

qint64 StructureStore::addDbFieldLabel(const QString& label, FieldType type,
                                       const QVariant& structure, FieldOrder& fieldsOrder,
                                       qint64 wantedId)
{
    // The file is changed first, in one transaction. Memory changes only after the commit
    // succeeds, so a failure at any step leaves dbStructure_, the records and fieldsOrder as they
    // were.
    SqlConnection db = SQLiteHelper::beginTransactionForDbAtPath(core_.dbPath());
    if (!db)
        return -1;
    std::optional<FieldDefinition> field = writeNewField(label, type, structure, 0, db, wantedId);
    if (!field)
        return -1;
    // In an entry, -1 stands for the new field's ID, which is unknown until the insert. For
    // example, {id -1, adjacent -1} becomes {id 42, adjacent 42} once the field gets ID 42.
    FieldOrder order = fieldsOrder;
    for (FieldOrderEntry& entry : order) {
        if (entry.adjacent == -1)
            entry.adjacent = field->id;
        if (entry.id == -1)
            entry.id = field->id;
    }
    if (!writeFieldOrder(order, db) || !SQLiteHelper::commitTransactionForDatabase(db))
        return -1;
    db.close();

    fieldsOrder = order;
    // The field is appended before the order is applied, so the new field's own entry can move it.
    takeNewField(*field);
    applyFieldOrder(order);
    return field->id;
}

QList<qint64> StructureStore::addDbFieldLabels(const QList<NewField>& fields)
{
    // One transaction for them all: a database being built waits for one sync, not one a field.
    SqlConnection db = SQLiteHelper::beginTransactionForDbAtPath(core_.dbPath());
    if (!db)
        return {};
    QList<FieldDefinition> written;
    for (const NewField& add : fields) {
        // before is the number of fields already written in this run, and lastFieldIndex does not
        // move during the loop because takeNewField runs only after the commit. So with a last
        // index of 5, three new fields get 6, 7 and 8.
        std::optional<FieldDefinition> field =
            writeNewField(add.label, add.type, add.structure, written.size(), db);
        // A failure answers an empty list and keeps nothing in memory. Closing the connection
        // discards the uncommitted inserts.
        if (!field)
            return {};
        written.append(*field);
    }
    if (!SQLiteHelper::commitTransactionForDatabase(db))
        return {};
    db.close();
    QList<qint64> ids;
    for (const FieldDefinition& field : std::as_const(written)) {
        takeNewField(field);
        ids.append(field.id);
    }
    return ids;
}

std::optional<FieldDefinition> StructureStore::writeNewField(const QString& label, FieldType type,
                                                             const QVariant& structure,
                                                             qsizetype before, SqlConnection& db,
                                                             qint64 wantedId)
{
    // An ID another field took meanwhile (a merged copy's) is not taken: the field gets a new one.
    const bool reuse =
        wantedId > 0 && !fieldDictionaryForID(wantedId) &&
        !SQLiteHelper::recordExistsInTable(
            kFieldsTable,
            SqlConditions{{QStringLiteral("id"), QStringLiteral("="), SqlValue::integer(wantedId)}},
            db);
    FieldDefinition field;
    field.name = label;
    field.type = type;
    field.structure = normalizedStructure(structure);
    field.index = lastFieldIndex() + 1 + before;
    field.listViewColumn = 0;
    field.adjacent = 0;

    const QByteArray bytes = Plist::toBinary(field.structure);
    QStringList columns{QStringLiteral("field_name"), QStringLiteral("field_type"),
                        QStringLiteral("field_structure"), QStringLiteral("length"),
                        QStringLiteral("order_index")};
    QList<SqlValue> values{SqlValue::bound(label), SqlValue::integer(fieldTypeCode(type)),
                           SqlValue::bound(bytes), SqlValue::bound(qint64(bytes.size())),
                           SqlValue::integer(field.index)};
    if (reuse) {
        columns.append(QStringLiteral("id"));
        values.append(SqlValue::integer(wantedId));
    }
    // Without an id column, SQLite picks the row ID and lastInsertRowId reads it back on the same
    // connection. With reuse, the row ID is wantedId itself.
    if (!SQLiteHelper::insertRecordsInTable(kFieldsTable, columns, values, db))
        return std::nullopt;
    field.id = SQLiteHelper::lastInsertRowId(db);

    // A Choose column gets DEFAULT -1, so rows already in data_table read as no choice. Every
    // other new column starts as NULL.
    const QString alter =
        QStringLiteral("ALTER TABLE data_table ADD COLUMN %1%2")
            .arg(field.columnName(),
                 type == FieldType::Choose ? QStringLiteral(" DEFAULT -1") : QString());
    // If the ALTER fails, the inserted row is never committed, because the failure closes the
    // connection with the transaction still open.
    if (!SQLiteHelper::executeSql(alter, db))
        return std::nullopt;
    return field;
}

void StructureStore::takeNewField(const FieldDefinition& field)
{
    dbStructure_.append(field);
    // The records in memory read as a new load would read them.
    const QVariant empty = valueOfNewColumn(field.type);
    // An invalid value, which a None storage can give, leaves the records in memory as they are.
    if (empty.isValid()) {
        for (const RecordPtr& record : std::as_const(records_.dbData()))
            record->setValue(field.id, empty);
    }
}

QHash<qint64, QVariant> StructureStore::storedFieldStructures() const
{
    QHash<qint64, QVariant> stored;
    // Reads from the file rather than from dbStructure_, so it shows what is committed. A failed
    // open, prepare or step answers what was read so far. A structure that cannot be read as a
    // property list counts as an empty list.
    SqlConnection db = SQLiteHelper::openDbAtPath(core_.dbPath());
    if (!db)
        return stored;
    SqlStatement statement = SQLiteHelper::prepareSql(
        QStringLiteral("SELECT id, field_structure FROM fields_table"), db);
    if (!statement)
        return stored;
    while (statement.step() == SqlStatement::Step::Row)
        stored.insert(SQLiteHelper::integer64FromColumn(0, statement),
                      SQLiteHelper::propertyListFromColumn(1, statement).value_or(QVariantList{}));
    return stored;
}

bool StructureStore::setdbFieldLabel(const QString& label, qint64 fieldId)
{
    // A single UPDATE needs no transaction. The name in memory changes only after the file has
    // changed; an ID missing from memory still answers true. Unlike the overload that takes a
    // structure, this one does not recheck the smart groups.
    SqlConnection db = SQLiteHelper::openDbAtPath(core_.dbPath());
    if (!db || !SQLiteHelper::updateRecordWithID(
                   fieldId, kFieldsTable, QStringLiteral("field_name"), SqlValue::bound(label), db))
        return false;
    db.close();
    if (FieldDefinition* field = mutableField(fieldId))
        field->name = label;
    return true;
}

void StructureStore::updatedbFieldLabel(const QString& label, qint64 fieldId,
                                        const QVariant& structure)
{
    // This changes memory only, because the callers have already committed the file. The field's
    // smart group rules are checked even when the ID is not in the structure.
    if (FieldDefinition* field = mutableField(fieldId)) {
        field->name = label;
        field->structure = structure;
    }
    smartGroups_.checkRuleFromSmartGroupsForFieldID(fieldId);
}

bool StructureStore::setdbFieldLabel(const QString& label, qint64 fieldId,
                                     const QVariant& structure)
{
    // The normalized value is both written and kept, so the file and memory agree.
    const QVariant value = normalizedStructure(structure);
    SqlConnection db = SQLiteHelper::beginTransactionForDbAtPath(core_.dbPath());
    if (!db || !writeLabelAndStructure(label, fieldId, value, db) ||
        !SQLiteHelper::commitTransactionForDatabase(db))
        return false;
    db.close();
    updatedbFieldLabel(label, fieldId, value);
    return true;
}

bool StructureStore::setdbChooseFieldLabel(const QString& label, qint64 fieldId,
                                           const QStringList& items, bool updateFields)
{
    // The items are stored as the field's structure, as a list of strings.
    const QVariant value = QVariant(QVariantList(items.cbegin(), items.cend()));
    SqlConnection db = SQLiteHelper::beginTransactionForDbAtPath(core_.dbPath());
    if (!db || !writeLabelAndStructure(label, fieldId, value, db))
        return false;

    // The old items come from memory, read before updatedbFieldLabel replaces them at the end.
    const FieldDefinition* before = fieldDictionaryForID(fieldId);
    const QStringList oldItems = before ? before->chooseItems() : QStringList();
    QList<QPair<RecordPtr, qint64>> remapped;
    QList<QPair<qsizetype, QList<SmartRule>>> remappedRules;
    // Without updateFields, only the label and the items change, and the stored indexes keep
    // pointing at positions.
    if (updateFields) {
        if (!smartGroups_.updateSmartGroupRulesForPickerField(fieldId, oldItems, items, db,
                                                              remappedRules))
            return false;
        for (const RecordPtr& record : std::as_const(records_.dbData())) {
            const QVariant current = record->value(fieldId);
            if (!current.isValid())
                continue;
            const qint64 index = current.toLongLong();
            if (index < 0)
                continue;
            // An index past the old items has no text to follow; it stays while it is a
            // valid position and becomes "no choice" otherwise.
            const qint64 moved = index < oldItems.size() ? items.indexOf(oldItems.at(index))
                                 : index < items.size()  ? index
                                                         : -1;
            // For example, with old items [a, b, c] and new items [c, a]: index 0 (a) moves to 1,
            // index 1 (b) is gone and becomes -1, and index 2 (c) moves to 0. An index that stays
            // the same is neither written nor remapped.
            if (moved == index)
                continue;
            if (!SQLiteHelper::updateRecordWithID(record->recId, QStringLiteral("data_table"),
                                                  SQLiteHelper::fieldColumn(fieldId),
                                                  SqlValue::integer(moved), db))
                return false;
            // Memory is changed only after the commit, from this list.
            remapped.append({record, moved});
        }
    }
    if (!SQLiteHelper::commitTransactionForDatabase(db))
        return false;
    db.close();

    for (const auto& [record, moved] : std::as_const(remapped))
        record->setValue(fieldId, QVariant(moved));
    // The records change first, then the rules that were remapped in the file, then the label and
    // items, which also rechecks the field's smart groups.
    smartGroups_.applyRemappedRules(remappedRules);
    updatedbFieldLabel(label, fieldId, value);
    return true;
}

bool StructureStore::deletedbFieldAtIndex(qint64 fieldId, DeletedFieldValues* keep)
{
    SqlConnection db = SQLiteHelper::beginTransactionForDbAtPath(core_.dbPath());
    if (!db)
        return false;
    const FieldDefinition* found = fieldDictionaryForID(fieldId);
    // An unknown ID changes nothing, and the transaction is closed unused.
    if (!found) {
        db.close();
        return false;
    }
    // These are copied out because found points into dbStructure_, which changes further down.
    const qint64 position = found->index;
    const FieldType type = found->type;
    DeletedFieldValues held;
    // With keep, the field's values are read before the column is dropped, so restoreFieldValues
    // can write them back. For a picture field, a temporary folder is made to hold its files.
    if (keep) {
        std::optional<QList<std::pair<qint64, QVariant>>> values =
            columnValues(found->columnName(), db);
        if (!values)
            return false;
        held.fieldId = fieldId;
        held.type = type;
        held.values = std::move(*values);
        if (type == FieldType::Image) {
            const QString aside = FolderPaths::tempFolderPath();
            FileFailure::makeFolders(aside);
            held.pictures = std::make_shared<QTemporaryDir>(
                QDir(aside).filePath(QStringLiteral("deleted-field-XXXXXX")));
        }
    }

    // Every field after the deleted one moves up one place in the file: with the deleted field at
    // index 3, index 4 becomes 3 and 5 becomes 4. The literal is SQL text, so SQLite computes the
    // new value from each row.
    if (!SQLiteHelper::updateRecordsInTable(
            kFieldsTable,
            SqlAssignments{{QStringLiteral("order_index"),
                            SqlValue::literal(QStringLiteral("order_index - 1"))}},
            SqlConditions{
                {QStringLiteral("order_index"), QStringLiteral(">"), SqlValue::integer(position)}},
            db) ||
        !SQLiteHelper::deleteRecordWithID(fieldId, kFieldsTable, db))
        return false;

    // The columns the file really has: another store object may have added one since this
    // one loaded its structure, and its data must survive.
    const std::optional<QStringList> columns =
        SQLiteHelper::columnsOfTable(QStringLiteral("data_table"), db);
    if (!columns)
        return false;
    const QString deleted = QString::number(fieldId);
    QString kept;
    // SQLite gets a rebuilt table without the column: every other column is copied into
    // data_backup, which then replaces data_table. id, create_date and edit_date are left out of
    // kept because the statements name them first.
    for (const QString& column : *columns) {
        if (column == deleted || column.compare(QLatin1String("id"), Qt::CaseInsensitive) == 0 ||
            column.compare(QLatin1String("create_date"), Qt::CaseInsensitive) == 0 ||
            column.compare(QLatin1String("edit_date"), Qt::CaseInsensitive) == 0)
            continue;
        kept += QStringLiteral(", ") + SQLiteHelper::quotedName(column);
    }
    const QStringList rebuild{
        QStringLiteral("create table data_backup (`id` INTEGER PRIMARY KEY, `create_date`, "
                       "`edit_date`%1)")
            .arg(kept),
        QStringLiteral("insert into data_backup select `id`, `create_date`, `edit_date`%1 from "
                       "data_table")
            .arg(kept),
        QStringLiteral("drop table data_table"),
        QStringLiteral("alter table data_backup rename to data_table")};
    // Any failure leaves the transaction uncommitted, so data_table stays whole.
    for (const QString& sql : rebuild) {
        if (!SQLiteHelper::executeSql(sql, db))
            return false;
    }
    if (!SQLiteHelper::commitTransactionForDatabase(db))
        return false;
    db.close();

    // Memory copies the index shift from the file, but only after the commit.
    for (FieldDefinition& field : dbStructure_) {
        if (field.index > position)
            --field.index;
    }
    // The records in memory read as a new load would read them.
    const bool movesPictures = held.pictures && held.pictures->isValid();
    for (const RecordPtr& record : std::as_const(records_.dbData())) {
        if (type == FieldType::Image) {
            const qint64 imageId = record->value(fieldId).toLongLong();
            // A picture is moved aside when the kept folder is usable. If the move fails, or
            // nothing is kept, deleteImageFiles is called for it instead.
            if (imageId > 0 && !(movesPictures && movePictureFiles(imageId, *held.pictures)))
                records_.deleteImageFiles(imageId);
        }
        record->remove(fieldId);
    }
    // The smart group rules on the field are dropped last, once the field is gone from the
    // structure.
    dbStructure_.removeIf([fieldId](const FieldDefinition& f) { return f.id == fieldId; });
    smartGroups_.deleteRuleFromSmartGroupsForFieldID(fieldId);
    // keep is filled only on success; after a failure it is left as it was.
    if (keep)
        *keep = std::move(held);
    return true;
}

bool StructureStore::movePictureFiles(qint64 imageId, const QTemporaryDir& aside) const
{
    const QString name = QString::number(imageId);
    // Only moving the main file decides the answer. The "_FR" copy is moved when present, and a
    // failure to move it goes unreported.
    if (!QFile::rename(core_.imagePath(imageId), aside.filePath(name)))
        return false;
    const QString full = core_.fullResolutionImagePath(imageId);
    if (QFile::exists(full))
        QFile::rename(full, aside.filePath(name + QStringLiteral("_FR")));
    return true;
}

bool StructureStore::restoreFieldValues(qint64 fieldId, const DeletedFieldValues& kept)
{
    const FieldDefinition* field = fieldDictionaryForID(fieldId);
    // The field must be back in the structure with the kept type; otherwise nothing is changed.
    if (!field || field->type != kept.type)
        return false;
    const FieldDefinition restored = *field;
    // Pictures go back under their own IDs unless another picture took one meanwhile.
    QList<std::pair<qint64, QVariant>> values = kept.values;
    QList<QPair<QString, QString>> moves; // from the side folder into the bundle
    if (kept.type == FieldType::Image) {
        QSet<qint64> taken;
        for (auto& [record, value] : values) {
            const qint64 imageId = value.toLongLong();
            const QString name = QString::number(imageId);
            // A picture with no kept file is restored as 0, the value deletion treats as no
            // picture.
            if (imageId <= 0 || !kept.pictures || !QFile::exists(kept.pictures->filePath(name))) {
                value = qint64(0);
                continue;
            }
            qint64 target = imageId;
            // A picture ID that is already in use in the bundle, or was given out earlier in this
            // loop, is replaced by a fresh one from uniqueImageID. For example, if images/7 exists
            // again, the record gets a new ID and its file moves there.
            while (taken.contains(target) || QFile::exists(core_.imagePath(target)))
                target = records_.uniqueImageID();
            taken.insert(target);
            value = target;
            // The moves are only planned here. The files move after the database update has
            // succeeded.
            moves.append({kept.pictures->filePath(name), core_.imagePath(target)});
            const QString full = kept.pictures->filePath(name + QStringLiteral("_FR"));
            if (QFile::exists(full))
                moves.append({full, core_.fullResolutionImagePath(target)});
        }
    }

    SqlConnection db = SQLiteHelper::beginTransactionForDbAtPath(core_.dbPath());
    if (!db)
        return false;
    // One prepared UPDATE is reused for every record: bind, step, reset. A record whose row is
    // gone updates nothing, and that is not a failure.
    SqlStatement update = SQLiteHelper::prepareSql(
        QStringLiteral("UPDATE data_table SET %1 = ? WHERE id = ?").arg(restored.columnName()), db);
    if (!update)
        return false;
    for (const auto& [record, value] : std::as_const(values)) {
        if (!update.bind(1, value) || !update.bind(2, record) ||
            update.step() != SqlStatement::Step::Done || !update.reset())
            return false;
    }
    // Its answer is ignored because every step has already succeeded.
    update.finalize();
    // The values in memory as a load reads them.
    RecordList read;
    // This read runs inside the transaction, so it sees the updates that are not yet committed.
    if (!RecordTableReader::readAll(db, FieldStructure{restored}, read))
        return false;
    // The pictures are back before the records name them again: a picture that cannot come
    // back leaves the field as it was, and none of the others either.
    QList<QPair<QString, QString>> moved;
    // Renames each moved file back to where it came from; failures of these renames are not
    // checked.
    const auto putBack = [&moved] {
        for (const auto& [from, to] : std::as_const(moved))
            QFile::rename(to, from);
    };
    for (const auto& move : std::as_const(moves)) {
        if (!QFile::rename(move.first, move.second)) {
            putBack();
            return false;
        }
        moved.append(move);
    }
    // A failed commit discards the restored values, so the files go back to the side folder as
    // well.
    if (!SQLiteHelper::commitTransactionForDatabase(db)) {
        putBack();
        return false;
    }
    db.close();
    QHash<qint64, QVariant> readValues;
    for (const RecordPtr& source : std::as_const(read))
        readValues.insert(source->recId, source->value(fieldId));
    // Only records found both in memory and in the read are changed, and each changed record is
    // rechecked against all smart groups.
    for (const RecordPtr& record : std::as_const(records_.dbData())) {
        const auto found = readValues.constFind(record->recId);
        if (found == readValues.cend())
            continue;
        record->setValue(fieldId, *found);
        smartGroups_.checkRecordForAllSmartGroups(record);
    }
    return true;
}

bool StructureStore::setFieldsOrder(const FieldOrder& order)
{
    // The file is written first, in one transaction, and only then are memory and the sort
    // changed. No -1 placeholders are resolved here.
    SqlConnection db = SQLiteHelper::beginTransactionForDbAtPath(core_.dbPath());
    if (!db || !writeFieldOrder(order, db) || !SQLiteHelper::commitTransactionForDatabase(db))
        return false;
    db.close();
    applyFieldOrder(order);
    return true;
}

bool StructureStore::setListViewColumn(qint64 width, qint64 fieldId)
{
    SqlConnection db = SQLiteHelper::openDbAtPath(core_.dbPath());
    // The close is part of the check here, so a failed close answers false and memory stays
    // unchanged.
    if (!db ||
        !SQLiteHelper::updateRecordWithID(fieldId, kFieldsTable, QStringLiteral("listViewColInfo"),
                                          SqlValue::integer(width), db) ||
        !db.close())
        return false;
    if (FieldDefinition* field = mutableField(fieldId))
        field->listViewColumn = width;
    return true;
}

bool StructureStore::setdbFieldListViewColSize(qint64 width, qint64 fieldId)
{
    return setListViewColumn(width, fieldId);
}

bool StructureStore::setdbFieldListViewHidden(bool hidden, qint64 fieldId)
{
    const FieldDefinition* field = fieldDictionaryForID(fieldId);
    if (!field)
        return false;
    // listViewColumnFor combines the current value with hidden. A field not in memory answers
    // false without touching the file.
    return setListViewColumn(FieldDefinition::listViewColumnFor(field->listViewColumn, hidden),
                             fieldId);
}
