#include "MergedGroups.h"

#include "DatabaseDocument.h"
#include "MergeResolver.h"

#include <QSet>

namespace {

double secondsOfGroupDate(const QDateTime& date)
{
    return double(date.toMSecsSinceEpoch()) / 1000.0;
}

// Which merged records carry an old record ID, and from which side.
struct MergedIds {
    QHash<qint64, int> count;
    QSet<qint64> onSide[2];

    void add(const MergedRecord& entry)
    {
        ++count[entry.record->recId];
        onSide[int(entry.side)].insert(entry.record->recId);
    }
    bool has(qint64 id, MergeSide side) const { return onSide[int(side)].contains(id); }
};

} // namespace

std::optional<MergedGroups::CarriedGroup>
MergedGroups::carry(const GroupEntry& group, const DBManager& copy,
                    const QList<StructureMapping::FieldMapEntry>& map)
{
    CarriedGroup carried;
    carried.name = group.name;
    carried.smart = group.smart;
    carried.match = group.match;
    if (group.smart) {
        const std::optional<QList<SmartRule>> rules = copy.rulesArrayForSmartGroupName(group.name);
        if (!rules || rules->isEmpty())
            return std::nullopt;
        for (const SmartRule& rule : *rules) {
            for (const StructureMapping::FieldMapEntry& entry : map) {
                if (entry.oldId == rule.fieldId) {
                    SmartRule moved = rule;
                    moved.fieldId = entry.newId;
                    carried.rules.append(moved);
                    break;
                }
            }
        }
        return carried;
    }
    for (const RecordPtr& member : group.records)
        carried.members.append({member->recId, member->created});
    return carried;
}

bool MergedGroups::choose(const MergeCopies& copies,
                          const QList<StructureMapping::FieldMapEntry>& hereMap,
                          const QList<StructureMapping::FieldMapEntry>& otherMap,
                          const QList<MergedRecord>& records, const MergeResolver& resolver)
{
    MergedIds ids;
    for (const MergedRecord& entry : records)
        ids.add(entry);
    // Members whose record stays out are dropped; of two kept records with one old ID, a
    // group keeps the one of its own side.
    const auto keepMembers = [&](CarriedGroup& group, MergeSide side) {
        QList<GroupMember> kept;
        for (const GroupMember& member : std::as_const(group.members)) {
            const int count = ids.count.value(member.recordId);
            if (count == 1 || (count > 1 && ids.has(member.recordId, side)))
                kept.append(member);
        }
        group.members = kept;
        group.translated = QList<bool>(kept.size(), false);
        for (qsizetype m = 0; m < kept.size(); ++m)
            group.pending[kept.at(m).recordId].append(m);
    };

    const DBManager& here = copies.here;
    const DBManager& other = copies.other;
    const double otherSync = copies.otherSync;
    QSet<QString> hereNames;
    QSet<QString> otherNames;
    for (const GroupEntry& group : here.groups())
        hereNames.insert(group.name);
    for (const GroupEntry& group : other.groups())
        otherNames.insert(group.name);

    QSet<QString> carriedFromHere;
    for (const GroupEntry& group : here.groups()) {
        if (resolver.cancelled())
            return false;
        const QDateTime date = here.dateForGroupName(group.name);
        if (otherNames.contains(group.name)) {
            if (other.dateForGroupName(group.name) > date)
                continue;
        } else if (otherSync != -1 && otherSync > secondsOfGroupDate(date)) {
            continue; // deleted on the other side since the last sync
        }
        std::optional<CarriedGroup> carried = carry(group, here, hereMap);
        if (!carried)
            continue;
        keepMembers(*carried, MergeSide::Here);
        carriedFromHere.insert(group.name);
        here_.append(std::move(*carried));
    }
    for (const GroupEntry& group : other.groups()) {
        if (resolver.cancelled())
            return false;
        if (carriedFromHere.contains(group.name))
            continue;
        // Only a group this computer no longer has can have been deleted there.
        if (!hereNames.contains(group.name) && otherSync != -1 &&
            otherSync > secondsOfGroupDate(other.dateForGroupName(group.name)))
            continue;
        std::optional<CarriedGroup> carried = carry(group, other, otherMap);
        if (!carried)
            continue;
        keepMembers(*carried, MergeSide::Other);
        other_.append(std::move(*carried));
    }
    return true;
}

void MergedGroups::followWrittenRecords(const QList<MergedRecord>& records,
                                        const RecordList& written)
{
    const qsizetype first = written.size() - records.size();
    QHash<qint64, int> count;
    for (const MergedRecord& entry : records)
        ++count[entry.record->recId];
    // Of two written records with one old ID, each side's groups take their own side's.
    const auto translate = [&](QList<CarriedGroup>& groups, MergeSide groupsSide,
                               const MergedRecord& entry, const RecordDict& made) {
        const qint64 oldId = entry.record->recId;
        if (count.value(oldId) >= 2 && entry.side != groupsSide)
            return;
        for (CarriedGroup& group : groups) {
            const auto waiting = group.pending.find(oldId);
            if (waiting == group.pending.end() || waiting->isEmpty())
                continue;
            const qsizetype m = waiting->takeFirst();
            group.members[m] = {made.recId, made.created};
            group.translated[m] = true;
        }
    };
    for (qsizetype i = 0; i < records.size(); ++i) {
        const RecordDict& made = *written.at(first + i);
        translate(here_, MergeSide::Here, records.at(i), made);
        translate(other_, MergeSide::Other, records.at(i), made);
    }
}

bool MergedGroups::write(DatabaseDocument& merged) const
{
    return create(merged, here_) && create(merged, other_);
}

bool MergedGroups::create(DatabaseDocument& merged, const QList<CarriedGroup>& groups)
{
    qint64 position = 0;
    for (const CarriedGroup& group : groups) {
        bool ok = false;
        if (group.smart) {
            ok = merged.createSmartGroup(group.name, group.rules, position, group.match);
        } else {
            RecordList members;
            for (qsizetype m = 0; m < group.members.size(); ++m) {
                // A member never matched to a written record would name an unrelated one.
                if (!group.translated.at(m))
                    continue;
                if (RecordPtr record = merged.store().recordDataForID(group.members.at(m).recordId))
                    members.append(record);
            }
            ok = merged.createGroup(group.name, members, position);
        }
        if (!ok)
            return false;
        ++position;
    }
    return true;
}
