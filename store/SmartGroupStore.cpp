// Smart groups: groups whose members are the records that pass their rules. The rules live in
// the group's row; the members only in memory, computed when a group is created, edited or
// loaded and kept current record by record. Rules follow the structure: a rule whose field is
// gone or changed its type is dropped, and a group never keeps an empty rule list.
#include "SmartGroupStore.h"

#include "GroupTable.h"
#include "RecordStore.h"
#include "StoreCore.h"
#include "StructureStore.h"

#include "Clock.h"
#include "Plist.h"
#include "SQLiteHelper.h"
#include "SmartGroupLoadReport.h"
#include "SmartGroupMatcher.h"
#include "SmartRuleUpkeep.h"

// Keeps only references, so the core, structure, record store and group table must outlive this
// store.
SmartGroupStore::SmartGroupStore(const StoreCore& core, const StructureStore& structure,
                                 const RecordStore& records, GroupTable& table)
    : core_(core), structure_(structure), records_(records), table_(table)
{
}

QList<RecordList> SmartGroupStore::filterRecords(const RecordList& records,
                                                 const QList<const GroupEntry*>& groups)
{
    // One matcher per group, in the groups' order, each reading rule numbers with the default
    // QLocale because no locale is passed; the filter then reads each record once for all groups,
    // and result g belongs to groups[g].
    QList<SmartGroupMatcher> matchers;
    for (const GroupEntry* group : groups)
        matchers.append(SmartGroupMatcher(group->rules, group->match));
    return SmartGroupMatcher::filter(records, matchers);
}

RecordList SmartGroupStore::checkRecords(const RecordList& records, const GroupEntry& stored)
{
    // The filter gives one list per matcher, so with a single group first() is that group's
    // members.
    return filterRecords(records, {&stored}).first();
}

bool SmartGroupStore::createSmartGroup(const QString& name, const QList<SmartRule>& rules,
                                       qint64 index, int match)
{
    // Only the stored entry receives the rules; the handed-out entry is built the same way with
    // that slot left empty.
    GroupEntry stored{name, index, true, match, {}, rules, {}};
    GroupEntry handedOut{name, index, true, match, {}, {}, {}};
    return table_.insertGroup(std::move(stored), std::move(handedOut), index);
}

bool SmartGroupStore::editSmartGroup(const GroupEntry& group, int match,
                                     const QList<SmartRule>& rules, const QString& name)
{
    // The position is looked up among the handed-out entries and then used in lowLevelGroups_, so
    // the two lists must stay parallel by position.
    const qsizetype index = GroupTable::indexOfGroup(group, table_.groupsArray_);
    // indexOfGroup gives -1 for an entry it cannot find; that and a position past the stored list,
    // or a plain group, end the edit with nothing written.
    if (index < 0 || index >= table_.lowLevelGroups_.size() ||
        !table_.lowLevelGroups_.at(index).smart)
        return false;
    // The row is written from a copy before memory changes, so a failed write leaves the group in
    // memory as it was; match and name go into their own columns, and only the rules go into the
    // binary array.
    GroupEntry replacement = table_.lowLevelGroups_.at(index);
    replacement.rules = rules;
    const QByteArray bytes = Plist::toBinary(replacement.storedList());
    SqlConnection db = SQLiteHelper::openDbAtPath(core_.dbPath());
    // The edit opens its own connection on the database path; when it cannot be opened or the row
    // update fails, the method returns false.
    if (!db ||
        !table_.updateGroupRow(replacement.position,
                               {{QStringLiteral("array"), SqlValue::bound(bytes)},
                                {QStringLiteral("array_length"), SqlValue::integer(bytes.size())},
                                {QStringLiteral("match"), SqlValue::integer(match)},
                                {QStringLiteral("name"), SqlValue::bound(name)},
                                {QStringLiteral("date"), SqlValue::real(Clock::now())}},
                               db))
        return false;
    db.close();
    // The stored entry takes rules, match and name; the handed-out entry takes only name and
    // match, because it never carries rules.
    GroupEntry& stored = table_.lowLevelGroups_[index];
    stored.rules = rules;
    stored.match = match;
    stored.name = name;
    table_.groupsArray_[index].name = name;
    table_.groupsArray_[index].match = match;
    return true;
}

void SmartGroupStore::rebuildSmartGroupAtIndex(qint64 index)
{
    // A plain group's members are its own: only smart groups are recomputed.
    if (index < 0 || index >= table_.lowLevelGroups_.size() ||
        !table_.lowLevelGroups_.at(index).smart)
        return;
    // Always reads the full record list, so each rebuild costs one pass over every record.
    table_.groupsArray_[index].records =
        checkRecords(records_.dbData(), table_.lowLevelGroups_.at(index));
}

void SmartGroupStore::rebuildSmartGroup(const GroupEntry& stored)
{
    // Unlike editSmartGroup, the lookup is among the stored entries; a group that is not found
    // gives -1, which rebuildSmartGroupAtIndex ignores.
    rebuildSmartGroupAtIndex(GroupTable::indexOfGroup(stored, table_.lowLevelGroups_));
}

void SmartGroupStore::rulesLoaded(bool validate)
{
    // Validation runs before the rebuild so that members are computed from the rules left after
    // dropping; a group is reported only when validateSmartGroup says a rule was actually dropped.
    if (validate) {
        for (qsizetype k = 0; k < table_.lowLevelGroups_.size(); ++k) {
            if (table_.lowLevelGroups_.at(k).smart && validateSmartGroup(k, nullptr))
                SmartGroupLoadReport::add(core_.dbPath(), table_.lowLevelGroups_.at(k).name);
        }
    }
    rebuildAllSmartGroups();
}

void SmartGroupStore::rebuildAllSmartGroups()
{
    // The indexes and the pointers are filled in step; the pointers into lowLevelGroups_ stay
    // valid because nothing changes that list before filtering.
    QList<qsizetype> indexes;
    QList<const GroupEntry*> smart;
    for (qsizetype k = 0; k < table_.lowLevelGroups_.size(); ++k) {
        if (table_.lowLevelGroups_.at(k).smart) {
            indexes.append(k);
            smart.append(&table_.lowLevelGroups_.at(k));
        }
    }
    // With no smart groups the record list is not read at all.
    if (smart.isEmpty())
        return;
    QList<RecordList> members = filterRecords(records_.dbData(), smart);
    // members[g] is the result for the group at indexes[g]; only the handed-out members change.
    for (qsizetype g = 0; g < indexes.size(); ++g)
        table_.groupsArray_[indexes.at(g)].records = std::move(members[g]);
}

bool SmartGroupStore::checkRecordForAllSmartGroups(const RecordPtr& record)
{
    if (!record)
        return false;
    bool changed = false;
    for (qsizetype k = 0; k < table_.lowLevelGroups_.size(); ++k) {
        const GroupEntry& stored = table_.lowLevelGroups_.at(k);
        if (!stored.smart)
            continue;
        RecordList& members = table_.groupsArray_[k].records;
        // The record is taken out first and put back only if it passes. A member that still passes
        // is therefore moved to the end, with was and passes both true, so no change is reported.
        const bool was = members.removeAll(record) > 0;
        const bool passes = !checkRecords({record}, stored).isEmpty();
        if (passes)
            members.append(record); // a changed record that now passes goes to the end
        // A change is reported only when the record joined or left at least one group.
        changed = changed || was != passes;
    }
    return changed;
}

void SmartGroupStore::removeRecordsFromAllSmartGroups(const RecordList& records)
{
    table_.dropHandedOutRecords(records, true);
}

std::optional<QList<SmartRule>> SmartGroupStore::rulesArrayForSmartGroupAtIndex(qint64 index) const
{
    if (index < 0 || index >= table_.lowLevelGroups_.size())
        return std::nullopt;
    return table_.lowLevelGroups_.at(index).rules;
}

std::optional<QList<SmartRule>>
SmartGroupStore::rulesArrayForSmartGroupName(const QString& name) const
{
    // A linear search by exact, case-sensitive name over all groups, smart or plain.
    for (const GroupEntry& stored : table_.lowLevelGroups_) {
        if (stored.name == name)
            return stored.rules;
    }
    return std::nullopt;
}

bool SmartGroupStore::setRulesForGroup(qsizetype index, const QList<SmartRule>& rules)
{
    // Precondition: index is a valid position in lowLevelGroups_, since at() is not range-checked
    // here; the callers check it or take it from their own loop.
    GroupEntry replacement = table_.lowLevelGroups_.at(index);
    replacement.rules = rules;
    return table_.setArrayForGroup(index, replacement);
}

bool SmartGroupStore::insertRule(const SmartRule& rule, const GroupEntry& stored)
{
    const qsizetype index = GroupTable::indexOfGroup(stored, table_.lowLevelGroups_);
    if (index < 0 || !table_.lowLevelGroups_.at(index).smart)
        return false;
    QList<SmartRule> rules = table_.lowLevelGroups_.at(index).rules;
    // Equality uses SmartRule::operator==, so a rule that differs only in having or lacking a
    // value is still added. Members are not rebuilt after an insert.
    if (rules.contains(rule))
        return true;
    rules.append(rule);
    return setRulesForGroup(index, rules);
}

bool SmartGroupStore::validateSmartGroup(qsizetype index, const FieldDefinition* field)
{
    const QList<SmartRule>& rules = table_.lowLevelGroups_.at(index).rules;
    const QList<SmartRule> kept = SmartRuleUpkeep::rulesThatFit(
        rules, field, [this](qint64 id) { return structure_.fieldDictionaryForID(id); });
    // Nothing to write when every rule fits and at least one is left. A group whose list was
    // already empty still gets the default rule written, yet returns false, because kept.size()
    // and before are both 0.
    if (kept.size() == rules.size() && !kept.isEmpty())
        return false;
    // A failed write keeps the rules in the file and in memory; the next load tries again.
    const qsizetype before = rules.size();
    if (!setRulesForGroup(index, SmartRuleUpkeep::neverEmpty(kept))) {
        qWarning("Smart group %lld: its rules could not be brought up to date", qint64(index));
        return false;
    }
    // For example, three rules with one no longer fitting: the two kept are written and true is
    // returned, so callers rebuild or report the group.
    return kept.size() != before;
}

void SmartGroupStore::checkRuleFromSmartGroupsForFieldID(qint64 fieldId)
{
    // Before the structure is loaded there are no fields to check against, so nothing is dropped.
    if (!core_.structureLoaded())
        return;
    const FieldDefinition* field = structure_.fieldDictionaryForID(fieldId);
    if (!field)
        return;
    for (qsizetype k = 0; k < table_.lowLevelGroups_.size(); ++k) {
        // Only the rules on this field are checked; a group is rebuilt only when one of them was
        // dropped.
        if (table_.lowLevelGroups_.at(k).smart && validateSmartGroup(k, field))
            rebuildSmartGroupAtIndex(k);
    }
}

void SmartGroupStore::deleteRuleFromSmartGroupsForFieldID(qint64 fieldId)
{
    if (!core_.structureLoaded())
        return;
    for (qsizetype k = 0; k < table_.lowLevelGroups_.size(); ++k) {
        const GroupEntry& stored = table_.lowLevelGroups_.at(k);
        if (!stored.smart)
            continue;
        // Rules on the field are removed without any type check. If that empties the list, the
        // default rule is written instead, and members are rebuilt only after a successful write.
        QList<SmartRule> kept = stored.rules;
        // The members follow the rules left, so that the list and every command agree with them.
        if (kept.removeIf([fieldId](const SmartRule& rule) { return rule.fieldId == fieldId; }) >
                0 &&
            setRulesForGroup(k, SmartRuleUpkeep::neverEmpty(kept)))
            rebuildSmartGroupAtIndex(k);
    }
}

bool SmartGroupStore::updateSmartGroupRulesForPickerField(
    qint64 fieldId, const QStringList& oldItems, const QStringList& newItems, SqlConnection& db,
    QList<QPair<qsizetype, QList<SmartRule>>>& remapped)
{
    for (qsizetype k = 0; k < table_.lowLevelGroups_.size(); ++k) {
        const GroupEntry& stored = table_.lowLevelGroups_.at(k);
        if (!stored.smart)
            continue;
        const QList<SmartRule> rules =
            SmartRuleUpkeep::rulesAfterItemsMoved(stored.rules, fieldId, oldItems, newItems);
        // Groups whose rules did not move are neither written nor listed.
        if (rules == stored.rules)
            continue;
        GroupEntry replacement = stored;
        replacement.rules = rules;
        // The first failed write ends the loop; the groups already written stay listed in
        // `remapped`.
        if (!table_.setArrayForGroup(replacement, db))
            return false;
        remapped.append({k, rules});
    }
    return true;
}

void SmartGroupStore::applyRemappedRules(const QList<QPair<qsizetype, QList<SmartRule>>>& remapped)
{
    for (const auto& [k, rules] : remapped) {
        // Memory takes the remapped rules only here, after the writes; each k must still be a
        // position in lowLevelGroups_.
        table_.lowLevelGroups_[k].rules = rules;
        rebuildSmartGroupAtIndex(k);
    }
}
