// Plain groups and what every group shares: the `groups` table, whose row `id` is the group's
// position, and the two lists kept in step with it (stored and handed out). Every operation
// writes the file first and changes the lists only after the write succeeded, so a failure
// leaves rows, lists and positions as they were.
#include "GroupStore.h"

#include "RecordStore.h"
#include "StoreCore.h"
#include "StructureStore.h"

#include "Clock.h"
#include "Plist.h"
#include "RowAccess.h"
#include "SQLiteHelper.h"
#include "SmartGroupLoadReport.h"
#include "VariantLists.h"

#include <QHash>
#include <QSet>

#include <algorithm>

namespace {

// The `id` column holds a group's position, not a row identity. Where positions can clash or are
// being moved, rows are addressed by their rowid instead.
const QString kGroups = QStringLiteral("groups");
const QString kPositionColumn = QStringLiteral("id");

// Each write stamps the row's `date` with the current clock value as a real number.
SqlValue now()
{
    return SqlValue::real(Clock::now());
}

// This is a condition on the position column. It tests equality by default, and insert and delete
// pass `>=` or `>` to shift every row after a position.
SqlConditions atPosition(qint64 position, const QString& op = QStringLiteral("="))
{
    return {SqlCondition(kPositionColumn, op, SqlValue::integer(position))};
}

// The stored list of an entry with its byte count, as the row keeps them.
SqlAssignments storedListAssignments(const GroupEntry& stored)
{
    // The list is serialized to a binary plist once, so `array` and `array_length` always describe
    // the same bytes.
    const QByteArray bytes = Plist::toBinary(stored.storedList());
    return {{QStringLiteral("array"), SqlValue::bound(bytes)},
            {QStringLiteral("array_length"), SqlValue::integer(bytes.size())}};
}

// Records are compared by object identity, not by RECID, because the handed-out lists hold the
// record store's own objects.
QSet<const RecordDict*> recordSet(const RecordList& records)
{
    QSet<const RecordDict*> set;
    set.reserve(records.size());
    for (const RecordPtr& record : records)
        set.insert(record.get());
    return set;
}

// One pass removes every record whose object is in `gone`, so dropping many records from a large
// group stays linear.
void removeRecordsIn(RecordList& list, const QSet<const RecordDict*>& gone)
{
    list.removeIf([&gone](const RecordPtr& record) { return gone.contains(record.get()); });
}

} // namespace

// Only references are kept. The core, structure and record stores must outlive this object.
GroupStore::GroupStore(const StoreCore& core, const StructureStore& structure,
                       const RecordStore& records)
    : core_(core), structure_(structure), records_(records)
{
}

// --- Loading ---------------------------------------------------------------------------------

void GroupStore::createGroupsTable() const
{
    // The `smart` and `match` columns default to 0. A row inserted without them therefore reads as
    // a plain group in which every rule must match.
    SqlConnection db = SQLiteHelper::openDbAtPath(core_.dbPath());
    if (db && SQLiteHelper::executeSql(QStringLiteral("CREATE TABLE groups ('name', 'array', "
                                                      "'array_length', 'id', 'smart' default 0, "
                                                      "'match' default 0, 'date')"),
                                       db))
        db.close();
}

// Reads every row into `stored`, with the matching rowids at the same indices in `rowIds`. Rows
// are ordered by position and, among equal positions, by rowid. On an open, prepare or step
// failure it returns false and appends nothing to either output.
bool GroupStore::readGroupsTable(GroupList& stored, QList<qint64>& rowIds) const
{
    SqlConnection db = SQLiteHelper::openDbAtPath(core_.dbPath());
    if (!db)
        return false;
    SqlStatement statement = SQLiteHelper::prepareSql(
        QStringLiteral("SELECT name, array, array_length, id, smart, match, rowid FROM groups"),
        db);
    if (!statement) {
        createGroupsTable(); // a database without groups gets its table
        return false;
    }
    struct Row {
        GroupEntry entry;
        qint64 rowId;
    };
    QList<Row> rows;
    SqlStatement::Step step;
    while ((step = statement.step()) == SqlStatement::Step::Row) {
        GroupEntry entry;
        entry.name = SQLiteHelper::stringFromColumn(0, statement);
        entry.position = SQLiteHelper::integer64FromColumn(3, statement);
        entry.smart = SQLiteHelper::integerFromColumn(4, statement) != 0;
        entry.match = SQLiteHelper::integerFromColumn(5, statement);
        // A column that does not read as a property list is taken as an empty variant, so the row
        // is still loaded rather than failing the whole read.
        const QVariant list =
            SQLiteHelper::propertyListFromColumn(1, statement).value_or(QVariant());
        // The smart flag decides how `array` is read: as rules for a smart group, as members
        // otherwise. The other list stays empty.
        if (entry.smart)
            entry.rules = VariantLists::fromVariant<SmartRule>(list);
        else
            entry.members = VariantLists::fromVariant<GroupMember>(list);
        rows.append({std::move(entry), SQLiteHelper::integer64FromColumn(6, statement)});
    }
    // A read that stopped early is no list of groups: nothing is loaded or pruned from it.
    if (step != SqlStatement::Step::Done || !statement.finalize())
        return false;
    db.close();

    // Example: rows with positions 0, 2, 2 and rowids 5, 3, 9 come out as (0,5), (2,3), (2,9). The
    // two twins keep their rowid order.
    std::stable_sort(rows.begin(), rows.end(), [](const Row& a, const Row& b) {
        return a.entry.position != b.entry.position ? a.entry.position < b.entry.position
                                                    : a.rowId < b.rowId;
    });
    for (Row& row : rows) {
        stored.append(std::move(row.entry));
        rowIds.append(row.rowId);
    }
    return true;
}

// Makes the stored positions equal their indices 0 to count-1; for example, positions 0, 2, 2
// become 0, 1, 2. All rows are rewritten in one transaction. The in-memory positions change only
// after the commit, so on failure `stored` keeps the file's numbers.
bool GroupStore::renumberGroups(GroupList& stored, const QList<qint64>& rowIds)
{
    // If every position already equals its index, nothing is written.
    bool inStep = true;
    for (qsizetype k = 0; k < stored.size(); ++k)
        inStep = inStep && stored.at(k).position == k;
    if (inStep)
        return true;
    // Positions with gaps or twins (written elsewhere) would make updates by position hit the
    // wrong rows: number them 0 to count-1 in their order, addressing each row by its rowid.
    SqlConnection db = SQLiteHelper::beginTransactionForDbAtPath(core_.dbPath());
    if (!db)
        return false;
    for (qsizetype k = 0; k < stored.size(); ++k) {
        if (!SQLiteHelper::updateRecordsInTable(
                kGroups, {{kPositionColumn, SqlValue::integer(k)}},
                SqlConditions{SqlCondition(QStringLiteral("rowid"), QStringLiteral("="),
                                           SqlValue::integer(rowIds.at(k)))},
                db))
            return false;
    }
    if (!SQLiteHelper::commitTransactionForDatabase(db))
        return false;
    db.close();
    for (qsizetype k = 0; k < stored.size(); ++k)
        stored[k].position = k;
    return true;
}

// Rebuilds both lists from the file. It reads the rows, renumbers them for a bound store, resolves
// plain members to record objects, then prunes missing members and rebuilds the smart groups. Both
// lists are cleared first, so any read or renumber failure leaves the store with no groups.
void GroupStore::loadGroupsTable()
{
    groupsArray_.clear();
    lowLevelGroups_.clear();
    GroupList stored;
    QList<qint64> rowIds;
    if (!readGroupsTable(stored, rowIds))
        return;
    // Only a bound store writes: a lazily opened one reads the groups as they are.
    const bool mayWrite = core_.structureLoaded();
    if (mayWrite && !renumberGroups(stored, rowIds))
        return; // positions out of step with the rows: better no groups than wrong writes

    // Members are found by hashing: groups of thousands in a database of many thousand
    // records must not make the load quadratic.
    QHash<qint64, qsizetype> positionOfId;
    // The RECID index is built only when some group is plain, because only plain members are
    // looked up by id.
    bool anyPlain = false;
    for (const GroupEntry& entry : std::as_const(stored))
        anyPlain = anyPlain || !entry.smart;
    if (anyPlain) {
        positionOfId.reserve(records_.dbData().size());
        // Maps each RECID to its index in the record list. When two records share a RECID, the
        // later one wins, since QHash::insert replaces.
        for (qsizetype k = 0; k < records_.dbData().size(); ++k)
            positionOfId.insert(records_.dbData().at(k)->recId, k);
    }

    // For each plain group this holds its index and the RECIDs that matched no record. They are
    // pruned only after both lists are set, because removeRecordWithIDs reads and writes
    // lowLevelGroups_.
    QList<QPair<qsizetype, QSet<qint64>>> missing;
    for (qsizetype k = 0; k < stored.size(); ++k) {
        const GroupEntry& entry = stored.at(k);
        // The handed-out entry copies name, position, smart and match but no stored lists; its
        // members live only in `records`.
        GroupEntry handedOut{entry.name, entry.position, entry.smart, entry.match, {}, {}, {}};
        if (!entry.smart) {
            QSet<qint64> gone;
            handedOut.records.reserve(entry.members.size());
            for (const GroupMember& member : entry.members) {
                // A member whose RECID is not in the record list is left out of the handed-out
                // group and remembered for pruning.
                const auto found = positionOfId.constFind(member.recordId);
                if (found != positionOfId.cend())
                    handedOut.records.append(records_.dbData().at(*found));
                else
                    gone.insert(member.recordId);
            }
            if (!gone.isEmpty())
                missing.append({k, gone});
        }
        groupsArray_.append(std::move(handedOut));
    }
    lowLevelGroups_ = std::move(stored);

    if (mayWrite) {
        for (qsizetype k = 0; k < lowLevelGroups_.size(); ++k) {
            // validateSmartGroup may rewrite a group's rules. A group that lost a rule is reported
            // by database path and group name.
            if (lowLevelGroups_.at(k).smart && validateSmartGroup(k, nullptr))
                SmartGroupLoadReport::add(core_.dbPath(), lowLevelGroups_.at(k).name);
        }
        // The records were read completely before this load: members without one are gone.
        for (const auto& [k, gone] : std::as_const(missing))
            removeRecordWithIDs(gone, k);
    }
    // Smart groups get their members last, whether or not this store may write.
    rebuildAllSmartGroups();
}

// --- Shared steps ----------------------------------------------------------------------------

bool GroupStore::updateGroupRow(qint64 position, const SqlAssignments& assignments,
                                SqlConnection& db)
{
    // The row is addressed by position, so positions must match the list indices. Load, insert,
    // delete and reorder keep them that way.
    return RowAccess::updateExisting(kGroups, assignments, atPosition(position), db);
}

// Writes the stored list of `stored` and a fresh date to the row at its position, on a connection
// the caller owns. The lists are not touched.
bool GroupStore::setArrayForGroup(const GroupEntry& stored, SqlConnection& db)
{
    SqlAssignments assignments = storedListAssignments(stored);
    assignments.append({QStringLiteral("date"), now()});
    return updateGroupRow(stored.position, assignments, db);
}

// Writes on its own connection, then copies only members and rules into the stored entry at
// `index`. The name and the handed-out list stay as they were. The row is picked by
// `replacement.position`, so the replacement must be a copy of the entry at `index`.
bool GroupStore::setArrayForGroup(qsizetype index, const GroupEntry& replacement)
{
    SqlConnection db = SQLiteHelper::openDbAtPath(core_.dbPath());
    if (!db || !setArrayForGroup(replacement, db))
        return false;
    db.close();
    GroupEntry& stored = lowLevelGroups_[index];
    stored.members = replacement.members;
    stored.rules = replacement.rules;
    return true;
}

// The smart flag filter lets plain and smart groups drop records separately.
void GroupStore::dropHandedOutRecords(const RecordList& records, bool smartGroups)
{
    const QSet<const RecordDict*> gone = recordSet(records);
    for (GroupEntry& group : groupsArray_) {
        if (group.smart == smartGroups)
            removeRecordsIn(group.records, gone);
    }
}

// Called after an insert, delete or reorder. It makes the positions in both lists equal their
// indices again, which matches what the transaction wrote.
void GroupStore::renumberGroupLists()
{
    for (qsizetype k = 0; k < lowLevelGroups_.size(); ++k) {
        lowLevelGroups_[k].position = k;
        groupsArray_[k].position = k;
    }
}

// Returns the first entry equal in every field, records included, or -1. Callers pass -1 on, where
// it fails the range check.
qsizetype GroupStore::indexOfGroup(const GroupEntry& group, const GroupList& list)
{
    // Positions keep equal-looking groups apart: the first equal entry is the one meant.
    const auto found = std::find(list.cbegin(), list.cend(), group);
    return found == list.cend() ? -1 : found - list.cbegin();
}

// In one transaction it shifts every row at or after `index` up by one, then inserts the new row
// at `index`. Example: with groups at 0, 1 and 2 and index 1, the rows at 1 and 2 move to 2 and 3
// and the new group takes 1. A failure before the commit leaves the lists unchanged.
bool GroupStore::insertGroup(GroupEntry stored, GroupEntry handedOut, qint64 index)
{
    // `index` may equal the count, which appends the group at the end.
    if (index < 0 || index > lowLevelGroups_.size())
        return false;
    SqlConnection db = SQLiteHelper::beginTransactionForDbAtPath(core_.dbPath());
    if (!db)
        return false;
    if (!SQLiteHelper::updateRecordsInTable(
            kGroups, {{kPositionColumn, SqlValue::literal(QStringLiteral("id+1"))}},
            atPosition(index, QStringLiteral(">=")), db))
        return false;
    const QByteArray bytes = Plist::toBinary(stored.storedList());
    QStringList columns{QStringLiteral("name"), QStringLiteral("array"),
                        QStringLiteral("array_length"), kPositionColumn};
    QList<SqlValue> values{SqlValue::bound(stored.name), SqlValue::bound(bytes),
                           SqlValue::integer(bytes.size()), SqlValue::integer(index)};
    // Plain groups omit `smart` and `match`, so the column defaults of 0 apply.
    if (stored.smart) {
        columns << QStringLiteral("smart") << QStringLiteral("match");
        values << SqlValue::integer(1) << SqlValue::integer(stored.match);
    }
    columns << QStringLiteral("date");
    values << now();
    if (!SQLiteHelper::insertRecordsInTable(kGroups, columns, values, db) ||
        !SQLiteHelper::commitTransactionForDatabase(db))
        return false;
    db.close();

    stored.position = index;
    handedOut.position = index;
    lowLevelGroups_.insert(index, std::move(stored));
    groupsArray_.insert(index, std::move(handedOut));
    renumberGroupLists();
    return true;
}

// Works on plain groups only. A smart group or an out-of-range index returns false. If no member
// has one of the ids, it returns true without writing, so callers may pass ids that are not
// members.
bool GroupStore::removeRecordWithIDs(const QSet<qint64>& recordIds, qsizetype index)
{
    if (index < 0 || index >= lowLevelGroups_.size() || lowLevelGroups_.at(index).smart)
        return false;
    GroupEntry replacement = lowLevelGroups_.at(index);
    const qsizetype before = replacement.members.size();
    replacement.members.removeIf(
        [&recordIds](const GroupMember& member) { return recordIds.contains(member.recordId); });
    if (replacement.members.size() == before)
        return true; // none of them was a member: nothing to write
    return setArrayForGroup(index, replacement);
}

// --- Plain groups ----------------------------------------------------------------------------

bool GroupStore::createGroup(const QString& name, const RecordList& records, qint64 index)
{
    // The stored entry keeps each record's RECID and creation time. The handed-out entry keeps the
    // record objects themselves, in the same order.
    GroupEntry stored{name, index, false, 0, {}, {}, {}};
    stored.members.reserve(records.size());
    for (const RecordPtr& record : records)
        stored.members.append(GroupMember{record->recId, record->created});
    GroupEntry handedOut{name, index, false, 0, {}, {}, records};
    return insertGroup(std::move(stored), std::move(handedOut), index);
}

// In one transaction it deletes the row at `index` and moves every later row down by one. Example:
// deleting 1 of 0, 1, 2, 3 turns 2 and 3 into 1 and 2.
bool GroupStore::deleteGroup(qint64 index)
{
    if (index < 0 || index >= lowLevelGroups_.size())
        return false;
    SqlConnection db = SQLiteHelper::beginTransactionForDbAtPath(core_.dbPath());
    if (!db || !SQLiteHelper::deleteRecordsInTable(kGroups, atPosition(index), db) ||
        !SQLiteHelper::updateRecordsInTable(
            kGroups, {{kPositionColumn, SqlValue::literal(QStringLiteral("id-1"))}},
            atPosition(index, QStringLiteral(">")), db) ||
        !SQLiteHelper::commitTransactionForDatabase(db))
        return false;
    db.close();
    lowLevelGroups_.removeAt(index);
    groupsArray_.removeAt(index);
    renumberGroupLists();
    return true;
}

bool GroupStore::deleteAllGroups()
{
    SqlConnection db = SQLiteHelper::openDbAtPath(core_.dbPath());
    if (!db)
        return false;
    // If the tables cannot be listed, the call fails rather than treating the database as empty.
    const std::optional<QStringList> tables = SQLiteHelper::tablesInDatabase(db);
    if (!tables)
        return false;
    // A database that never had groups has none to delete.
    if (tables->contains(kGroups) && !SQLiteHelper::deleteRecordsInTable(kGroups, std::nullopt, db))
        return false;
    db.close();
    lowLevelGroups_.clear();
    groupsArray_.clear();
    return true;
}

// The stored entry's position is the row key. Both lists take the new name only after the write.
bool GroupStore::renameGroupAtIndex(qsizetype index, const QString& name)
{
    if (index < 0 || index >= lowLevelGroups_.size())
        return false;
    SqlConnection db = SQLiteHelper::openDbAtPath(core_.dbPath());
    if (!db ||
        !updateGroupRow(
            lowLevelGroups_.at(index).position,
            {{QStringLiteral("name"), SqlValue::bound(name)}, {QStringLiteral("date"), now()}}, db))
        return false;
    db.close();
    lowLevelGroups_[index].name = name;
    groupsArray_[index].name = name;
    return true;
}

bool GroupStore::renameGroup(const GroupEntry& group, const QString& name)
{
    // A `group` that matches no entry of groups(), such as a copy taken before its records
    // changed, gives -1 and so false.
    return renameGroupAtIndex(indexOfGroup(group, groupsArray_), name);
}

// Skips null records and any record already in the handed-out group or repeated in `records`,
// compared by object. The rest are appended to both lists in the same order. If nothing is left to
// add, it returns true without writing.
bool GroupStore::insertRecords(const RecordList& records, qint64 groupIndex)
{
    if (groupIndex < 0 || groupIndex >= groupsArray_.size() || lowLevelGroups_.at(groupIndex).smart)
        return false;
    QSet<const RecordDict*> present = recordSet(groupsArray_.at(groupIndex).records);
    RecordList kept;
    for (const RecordPtr& record : records) {
        if (record && !present.contains(record.get())) {
            present.insert(record.get());
            kept.append(record);
        }
    }
    if (kept.isEmpty())
        return true;
    GroupEntry replacement = lowLevelGroups_.at(groupIndex);
    for (const RecordPtr& record : std::as_const(kept))
        replacement.members.append(GroupMember{record->recId, record->created});
    if (!setArrayForGroup(groupIndex, replacement))
        return false;
    groupsArray_[groupIndex].records.append(kept);
    return true;
}

// The records leave the stored list by RECID and the handed-out list by object. Each record is
// dereferenced, so none may be null. A smart group fails inside removeRecordWithIDs.
bool GroupStore::removeRecords(const RecordList& records, qint64 groupIndex)
{
    if (groupIndex < 0 || groupIndex >= groupsArray_.size())
        return false;
    QSet<qint64> ids;
    for (const RecordPtr& record : records)
        ids.insert(record->recId);
    if (!removeRecordWithIDs(ids, groupIndex))
        return false;
    removeRecordsIn(groupsArray_[groupIndex].records, recordSet(records));
    return true;
}

// Every plain group that lost a member is rewritten in one transaction, and the stored members are
// updated only after the commit. The handed-out records are then dropped from all plain groups. On
// a failed write, the handed-out lists keep the records.
bool GroupStore::removeRecordsFromAllGroups(const RecordList& records)
{
    QSet<qint64> ids;
    for (const RecordPtr& record : records)
        ids.insert(record->recId);
    QList<QPair<qsizetype, GroupEntry>> changed;
    for (qsizetype k = 0; k < lowLevelGroups_.size(); ++k) {
        const GroupEntry& entry = lowLevelGroups_.at(k);
        if (entry.smart)
            continue;
        GroupEntry replacement = entry;
        replacement.members.removeIf(
            [&ids](const GroupMember& member) { return ids.contains(member.recordId); });
        if (replacement.members.size() != entry.members.size())
            changed.append({k, std::move(replacement)});
    }
    if (!changed.isEmpty()) {
        SqlConnection db = SQLiteHelper::beginTransactionForDbAtPath(core_.dbPath());
        if (!db)
            return false;
        // setArrayForGroup finds each row by the replacement's position, which is copied from the
        // current stored entry.
        for (const auto& [k, replacement] : std::as_const(changed)) {
            if (!setArrayForGroup(replacement, db))
                return false;
        }
        if (!SQLiteHelper::commitTransactionForDatabase(db))
            return false;
        db.close();
        for (const auto& [k, replacement] : std::as_const(changed))
            lowLevelGroups_[k].members = replacement.members;
    }
    dropHandedOutRecords(records, false);
    return true;
}

void GroupStore::forgetDeletedRecordsInGroups(const RecordList& records)
{
    // The rows are gone already. Should the plain groups' rows fail to be rewritten, the next
    // load prunes the missing members; the handed-out lists drop the records either way.
    if (!removeRecordsFromAllGroups(records))
        dropHandedOutRecords(records, false);
    removeRecordsFromAllSmartGroups(records);
}

// Example: with A at 0 and B at 1, the order [{B,1},{A,0}] writes position 0 into B's row and 1
// into A's.
bool GroupStore::setGroupsOrder(const QList<GroupOrderEntry>& order)
{
    // The list must name every group once, each by its current position and name.
    const qsizetype count = lowLevelGroups_.size();
    if (order.size() != count)
        return false;
    // Each position is marked once it is named, so a repeated or out-of-range position or a wrong
    // name refuses the whole order before anything is written.
    QList<bool> named(count, false);
    for (const GroupOrderEntry& entry : order) {
        if (entry.position < 0 || entry.position >= count || named.at(entry.position) ||
            lowLevelGroups_.at(entry.position).name != entry.name)
            return false;
        named[entry.position] = true;
    }

    SqlConnection db = SQLiteHelper::beginTransactionForDbAtPath(core_.dbPath());
    if (!db)
        return false;
    // Rows are addressed by rowid: two groups may share a name, and a row that already took its
    // new position must not be taken for the one still waiting there.
    SqlStatement statement =
        SQLiteHelper::prepareSql(QStringLiteral("SELECT rowid, id FROM groups"), db);
    if (!statement)
        return false;
    // Maps each current position to its rowid. Twin positions in the file collapse here and then
    // fail the count check.
    QHash<qint64, qint64> rowIdAt;
    SqlStatement::Step step;
    while ((step = statement.step()) == SqlStatement::Step::Row) {
        rowIdAt.insert(SQLiteHelper::integer64FromColumn(1, statement),
                       SQLiteHelper::integer64FromColumn(0, statement));
    }
    if (step != SqlStatement::Step::Done || !statement.finalize())
        return false;
    if (rowIdAt.size() != count) {
        db.close(); // the rows are not the groups this store holds
        return false;
    }
    // Each row is updated by rowid. Moving one group onto a position therefore cannot touch the
    // group still holding it until that group's own update.
    for (qsizetype k = 0; k < count; ++k) {
        const qint64 rowId = rowIdAt.value(order.at(k).position, -1);
        if (rowId < 0) {
            db.close();
            return false;
        }
        if (!SQLiteHelper::updateRecordsInTable(
                kGroups, {{kPositionColumn, SqlValue::integer(k)}},
                SqlConditions{SqlCondition(QStringLiteral("rowid"), QStringLiteral("="),
                                           SqlValue::integer(rowId))},
                db))
            return false;
    }
    if (!SQLiteHelper::commitTransactionForDatabase(db))
        return false;
    db.close();

    // Both lists are rebuilt in the new order from the old entries, so the handed-out records move
    // with their groups.
    GroupList stored;
    GroupList handedOut;
    for (const GroupOrderEntry& entry : order) {
        stored.append(lowLevelGroups_.at(entry.position));
        handedOut.append(groupsArray_.at(entry.position));
    }
    lowLevelGroups_ = std::move(stored);
    groupsArray_ = std::move(handedOut);
    renumberGroupLists();
    return true;
}

// Writes the same date to every row, since no condition is given. The lists hold no dates and are
// left untouched.
bool GroupStore::setGroupsDate(const QDateTime& date)
{
    SqlConnection db = SQLiteHelper::openDbAtPath(core_.dbPath());
    // Seconds as the dates row stores them, so that the two compare equal.
    if (!db ||
        !SQLiteHelper::updateRecordsInTable(
            kGroups,
            {{QStringLiteral("date"), SqlValue::real(double(date.toMSecsSinceEpoch()) / 1000.0)}},
            {}, db))
        return false;
    db.close();
    return true;
}

// Only the first row returned for the name is read. A missing row, or a date that does not read as
// valid, keeps the 1970 default.
QDateTime GroupStore::dateForGroupName(const QString& name) const
{
    QDateTime date = QDateTime::fromSecsSinceEpoch(0, Qt::UTC);
    SqlConnection db = SQLiteHelper::openDbAtPath(core_.dbPath());
    if (!db)
        return date;
    SqlStatement statement =
        SQLiteHelper::prepareSql(QStringLiteral("SELECT date FROM groups WHERE name = ?"), db);
    if (!statement || !statement.bind(1, name))
        return date;
    if (statement.step() == SqlStatement::Step::Row) {
        const QDateTime stored = SQLiteHelper::dateFromColumn(0, statement);
        if (stored.isValid())
            date = stored;
    }
    if (statement.finalize())
        db.close();
    return date;
}
