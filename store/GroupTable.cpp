// The list of groups: the `groups` table, whose row `id` is the group's position, and the two
// lists kept in step with it (stored and handed out). Every operation writes the file first and
// changes the lists only after the write succeeded, so a failure leaves rows, lists and
// positions as they were.
#include "GroupTable.h"

#include "PlainGroupStore.h"
#include "SmartGroupStore.h"
#include "StoreCore.h"

#include "Clock.h"
#include "Plist.h"
#include "RowAccess.h"
#include "SQLiteHelper.h"
#include "VariantLists.h"

#include <QHash>

#include <algorithm>

namespace {

const QString kGroups = QStringLiteral("groups");
const QString kPositionColumn = QStringLiteral("id");

SqlValue stampNow()
{
    return SqlValue::real(Clock::now());
}

SqlConditions atPosition(qint64 position, const QString& op = QStringLiteral("="))
{
    return {SqlCondition(kPositionColumn, op, SqlValue::integer(position))};
}

// The stored list of an entry with its byte count, as the row keeps them.
SqlAssignments storedListAssignments(const GroupEntry& stored)
{
    const QByteArray bytes = Plist::toBinary(stored.storedList());
    return {{QStringLiteral("array"), SqlValue::bound(bytes)},
            {QStringLiteral("array_length"), SqlValue::integer(bytes.size())}};
}

} // namespace

GroupTable::GroupTable(const StoreCore& core, PlainGroupStore& plainGroups,
                       SmartGroupStore& smartGroups)
    : core_(core), plainGroups_(plainGroups), smartGroups_(smartGroups)
{
}

QSet<const RecordDict*> GroupTable::recordSet(const RecordList& records)
{
    QSet<const RecordDict*> set;
    set.reserve(records.size());
    for (const RecordPtr& record : records)
        set.insert(record.get());
    return set;
}

void GroupTable::removeRecordsIn(RecordList& list, const QSet<const RecordDict*>& gone)
{
    list.removeIf([&gone](const RecordPtr& record) { return gone.contains(record.get()); });
}

// --- Loading ---------------------------------------------------------------------------------

void GroupTable::createGroupsTable() const
{
    SqlConnection db = SQLiteHelper::openDbAtPath(core_.dbPath());
    if (db && SQLiteHelper::executeSql(QStringLiteral("CREATE TABLE groups ('name', 'array', "
                                                      "'array_length', 'id', 'smart' default 0, "
                                                      "'match' default 0, 'date')"),
                                       db))
        db.close();
}

bool GroupTable::readGroupsTable(GroupList& stored, QList<qint64>& rowIds) const
{
    SqlConnection db = SQLiteHelper::openDbAtPath(core_.dbPath());
    if (!db)
        return false;
    SqlStatement statement = SQLiteHelper::prepareSql(
        QStringLiteral("SELECT name, array, array_length, id, smart, match, rowid FROM groups"),
        db);
    if (!statement) {
        if (core_.mayChangeFile())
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
        const QVariant list =
            SQLiteHelper::propertyListFromColumn(1, statement).value_or(QVariant());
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

bool GroupTable::renumberGroups(GroupList& stored, const QList<qint64>& rowIds)
{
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

void GroupTable::loadGroupsTable()
{
    groupsArray_.clear();
    lowLevelGroups_.clear();
    GroupList stored;
    QList<qint64> rowIds;
    if (!readGroupsTable(stored, rowIds))
        return;
    // Only a bound store writes: a lazily opened one, or one opened as it is, reads the groups
    // as they are.
    const bool mayWrite = core_.mayChangeFile();
    if (mayWrite && !renumberGroups(stored, rowIds))
        return; // positions out of step with the rows: better no groups than wrong writes

    groupsArray_.reserve(stored.size());
    for (const GroupEntry& entry : std::as_const(stored))
        groupsArray_.append(
            GroupEntry{entry.name, entry.position, entry.smart, entry.match, {}, {}, {}});
    lowLevelGroups_ = std::move(stored);
    plainGroups_.handOutMembers(mayWrite);
    smartGroups_.rulesLoaded(mayWrite);
}

void GroupTable::forgetDeletedRecordsInGroups(const RecordList& records)
{
    // The rows are gone already. Should the plain groups' rows fail to be rewritten, the next
    // load prunes the missing members; the handed-out lists drop the records either way.
    if (!plainGroups_.removeRecordsFromAllGroups(records))
        dropHandedOutRecords(records, false);
    smartGroups_.removeRecordsFromAllSmartGroups(records);
}

// --- Shared steps ----------------------------------------------------------------------------

bool GroupTable::updateGroupRow(qint64 position, const SqlAssignments& assignments,
                                SqlConnection& db)
{
    return RowAccess::updateExisting(kGroups, assignments, atPosition(position), db);
}

bool GroupTable::setArrayForGroup(const GroupEntry& stored, SqlConnection& db)
{
    SqlAssignments assignments = storedListAssignments(stored);
    assignments.append({QStringLiteral("date"), stampNow()});
    return updateGroupRow(stored.position, assignments, db);
}

bool GroupTable::setArrayForGroup(qsizetype index, const GroupEntry& replacement)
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

void GroupTable::dropHandedOutRecords(const RecordList& records, bool smartGroups)
{
    const QSet<const RecordDict*> gone = recordSet(records);
    for (GroupEntry& group : groupsArray_) {
        if (group.smart == smartGroups)
            removeRecordsIn(group.records, gone);
    }
}

void GroupTable::renumberGroupLists()
{
    for (qsizetype k = 0; k < lowLevelGroups_.size(); ++k) {
        lowLevelGroups_[k].position = k;
        groupsArray_[k].position = k;
    }
}

qsizetype GroupTable::indexOfGroup(const GroupEntry& group, const GroupList& list)
{
    // Positions keep equal-looking groups apart: the first equal entry is the one meant.
    const auto found = std::find(list.cbegin(), list.cend(), group);
    return found == list.cend() ? -1 : found - list.cbegin();
}

bool GroupTable::insertGroup(GroupEntry stored, GroupEntry handedOut, qint64 index)
{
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
    if (stored.smart) {
        columns << QStringLiteral("smart") << QStringLiteral("match");
        values << SqlValue::integer(1) << SqlValue::integer(stored.match);
    }
    columns << QStringLiteral("date");
    values << stampNow();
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

// --- The list ------------------------------------------------------------------------------

bool GroupTable::deleteGroup(qint64 index)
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

bool GroupTable::deleteAllGroups()
{
    SqlConnection db = SQLiteHelper::openDbAtPath(core_.dbPath());
    if (!db)
        return false;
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

bool GroupTable::renameGroupAtIndex(qsizetype index, const QString& name)
{
    if (index < 0 || index >= lowLevelGroups_.size())
        return false;
    SqlConnection db = SQLiteHelper::openDbAtPath(core_.dbPath());
    if (!db || !updateGroupRow(lowLevelGroups_.at(index).position,
                               {{QStringLiteral("name"), SqlValue::bound(name)},
                                {QStringLiteral("date"), stampNow()}},
                               db))
        return false;
    db.close();
    lowLevelGroups_[index].name = name;
    groupsArray_[index].name = name;
    return true;
}

bool GroupTable::renameGroup(const GroupEntry& group, const QString& name)
{
    return renameGroupAtIndex(indexOfGroup(group, groupsArray_), name);
}

bool GroupTable::setGroupsOrder(const QList<GroupOrderEntry>& order)
{
    // The list must name every group once, each by its current position and name.
    const qsizetype count = lowLevelGroups_.size();
    if (order.size() != count)
        return false;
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

bool GroupTable::setGroupsDate(const QDateTime& date)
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

QDateTime GroupTable::dateForGroupName(const QString& name) const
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
