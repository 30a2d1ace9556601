// Field structure: loading lives in DBManager.cpp; here every change to it.
#include "StructureStore.h"

#include "GroupStore.h"
#include "RecordStore.h"
#include "RecordTableReader.h"
#include "StoreCore.h"

#include "FieldType.h"
#include "Plist.h"
#include "SQLiteHelper.h"

#include <algorithm>

namespace {

const QString kFieldsTable = QStringLiteral("fields_table");

QVariant normalizedStructure(const QVariant& structure)
{
    return structure.isValid() ? structure : QVariant(QVariantList{});
}

// UPDATE fields_table SET field_name = ?, field_structure = ?, length = ? WHERE id = ...
bool writeLabelAndStructure(const QString& label, qint64 fieldId, const QVariant& structure,
                            SqlConnection& db)
{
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
    constexpr qint64 key = 1;
    RecordDict read;
    switch (type) {
    case FieldType::DateTime:
        read.appendTextPair(key, "", 0, "", 0);
        break;
    case FieldType::NumberPair:
        read.appendRealPair(key, 0, 0);
        break;
    case FieldType::Image:
        read.appendInteger(key, 0);
        break;
    case FieldType::Choose:
        read.appendInteger(key, -1);
        break;
    case FieldType::Password:
        read.appendPassword(key, "", 0, false);
        break;
    default:
        if (RecordTableReader::isTextKind(type))
            read.appendText(key, "", 0);
        break;
    }
    return read.value(key);
}

} // namespace

StructureStore::StructureStore(const StoreCore& core, const RecordStore& records,
                               GroupStore& groups)
    : core_(core), records_(records), groups_(groups)
{
}

const FieldDefinition* StructureStore::fieldDictionaryForID(qint64 fieldId) const
{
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
    return dbStructure_.isEmpty() ? 0 : dbStructure_.last().index;
}

bool StructureStore::writeFieldOrder(const FieldOrder& order, SqlConnection& db)
{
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
        if (FieldDefinition* field = mutableField(entry.id)) {
            field->index = entry.index;
            field->adjacent = entry.adjacent;
        }
    }
    std::stable_sort(
        dbStructure_.begin(), dbStructure_.end(),
        [](const FieldDefinition& a, const FieldDefinition& b) { return a.index < b.index; });
}

qint64 StructureStore::addDbFieldLabel(const QString& label, FieldType type,
                                       const QVariant& structure)
{
    FieldOrder none;
    return addDbFieldLabel(label, type, structure, none);
}

qint64 StructureStore::addDbFieldLabel(const QString& label, FieldType type,
                                       const QVariant& structure, FieldOrder& fieldsOrder)
{
    SqlConnection db = SQLiteHelper::beginTransactionForDbAtPath(core_.dbPath());
    if (!db)
        return -1;

    FieldDefinition field;
    field.name = label;
    field.type = type;
    field.structure = normalizedStructure(structure);
    field.index = lastFieldIndex() + 1;
    field.listViewColumn = 0;
    field.adjacent = 0;

    const QByteArray bytes = Plist::toBinary(field.structure);
    if (!SQLiteHelper::insertRecordsInTable(
            kFieldsTable,
            {QStringLiteral("field_name"), QStringLiteral("field_type"),
             QStringLiteral("field_structure"), QStringLiteral("length"),
             QStringLiteral("order_index")},
            {SqlValue::bound(label), SqlValue::integer(fieldTypeCode(type)), SqlValue::bound(bytes),
             SqlValue::bound(qint64(bytes.size())), SqlValue::integer(field.index)},
            db))
        return -1;
    field.id = SQLiteHelper::lastInsertRowId(db);

    const QString alter =
        QStringLiteral("ALTER TABLE data_table ADD COLUMN %1%2")
            .arg(field.columnName(),
                 type == FieldType::Choose ? QStringLiteral(" DEFAULT -1") : QString());
    if (!SQLiteHelper::executeSql(alter, db))
        return -1;

    FieldOrder order = fieldsOrder;
    for (FieldOrderEntry& entry : order) {
        if (entry.adjacent == -1)
            entry.adjacent = field.id;
        if (entry.id == -1)
            entry.id = field.id;
    }
    if (!writeFieldOrder(order, db) || !SQLiteHelper::commitTransactionForDatabase(db))
        return -1;
    db.close();

    fieldsOrder = order;
    dbStructure_.append(field);
    applyFieldOrder(order);
    // The records in memory read as a new load would read them.
    const QVariant empty = valueOfNewColumn(type);
    if (empty.isValid()) {
        for (const RecordPtr& record : std::as_const(records_.dbData()))
            record->setValue(field.id, empty);
    }
    return field.id;
}

QHash<qint64, QVariant> StructureStore::storedFieldStructures() const
{
    QHash<qint64, QVariant> stored;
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
    if (FieldDefinition* field = mutableField(fieldId)) {
        field->name = label;
        field->structure = structure;
    }
    groups_.checkRuleFromSmartGroupsForFieldID(fieldId);
}

bool StructureStore::setdbFieldLabel(const QString& label, qint64 fieldId,
                                     const QVariant& structure)
{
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
    const QVariant value = QVariant(QVariantList(items.cbegin(), items.cend()));
    SqlConnection db = SQLiteHelper::beginTransactionForDbAtPath(core_.dbPath());
    if (!db || !writeLabelAndStructure(label, fieldId, value, db))
        return false;

    const FieldDefinition* before = fieldDictionaryForID(fieldId);
    const QStringList oldItems = before ? before->chooseItems() : QStringList();
    QList<QPair<RecordPtr, qint64>> remapped;
    QList<QPair<qsizetype, QList<SmartRule>>> remappedRules;
    if (updateFields) {
        if (!groups_.updateSmartGroupRulesForPickerField(fieldId, oldItems, items, db,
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
            if (moved == index)
                continue;
            if (!SQLiteHelper::updateRecordWithID(record->recId, QStringLiteral("data_table"),
                                                  SQLiteHelper::fieldColumn(fieldId),
                                                  SqlValue::integer(moved), db))
                return false;
            remapped.append({record, moved});
        }
    }
    if (!SQLiteHelper::commitTransactionForDatabase(db))
        return false;
    db.close();

    for (const auto& [record, moved] : std::as_const(remapped))
        record->setValue(fieldId, QVariant(moved));
    groups_.applyRemappedRules(remappedRules);
    updatedbFieldLabel(label, fieldId, value);
    return true;
}

bool StructureStore::deletedbFieldAtIndex(qint64 fieldId)
{
    SqlConnection db = SQLiteHelper::beginTransactionForDbAtPath(core_.dbPath());
    if (!db)
        return false;
    const FieldDefinition* found = fieldDictionaryForID(fieldId);
    if (!found) {
        db.close();
        return false;
    }
    const qint64 position = found->index;
    const FieldType type = found->type;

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
    for (const QString& sql : rebuild) {
        if (!SQLiteHelper::executeSql(sql, db))
            return false;
    }
    if (!SQLiteHelper::commitTransactionForDatabase(db))
        return false;
    db.close();

    for (FieldDefinition& field : dbStructure_) {
        if (field.index > position)
            --field.index;
    }
    // The records in memory read as a new load would read them.
    for (const RecordPtr& record : std::as_const(records_.dbData())) {
        if (type == FieldType::Image) {
            const qint64 imageId = record->value(fieldId).toLongLong();
            if (imageId > 0)
                records_.deleteImageFiles(imageId);
        }
        record->remove(fieldId);
    }
    groups_.deleteRuleFromSmartGroupsForFieldID(fieldId);
    dbStructure_.removeIf([fieldId](const FieldDefinition& f) { return f.id == fieldId; });
    return true;
}

bool StructureStore::setFieldsOrder(const FieldOrder& order)
{
    SqlConnection db = SQLiteHelper::beginTransactionForDbAtPath(core_.dbPath());
    if (!db || !writeFieldOrder(order, db) || !SQLiteHelper::commitTransactionForDatabase(db))
        return false;
    db.close();
    applyFieldOrder(order);
    return true;
}

void StructureStore::setListViewColumn(qint64 width, qint64 fieldId)
{
    SqlConnection db = SQLiteHelper::openDbAtPath(core_.dbPath());
    if (!db ||
        !SQLiteHelper::updateRecordWithID(fieldId, kFieldsTable, QStringLiteral("listViewColInfo"),
                                          SqlValue::integer(width), db))
        return;
    db.close();
    if (FieldDefinition* field = mutableField(fieldId))
        field->listViewColumn = width;
}

void StructureStore::setdbFieldListViewColSize(qint64 width, qint64 fieldId)
{
    setListViewColumn(width, fieldId);
}

void StructureStore::setdbFieldListViewHidden(bool hidden, qint64 fieldId)
{
    const FieldDefinition* field = fieldDictionaryForID(fieldId);
    if (!field)
        return;
    setListViewColumn(FieldDefinition::listViewColumnFor(field->listViewColumn, hidden), fieldId);
}
