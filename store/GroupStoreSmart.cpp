// Smart groups: groups whose members are the records that pass their rules. The rules live in
// the group's row; the members only in memory, computed when a group is created, edited or
// loaded and kept current record by record. Rules follow the structure: a rule whose field is
// gone or changed its type is dropped, and a group never keeps an empty rule list.
#include "GroupStore.h"

#include "RecordStore.h"
#include "StoreCore.h"
#include "StructureStore.h"

#include "Clock.h"
#include "Plist.h"
#include "SQLiteHelper.h"
#include "SmartGroupMatcher.h"
#include "SmartRuleUpkeep.h"

// Builds one matcher per group from its rules and match mode and filters the records once against
// all of them; callers read one list per group, in the order of `groups`.
QList<RecordList> GroupStore::filterRecords(const RecordList& records,
                                            const QList<const GroupEntry*>& groups)
{
    QList<SmartGroupMatcher> matchers;
    for (const GroupEntry* group : groups)
        matchers.append(SmartGroupMatcher(group->rules, group->match));
    return SmartGroupMatcher::filter(records, matchers);
}

RecordList GroupStore::checkRecords(const RecordList& records, const GroupEntry& stored)
{
    // Filters against a single group, so the only list in the result is that group's members.
    return filterRecords(records, {&stored}).first();
}

bool GroupStore::createSmartGroup(const QString& name, const QList<SmartRule>& rules, qint64 index,
                                  int match)
{
    // The rules go only into the stored entry; the handed-out entry starts with no rules and no
    // member records.
    GroupEntry stored{name, index, true, match, {}, rules, {}};
    GroupEntry handedOut{name, index, true, match, {}, {}, {}};
    return insertGroup(std::move(stored), std::move(handedOut), index);
}

bool GroupStore::editSmartGroup(const GroupEntry& group, int match, const QList<SmartRule>& rules,
                                const QString& name)
{
    // The group is looked up in the handed-out list, but the index is used on the stored list as
    // well, since both lists have the same length and order.
    const qsizetype index = indexOfGroup(group, groupsArray_);
    if (index < 0 || index >= lowLevelGroups_.size() || !lowLevelGroups_.at(index).smart)
        return false;
    // A copy carries the new rules into the written bytes, so memory stays untouched if the row
    // update fails.
    GroupEntry replacement = lowLevelGroups_.at(index);
    replacement.rules = rules;
    const QByteArray bytes = Plist::toBinary(replacement.storedList());
    SqlConnection db = SQLiteHelper::openDbAtPath(core_.dbPath());
    if (!db || !updateGroupRow(replacement.position,
                               {{QStringLiteral("array"), SqlValue::bound(bytes)},
                                {QStringLiteral("array_length"), SqlValue::integer(bytes.size())},
                                {QStringLiteral("match"), SqlValue::integer(match)},
                                {QStringLiteral("name"), SqlValue::bound(name)},
                                {QStringLiteral("date"), SqlValue::real(Clock::now())}},
                               db))
        return false;
    // Memory changes only after the row was written; the handed-out member records are left as
    // they were and are not recomputed here.
    db.close();
    GroupEntry& stored = lowLevelGroups_[index];
    stored.rules = rules;
    stored.match = match;
    stored.name = name;
    groupsArray_[index].name = name;
    groupsArray_[index].match = match;
    return true;
}

void GroupStore::rebuildSmartGroupAtIndex(qint64 index)
{
    // A plain group's members are its own: only smart groups are recomputed.
    if (index < 0 || index >= lowLevelGroups_.size() || !lowLevelGroups_.at(index).smart)
        return;
    // Members are recomputed from every record in the store, not from the previous member list.
    groupsArray_[index].records = checkRecords(records_.dbData(), lowLevelGroups_.at(index));
}

void GroupStore::rebuildSmartGroup(const GroupEntry& stored)
{
    // The group is looked up in the stored list; a group that is not found gives -1, which the
    // bounds check rejects.
    rebuildSmartGroupAtIndex(indexOfGroup(stored, lowLevelGroups_));
}

void GroupStore::rebuildAllSmartGroups()
{
    // `indexes` runs parallel to `smart`, so result `g` goes back to list position `indexes[g]`;
    // the pointers stay valid because neither list changes before the filter returns.
    QList<qsizetype> indexes;
    QList<const GroupEntry*> smart;
    for (qsizetype k = 0; k < lowLevelGroups_.size(); ++k) {
        if (lowLevelGroups_.at(k).smart) {
            indexes.append(k);
            smart.append(&lowLevelGroups_.at(k));
        }
    }
    // Without smart groups there is nothing to filter.
    if (smart.isEmpty())
        return;
    QList<RecordList> members = filterRecords(records_.dbData(), smart);
    for (qsizetype g = 0; g < indexes.size(); ++g)
        groupsArray_[indexes.at(g)].records = std::move(members[g]);
}

void GroupStore::checkRecordForAllSmartGroups(const RecordPtr& record)
{
    // A null record is ignored.
    if (!record)
        return;
    for (qsizetype k = 0; k < lowLevelGroups_.size(); ++k) {
        const GroupEntry& stored = lowLevelGroups_.at(k);
        if (!stored.smart)
            continue;
        RecordList& members = groupsArray_[k].records;
        // Removing first keeps the list free of twins: a record that still passes is appended
        // once, and one that now fails is simply gone.
        members.removeAll(record);
        if (!checkRecords({record}, stored).isEmpty())
            members.append(record); // a changed record that now passes goes to the end
    }
}

void GroupStore::removeRecordsFromAllSmartGroups(const RecordList& records)
{
    // Only the handed-out member lists of smart groups lose the records; rules and rows are not
    // written.
    dropHandedOutRecords(records, true);
}

// Any group in range answers, plain ones included, with whatever rules its stored entry holds; an
// out-of-range index gives nullopt.
std::optional<QList<SmartRule>> GroupStore::rulesArrayForSmartGroupAtIndex(qint64 index) const
{
    if (index < 0 || index >= lowLevelGroups_.size())
        return std::nullopt;
    return lowLevelGroups_.at(index).rules;
}

std::optional<QList<SmartRule>> GroupStore::rulesArrayForSmartGroupName(const QString& name) const
{
    // The first group with that name answers, smart or not.
    for (const GroupEntry& stored : lowLevelGroups_) {
        if (stored.name == name)
            return stored.rules;
    }
    return std::nullopt;
}

// There is no bounds check: `index` must be valid in the stored list. On success the row and the
// stored entry both hold `rules`.
bool GroupStore::setRulesForGroup(qsizetype index, const QList<SmartRule>& rules)
{
    GroupEntry replacement = lowLevelGroups_.at(index);
    replacement.rules = rules;
    return setArrayForGroup(index, replacement);
}

bool GroupStore::insertRule(const SmartRule& rule, const GroupEntry& stored)
{
    // The group is found in the stored list; a plain group takes no rules.
    const qsizetype index = indexOfGroup(stored, lowLevelGroups_);
    if (index < 0 || !lowLevelGroups_.at(index).smart)
        return false;
    QList<SmartRule> rules = lowLevelGroups_.at(index).rules;
    // A rule already present counts as inserted, without a write.
    if (rules.contains(rule))
        return true;
    rules.append(rule);
    return setRulesForGroup(index, rules);
}

// Returns true only when rules were dropped, which callers use to recompute the members. Example:
// with 3 rules of which 1 no longer fits, kept has 2, the row is rewritten and the result is true.
// With 0 rules, kept has 0, neverEmpty's list is written, and the result is false.
bool GroupStore::validateSmartGroup(qsizetype index, const FieldDefinition* field)
{
    const QList<SmartRule>& rules = lowLevelGroups_.at(index).rules;
    const QList<SmartRule> kept = SmartRuleUpkeep::rulesThatFit(
        rules, field, [this](qint64 id) { return structure_.fieldDictionaryForID(id); });
    if (kept.size() == rules.size() && !kept.isEmpty())
        return false;
    // A failed write keeps the rules in the file and in memory; the next load tries again.
    setRulesForGroup(index, SmartRuleUpkeep::neverEmpty(kept));
    return kept.size() != rules.size();
}

void GroupStore::checkRuleFromSmartGroupsForFieldID(qint64 fieldId)
{
    // Rules cannot be checked against fields before the structure is loaded.
    if (!core_.structureLoaded())
        return;
    const FieldDefinition* field = structure_.fieldDictionaryForID(fieldId);
    // An unknown field id checks nothing.
    if (!field)
        return;
    for (qsizetype k = 0; k < lowLevelGroups_.size(); ++k) {
        // Only groups whose rules were actually trimmed are recomputed.
        if (lowLevelGroups_.at(k).smart && validateSmartGroup(k, field))
            rebuildSmartGroupAtIndex(k);
    }
}

void GroupStore::deleteRuleFromSmartGroupsForFieldID(qint64 fieldId)
{
    if (!core_.structureLoaded())
        return;
    for (qsizetype k = 0; k < lowLevelGroups_.size(); ++k) {
        const GroupEntry& stored = lowLevelGroups_.at(k);
        if (!stored.smart)
            continue;
        // Groups that have no rule on the field are neither written nor rebuilt; a failed write
        // leaves their rules and members as they were.
        QList<SmartRule> kept = stored.rules;
        // The members follow the rules left, so that the list and every command agree with them.
        if (kept.removeIf([fieldId](const SmartRule& rule) { return rule.fieldId == fieldId; }) >
                0 &&
            setRulesForGroup(k, SmartRuleUpkeep::neverEmpty(kept)))
            rebuildSmartGroupAtIndex(k);
    }
}

// Rows are written on the caller's connection, but memory is left alone. `remapped` collects each
// changed group's index and new rules for applyRemappedRules. The first failed write stops the
// loop with false, keeping the pairs gathered so far.
bool GroupStore::updateSmartGroupRulesForPickerField(
    qint64 fieldId, const QStringList& oldItems, const QStringList& newItems, SqlConnection& db,
    QList<QPair<qsizetype, QList<SmartRule>>>& remapped)
{
    for (qsizetype k = 0; k < lowLevelGroups_.size(); ++k) {
        const GroupEntry& stored = lowLevelGroups_.at(k);
        if (!stored.smart)
            continue;
        const QList<SmartRule> rules =
            SmartRuleUpkeep::rulesAfterItemsMoved(stored.rules, fieldId, oldItems, newItems);
        // Groups whose rules the move leaves unchanged are not written.
        if (rules == stored.rules)
            continue;
        GroupEntry replacement = stored;
        replacement.rules = rules;
        // This overload only writes the row; the stored entry is not changed.
        if (!setArrayForGroup(replacement, db))
            return false;
        remapped.append({k, rules});
    }
    return true;
}

void GroupStore::applyRemappedRules(const QList<QPair<qsizetype, QList<SmartRule>>>& remapped)
{
    // Each pair sets the stored rules and then recomputes that group's members from all records.
    for (const auto& [k, rules] : remapped) {
        lowLevelGroups_[k].rules = rules;
        rebuildSmartGroupAtIndex(k);
    }
}
