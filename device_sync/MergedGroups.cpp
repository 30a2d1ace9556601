#include "MergedGroups.h"

#include "DatabaseDocument.h"
#include "MergeResolver.h"

#include <QHash>
#include <QSet>

#include <cmath>

namespace {

// A group one copy has and the other has not was deleted on that other side when it was
// there when the two copies last met (a merge dates every group with its sync date) and has
// not changed since.
bool deletedSinceLastMet(const QDateTime& date, double lastMet)
{
    return lastMet > 0 && date.toMSecsSinceEpoch() <= std::llround(lastMet * 1000.0);
}

} // namespace

std::optional<MergedGroups::CarriedGroup>
MergedGroups::carry(const GroupEntry& group, const SmartGroupStore& copy,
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
    }
    return carried;
}

bool MergedGroups::choose(const MergeCopies& copies,
                          const QList<StructureMapping::FieldMapEntry>& hereMap,
                          const QList<StructureMapping::FieldMapEntry>& otherMap,
                          const QList<MergedRecord>& records, const RecordPartners& partners,
                          const MergeResolver& resolver)
{
    // Made for the first group with members: most databases have none.
    QHash<const RecordDict*, qsizetype> mergedAt;
    // A member follows its record, or the record's partner when the user kept that instead;
    // record IDs of the two copies say nothing of each other.
    const auto follow = [&](const GroupEntry& group, CarriedGroup& carried) {
        if (mergedAt.isEmpty() && !group.records.isEmpty()) {
            mergedAt.reserve(records.size());
            for (qsizetype i = 0; i < records.size(); ++i)
                mergedAt.insert(records.at(i).record, i);
        }
        QSet<qsizetype> seen;
        for (const RecordPtr& member : group.records) {
            qsizetype at = mergedAt.value(member.get(), -1);
            if (at < 0) {
                if (const RecordDict* partner = partners.value(member.get()))
                    at = mergedAt.value(partner, -1);
            }
            if (at >= 0 && !seen.contains(at)) {
                seen.insert(at);
                carried.members.append(at);
            }
        }
    };

    const DBManager& here = copies.here;
    const DBManager& other = copies.other;
    const double lastMet = copies.lastMet();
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
        } else if (deletedSinceLastMet(date, lastMet)) {
            continue;
        }
        std::optional<CarriedGroup> carried = carry(group, here, hereMap);
        if (!carried)
            continue;
        follow(group, *carried);
        carriedFromHere.insert(group.name);
        here_.append(std::move(*carried));
    }
    for (const GroupEntry& group : other.groups()) {
        if (resolver.cancelled())
            return false;
        if (carriedFromHere.contains(group.name))
            continue;
        if (!hereNames.contains(group.name) &&
            deletedSinceLastMet(other.dateForGroupName(group.name), lastMet))
            continue;
        std::optional<CarriedGroup> carried = carry(group, other, otherMap);
        if (!carried)
            continue;
        follow(group, *carried);
        other_.append(std::move(*carried));
    }
    return true;
}

void MergedGroups::followWrittenRecords(const QList<MergedRecord>& records,
                                        const RecordList& written)
{
    written_ = written.mid(written.size() - records.size());
}

bool MergedGroups::write(DatabaseDocument& merged) const
{
    qint64 position = 0;
    for (const QList<CarriedGroup>* groups : {&here_, &other_}) {
        for (const CarriedGroup& group : *groups) {
            bool ok = false;
            if (group.smart) {
                ok = merged.createSmartGroup(group.name, group.rules, position, group.match);
            } else {
                RecordList members;
                for (const qsizetype at : group.members) {
                    if (at < written_.size())
                        members.append(written_.at(at));
                }
                ok = merged.createGroup(group.name, members, position);
            }
            if (!ok)
                return false;
            ++position;
        }
    }
    return true;
}
