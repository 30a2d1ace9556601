// Plain groups: the records a person put in a group. The row stores each member's record ID
// and creation date; the handed-out list holds the store's own records.
#include "PlainGroupStore.h"

#include "GroupTable.h"
#include "RecordStore.h"
#include "StoreCore.h"

#include "SQLiteHelper.h"

#include <QHash>

PlainGroupStore::PlainGroupStore(const StoreCore& core, const RecordStore& records,
                                 GroupTable& table)
    : core_(core), records_(records), table_(table)
{
}

void PlainGroupStore::handOutMembers(bool prune)
{
    GroupList& stored = table_.lowLevelGroups_;
    GroupList& handedOut = table_.groupsArray_;
    // Members are found by hashing: groups of thousands in a database of many thousand
    // records must not make the load quadratic.
    QHash<qint64, qsizetype> positionOfId;
    // Loads that have only smart groups return before the hash of every record is built.
    bool anyPlain = false;
    for (const GroupEntry& entry : std::as_const(stored))
        anyPlain = anyPlain || !entry.smart;
    if (!anyPlain)
        return;
    positionOfId.reserve(records_.dbData().size());
    // The key is the record ID and the value its position in dbData; if two records share an ID,
    // the later position wins.
    for (qsizetype k = 0; k < records_.dbData().size(); ++k)
        positionOfId.insert(records_.dbData().at(k)->recId, k);

    QList<QPair<qsizetype, QSet<qint64>>> missing;
    for (qsizetype k = 0; k < stored.size(); ++k) {
        const GroupEntry& entry = stored.at(k);
        if (entry.smart)
            continue;
        QSet<qint64> gone;
        // handedOut is indexed by the same k as stored, so the two lists must stay parallel.
        RecordList& records = handedOut[k].records;
        records.reserve(entry.members.size());
        for (const GroupMember& member : entry.members) {
            const auto found = positionOfId.constFind(member.recordId);
            if (found != positionOfId.cend())
                records.append(records_.dbData().at(*found));
            else
                gone.insert(member.recordId);
        }
        // Only groups that lost members are remembered, each with the IDs that found no record,
        // for the pruning below.
        if (!gone.isEmpty())
            missing.append({k, gone});
    }
    if (!prune)
        return;
    // The records were read completely before this load: members without one are gone.
    // Left as they are when the file cannot be written: the next load tries again.
    for (const auto& [k, gone] : std::as_const(missing))
        if (!removeRecordWithIDs(gone, k))
            qWarning("Group %lld: members without a record could not be removed", qint64(k));
}

bool PlainGroupStore::removeRecordWithIDs(const QSet<qint64>& recordIds, qsizetype index)
{
    if (index < 0 || index >= table_.lowLevelGroups_.size() ||
        table_.lowLevelGroups_.at(index).smart)
        return false;
    // The change is made on a copy; the stored entry is updated only through setArrayForGroup.
    GroupEntry replacement = table_.lowLevelGroups_.at(index);
    const qsizetype before = replacement.members.size();
    replacement.members.removeIf(
        [&recordIds](const GroupMember& member) { return recordIds.contains(member.recordId); });
    // Returning true here lets removeRecords go on to drop the records from the handed-out list
    // even when no stored member matched.
    if (replacement.members.size() == before)
        return true; // none of them was a member: nothing to write
    return table_.setArrayForGroup(index, replacement);
}

bool PlainGroupStore::createGroup(const QString& name, const RecordList& records, qint64 index)
{
    GroupEntry stored{name, index, false, 0, {}, {}, {}};
    stored.members.reserve(records.size());
    for (const RecordPtr& record : records)
        stored.members.append(GroupMember{record->recId, record->created});
    GroupEntry handedOut{name, index, false, 0, {}, {}, records};
    return table_.insertGroup(std::move(stored), std::move(handedOut), index);
}

bool PlainGroupStore::insertRecords(const RecordList& records, qint64 groupIndex)
{
    if (groupIndex < 0 || groupIndex >= table_.groupsArray_.size() ||
        table_.lowLevelGroups_.at(groupIndex).smart)
        return false;
    // Records are compared by pointer. If the group holds A and `records` is {A, B, B, null}, then
    // kept is {B}.
    QSet<const RecordDict*> present =
        GroupTable::recordSet(table_.groupsArray_.at(groupIndex).records);
    RecordList kept;
    for (const RecordPtr& record : records) {
        if (record && !present.contains(record.get())) {
            present.insert(record.get());
            kept.append(record);
        }
    }
    if (kept.isEmpty())
        return true;
    GroupEntry replacement = table_.lowLevelGroups_.at(groupIndex);
    for (const RecordPtr& record : std::as_const(kept))
        replacement.members.append(GroupMember{record->recId, record->created});
    // The handed-out list grows only after the write succeeds, so a failed write leaves both lists
    // as they were.
    if (!table_.setArrayForGroup(groupIndex, replacement))
        return false;
    table_.groupsArray_[groupIndex].records.append(kept);
    return true;
}

bool PlainGroupStore::removeRecords(const RecordList& records, qint64 groupIndex)
{
    if (groupIndex < 0 || groupIndex >= table_.groupsArray_.size())
        return false;
    // The stored members are matched by record ID, and the handed-out records are matched by
    // pointer through recordSet.
    QSet<qint64> ids;
    for (const RecordPtr& record : records)
        ids.insert(record->recId);
    if (!removeRecordWithIDs(ids, groupIndex))
        return false;
    GroupTable::removeRecordsIn(table_.groupsArray_[groupIndex].records,
                                GroupTable::recordSet(records));
    return true;
}

bool PlainGroupStore::removeRecordsFromAllGroups(const RecordList& records)
{
    QSet<qint64> ids;
    for (const RecordPtr& record : records)
        ids.insert(record->recId);
    // Every changed group is collected first, so all the writes can share one transaction.
    QList<QPair<qsizetype, GroupEntry>> changed;
    for (qsizetype k = 0; k < table_.lowLevelGroups_.size(); ++k) {
        const GroupEntry& entry = table_.lowLevelGroups_.at(k);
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
        for (const auto& [k, replacement] : std::as_const(changed)) {
            if (!table_.setArrayForGroup(replacement, db))
                return false;
        }
        if (!SQLiteHelper::commitTransactionForDatabase(db))
            return false;
        db.close();
        // The stored members are replaced only after the commit succeeds, so a failed write leaves
        // memory matching the file.
        for (const auto& [k, replacement] : std::as_const(changed))
            table_.lowLevelGroups_[k].members = replacement.members;
    }
    // This also runs when no stored group changed.
    table_.dropHandedOutRecords(records, false);
    return true;
}
