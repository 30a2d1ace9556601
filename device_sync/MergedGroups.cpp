#include "MergedGroups.h"

#include "DatabaseDocument.h"
#include "MergeResolver.h"
#include "RecordReview.h"
#include "SmartRuleUpkeep.h"

#include <QDateTime>
#include <QHash>
#include <QLocale>
#include <QSet>

#include <algorithm>

namespace {

// The rules of a smart group: the groups as handed out carry their member records only.
QList<SmartRule> rulesOf(const SmartGroupStore& copy, const GroupEntry& group)
{
    return copy.rulesArrayForSmartGroupName(group.name).value_or(QList<SmartRule>{});
}

QList<double> memberTimes(const GroupEntry& group)
{
    QList<double> times;
    times.reserve(group.records.size());
    for (const RecordPtr& member : group.records)
        times.append(RecordStore::storedTime(member->created));
    return times;
}

// The rule that matches nothing, which Delete Field leaves where no rule is left: no change
// of the group's own.
bool onlyPlaceholder(const QList<SmartRule>& rules)
{
    return rules.size() == 1 && rules.first() == SmartRule::defaultRule();
}

// The rules as the base would write them: each field by its place in the base's fields.
QList<SmartRule> rulesInBase(QList<SmartRule> rules, const QHash<qint64, qsizetype>& baseFields)
{
    for (SmartRule& rule : rules)
        rule.fieldId = baseFields.value(rule.fieldId, -2);
    return rules;
}

QList<SmartRule> baseRules(const SyncBase& base, QList<SmartRule> rules)
{
    for (SmartRule& rule : rules)
        rule.fieldId = base.fieldIndex(rule.fieldId);
    return rules;
}

} // namespace

MergedGroups::CarriedGroup MergedGroups::carry(const GroupEntry& group, const SmartGroupStore& copy,
                                               MergeSide side) const
{
    CarriedGroup carried;
    carried.name = group.name;
    carried.smart = group.smart;
    carried.match = group.match;
    if (group.smart) {
        const std::optional<QList<SmartRule>> rules = copy.rulesArrayForSmartGroupName(group.name);
        for (const SmartRule& rule : rules.value_or(QList<SmartRule>{}))
            if (std::optional<SmartRule> moved = mapping_.ruleInMergedCopy(rule, side == keptSide_))
                carried.rules.append(*moved);
        // A group whose fields the kept structure lacks keeps its name and matches nothing:
        // the merge never takes a group away.
        carried.rules = SmartRuleUpkeep::neverEmpty(carried.rules);
    }
    return carried;
}

bool MergedGroups::unchangedSinceBase(const GroupEntry& group, const SyncBase::Group& was,
                                      const MergeCopies& copies, MergeSide side)
{
    if (group.smart != was.smart || group.match != was.match)
        return false;
    if (!group.smart)
        return memberTimes(group) == was.members;
    return rulesInBase(rulesOf(copies.copy(side).smartGroups(), group), copies.baseFields(side)) ==
           baseRules(*copies.base, was.rules);
}

QHash<QString, QString> MergedGroups::renamedOn(const MergeCopies& copies, MergeSide side)
{
    QHash<QString, QString> renamed;
    const GroupList& mine = copies.copy(side).groupTable().groups();
    const GroupList& theirs =
        copies.copy(side == MergeSide::Here ? MergeSide::Other : MergeSide::Here)
            .groupTable()
            .groups();
    const auto named = [](const GroupList& groups, const QString& name) {
        return std::any_of(groups.cbegin(), groups.cend(),
                           [&](const GroupEntry& group) { return group.name == name; });
    };
    QList<const SyncBase::Group*> vanished;
    for (const SyncBase::Group& was : copies.base->groups)
        if (!named(mine, was.name) && named(theirs, was.name))
            vanished.append(&was);
    QList<const GroupEntry*> appeared;
    for (const GroupEntry& group : mine)
        if (!copies.base->group(group.name) && !named(theirs, group.name))
            appeared.append(&group);
    if (vanished.isEmpty() || appeared.isEmpty())
        return renamed;
    // A rename alone leaves the group as it was. One renamed and changed cannot be told from
    // one deleted and another made: each stays a group of its own.
    for (const SyncBase::Group* was : std::as_const(vanished)) {
        for (qsizetype i = 0; i < appeared.size(); ++i) {
            if (unchangedSinceBase(*appeared.at(i), *was, copies, side)) {
                renamed.insert(appeared.at(i)->name, was->name);
                appeared.removeAt(i);
                break;
            }
        }
    }
    return renamed;
}

MergedGroups::Renames MergedGroups::renamesSinceBase(const MergeCopies& copies)
{
    if (!copies.base)
        return {};
    return {renamedOn(copies, MergeSide::Here), renamedOn(copies, MergeSide::Other)};
}

MergedGroups::Counterpart
MergedGroups::counterpart(const GroupEntry& mine, const MergeCopies& copies, const Renames& renames)
{
    const auto find = [&](const QString& name) -> const GroupEntry* {
        for (const GroupEntry& group : copies.other.groupTable().groups())
            if (group.name == name)
                return &group;
        return nullptr;
    };
    if (const auto was = renames.here.constFind(mine.name); was != renames.here.cend())
        return {find(*was), *was, mine.name};
    for (auto it = renames.other.cbegin(); it != renames.other.cend(); ++it)
        if (it.value() == mine.name)
            return {find(it.key()), mine.name, it.key()};
    return {find(mine.name), mine.name, mine.name};
}

bool MergedGroups::choose(const MergeCopies& copies, const QList<MergedRecord>& records,
                          const RecordPartners& partners, const MergeResolver& resolver)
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
    const SyncBase* base = copies.base;
    QHash<QString, const GroupEntry*> hereByName;
    QHash<QString, const GroupEntry*> otherByName;
    for (const GroupEntry& group : here.groupTable().groups())
        hereByName.insert(group.name, &group);
    for (const GroupEntry& group : other.groupTable().groups())
        otherByName.insert(group.name, &group);

    // A group only one side has: with a base, the other side deleted it when the base had it
    // and this side has not changed it since; without one nothing tells, and it is kept.
    const auto deletedOnOtherSide = [&](const GroupEntry& group, MergeSide side) {
        if (!base)
            return false;
        const SyncBase::Group* was = base->group(group.name);
        return was && unchangedSinceBase(group, *was, copies, side);
    };

    // A group renamed on one side since the base is one group under its new name.
    const Renames renames = renamesSinceBase(copies);
    QSet<QString> carriedFromHere;
    for (const GroupEntry& group : here.groupTable().groups()) {
        if (resolver.cancelled())
            return false;
        const Counterpart pair = counterpart(group, copies, renames);
        const GroupEntry* theirs = pair.theirs;
        std::optional<CarriedGroup> carried;
        if (theirs && base) {
            carried = mergeBoth(group, *theirs, pair.baseName, copies, records);
            carried->name = pair.name;
            carriedFromHere.insert(theirs->name);
            if (pair.baseName != pair.name)
                renamedTo_.insert(pair.baseName, pair.name);
        } else if (theirs) {
            if (other.groupTable().dateForGroupName(group.name) >
                here.groupTable().dateForGroupName(group.name))
                continue;
        } else if (deletedOnOtherSide(group, MergeSide::Here)) {
            continue;
        }
        if (!carried) {
            carried = carry(group, here.smartGroups(), MergeSide::Here);
            follow(group, *carried);
        }
        carriedFromHere.insert(group.name);
        here_.append(std::move(*carried));
    }
    for (const GroupEntry& group : other.groupTable().groups()) {
        if (resolver.cancelled())
            return false;
        if (carriedFromHere.contains(group.name))
            continue;
        if (!hereByName.contains(group.name) && deletedOnOtherSide(group, MergeSide::Other))
            continue;
        CarriedGroup carried = carry(group, other.smartGroups(), MergeSide::Other);
        follow(group, carried);
        other_.append(std::move(carried));
    }
    if (base)
        orderAsChanged(copies);
    return true;
}

void MergedGroups::orderAsChanged(const MergeCopies& copies)
{
    // Whether a side put the groups both it and the base have in another order since.
    const auto reordered = [&](const GroupList& groups) {
        QStringList now;
        QSet<QString> names;
        for (const GroupEntry& group : groups) {
            if (copies.base->group(group.name)) {
                now.append(group.name);
                names.insert(group.name);
            }
        }
        QStringList then;
        for (const SyncBase::Group& group : copies.base->groups)
            if (names.contains(group.name))
                then.append(group.name);
        return now != then;
    };
    // The order of the side that changed it, else this computer's.
    const bool hereFirst = reordered(copies.here.groupTable().groups()) ||
                           !reordered(copies.other.groupTable().groups());
    const GroupList& first =
        hereFirst ? copies.here.groupTable().groups() : copies.other.groupTable().groups();
    const GroupList& second =
        hereFirst ? copies.other.groupTable().groups() : copies.here.groupTable().groups();
    QList<CarriedGroup> all = std::move(here_);
    all.append(std::move(other_));
    here_.clear();
    other_.clear();
    QHash<QString, qsizetype> at;
    for (qsizetype i = 0; i < all.size(); ++i)
        at.insert(all.at(i).name, i);
    // The groups of the side that gives the order, each other one put after the group it
    // follows on its own side.
    QList<qsizetype> order;
    QList<bool> taken(all.size(), false);
    // A group renamed on one side is carried under its new name.
    const auto carriedAt = [&](const GroupEntry& group) {
        return at.value(renamedTo_.value(group.name, group.name), -1);
    };
    for (const GroupEntry& group : first) {
        const qsizetype i = carriedAt(group);
        if (i >= 0 && !taken.at(i)) {
            taken[i] = true;
            order.append(i);
        }
    }
    qsizetype next = 0;
    for (const GroupEntry& group : second) {
        const qsizetype i = carriedAt(group);
        if (i < 0)
            continue;
        if (taken.at(i)) {
            next = order.indexOf(i) + 1;
            continue;
        }
        taken[i] = true;
        order.insert(next++, i);
    }
    for (const qsizetype i : std::as_const(order))
        here_.append(std::move(all[i]));
}

MergedGroups::Changes MergedGroups::changesSinceBase(const GroupEntry& mine,
                                                     const GroupEntry& theirs,
                                                     const QString& baseName,
                                                     const MergeCopies& copies)
{
    const SyncBase::Group* was = copies.base->group(baseName);
    const bool hereSame = was && unchangedSinceBase(mine, *was, copies, MergeSide::Here);
    const bool otherSame = was && unchangedSinceBase(theirs, *was, copies, MergeSide::Other);
    // A placeholder rule is no change of the group's own, but the trace of a field deleted on
    // that side.
    const auto placeholderOnly = [&](const GroupEntry& group, MergeSide side) {
        return group.smart && onlyPlaceholder(rulesOf(copies.copy(side).smartGroups(), group)) &&
               !(was && was->smart && onlyPlaceholder(was->rules));
    };
    Changes changes;
    changes.herePlaceholder = placeholderOnly(mine, MergeSide::Here);
    changes.otherPlaceholder = placeholderOnly(theirs, MergeSide::Other);
    changes.here = !hereSame && !changes.herePlaceholder;
    changes.other = !otherSame && !changes.otherPlaceholder;
    return changes;
}

std::optional<MergedGroups::CombinedRules>
MergedGroups::combinedRules(const GroupEntry& mine, const GroupEntry& theirs,
                            const QString& baseName, const MergeCopies& copies) const
{
    const SyncBase::Group* was = copies.base->group(baseName);
    const QList<SmartRule> before =
        was && was->smart ? baseRules(*copies.base, was->rules) : QList<SmartRule>{};
    const QList<SmartRule> hereRules = rulesOf(copies.here.smartGroups(), mine);
    const QList<SmartRule> otherRules = rulesOf(copies.other.smartGroups(), theirs);
    const QList<SmartRule> hereThen = rulesInBase(hereRules, copies.baseFields(MergeSide::Here));
    const QList<SmartRule> otherThen = rulesInBase(otherRules, copies.baseFields(MergeSide::Other));
    // A rule stays unless one side removed it since, and each rule added on either side joins
    // it; two sides that each added another rule on one field, or changed the match each
    // their own way, want different things.
    CombinedRules combined;
    QSet<qint64> addedHere;
    bool contradict = false;
    for (qsizetype i = 0; i < hereRules.size(); ++i) {
        const bool wasThere = before.contains(hereThen.at(i));
        if (wasThere && !otherThen.contains(hereThen.at(i)))
            continue;
        const std::optional<SmartRule> rule =
            mapping_.ruleInKept(hereRules.at(i), keptSide_ == MergeSide::Here);
        if (!rule || combined.rules.contains(*rule))
            continue;
        combined.rules.append(*rule);
        if (!wasThere)
            addedHere.insert(rule->fieldId);
    }
    for (qsizetype i = 0; i < otherRules.size(); ++i) {
        if (before.contains(otherThen.at(i)))
            continue;
        const std::optional<SmartRule> rule =
            mapping_.ruleInKept(otherRules.at(i), keptSide_ == MergeSide::Other);
        if (!rule || combined.rules.contains(*rule))
            continue;
        contradict = contradict || addedHere.contains(rule->fieldId);
        combined.rules.append(*rule);
    }
    const int wasMatch = was ? was->match : mine.match;
    contradict = contradict ||
                 (mine.match != wasMatch && theirs.match != wasMatch && mine.match != theirs.match);
    if (contradict)
        return std::nullopt;
    combined.match = mine.match != wasMatch ? mine.match : theirs.match;
    return combined;
}

QList<GroupPair> MergedGroups::contradictions(const MergeCopies& copies) const
{
    QList<GroupPair> rows;
    if (!copies.base)
        return rows;
    const QLocale locale;
    const Renames renames = renamesSinceBase(copies);
    for (const GroupEntry& mine : copies.here.groupTable().groups()) {
        const Counterpart pair = counterpart(mine, copies, renames);
        const GroupEntry* theirs = pair.theirs;
        if (!theirs || !mine.smart || !theirs->smart)
            continue;
        const Changes changes = changesSinceBase(mine, *theirs, pair.baseName, copies);
        if (!changes.here || !changes.other || combinedRules(mine, *theirs, pair.baseName, copies))
            continue;
        const auto poster = [&](const GroupEntry& group, const DBManager& copy, bool selected) {
            RecordPoster row;
            const qsizetype count = rulesOf(copy.smartGroups(), group).size();
            row.text = group.match == 0
                           ? tr("Smart group “%1”: %n rule(s), all met", nullptr, int(count))
                                 .arg(group.name)
                           : tr("Smart group “%1”: %n rule(s), any met", nullptr, int(count))
                                 .arg(group.name);
            const QDateTime date = copy.groupTable().dateForGroupName(group.name);
            row.time = date.isValid() ? double(date.toMSecsSinceEpoch()) / 1000 : 0;
            row.dateText = RecordReview::dateText(locale, row.time);
            row.selected = selected;
            return row;
        };
        const bool otherNewer = copies.other.groupTable().dateForGroupName(theirs->name) >
                                copies.here.groupTable().dateForGroupName(mine.name);
        rows.append({mine.name, poster(mine, copies.here, !otherNewer),
                     poster(*theirs, copies.other, otherNewer)});
    }
    return rows;
}

MergedGroups::CarriedGroup MergedGroups::mergeBoth(const GroupEntry& mine, const GroupEntry& theirs,
                                                   const QString& baseName,
                                                   const MergeCopies& copies,
                                                   const QList<MergedRecord>& records)
{
    const SyncBase::Group* was = copies.base->group(baseName);
    // The side that changed the group since the copies last met gives it.
    const Changes changes = changesSinceBase(mine, theirs, baseName, copies);
    bool takeOther = changes.other && !changes.here;
    if (!changes.here && !changes.other) {
        // A working rule over a placeholder.
        takeOther = changes.herePlaceholder && !changes.otherPlaceholder;
    } else if (changes.here && changes.other && mine.smart && theirs.smart) {
        // Changed on both sides: together where they agree, else as the user chose.
        if (std::optional<CombinedRules> combined = combinedRules(mine, theirs, baseName, copies)) {
            CarriedGroup carried = carry(mine, copies.here.smartGroups(), MergeSide::Here);
            carried.match = combined->match;
            carried.rules.clear();
            for (SmartRule rule : std::as_const(combined->rules)) {
                rule.fieldId = mapping_.keptMap().at(rule.fieldId).newId;
                carried.rules.append(rule);
            }
            carried.rules = SmartRuleUpkeep::neverEmpty(carried.rules);
            return carried;
        }
        takeOther = copies.smartGroupsOfOther.contains(mine.name);
    } else if (changes.here && changes.other && (mine.smart || theirs.smart)) {
        takeOther = copies.other.groupTable().dateForGroupName(theirs.name) >
                    copies.here.groupTable().dateForGroupName(mine.name);
    }
    const GroupEntry& chosen = takeOther ? theirs : mine;
    CarriedGroup carried = carry(chosen, (takeOther ? copies.other : copies.here).smartGroups(),
                                 takeOther ? MergeSide::Other : MergeSide::Here);
    if (chosen.smart)
        return carried;
    if (mine.smart != theirs.smart) {
        // Only one of the two is a plain group: its members, as they are.
        const QList<double> times = memberTimes(chosen);
        appendMembers(carried, times, {}, {}, records,
                      takeOther ? MergeSide::Other : MergeSide::Here);
        return carried;
    }

    // Members: each change since the base, on either side, is kept; an addition on one side
    // and a removal on the other of the same record cannot both be, as a record is in or out.
    const QList<double> hereTimes = memberTimes(mine);
    const QList<double> otherTimes = memberTimes(theirs);
    const QList<double> baseTimes = was && !was->smart ? was->members : QList<double>{};
    const auto contains = [](const QList<double>& sorted, double time) {
        return std::binary_search(sorted.cbegin(), sorted.cend(), time);
    };
    QList<double> hereSorted = hereTimes;
    QList<double> otherSorted = otherTimes;
    QList<double> baseSorted = baseTimes;
    std::sort(hereSorted.begin(), hereSorted.end());
    std::sort(otherSorted.begin(), otherSorted.end());
    std::sort(baseSorted.begin(), baseSorted.end());
    QList<double> times;
    times.reserve(hereTimes.size() + otherTimes.size());
    indexByTime(records);
    for (const QList<double>* list : {&hereTimes, &otherTimes}) {
        for (const double time : *list) {
            const bool inBase = contains(baseSorted, time);
            // A side that deleted the record left its groups with it: that says nothing of
            // the groups of a record the other side's edit brings back.
            const bool inHere =
                holds(copies, MergeSide::Here, time) ? contains(hereSorted, time) : inBase;
            const bool inOther =
                holds(copies, MergeSide::Other, time) ? contains(otherSorted, time) : inBase;
            // A record the user kept in both versions: each version keeps what its own side
            // had, so that neither side's change is lost (`appendMembers` sorts them out).
            if (keptTwice(time) || (inHere != inBase ? inHere : inOther))
                times.append(time);
        }
    }
    carried.match = chosen.match;
    appendMembers(carried, times, hereSorted, otherSorted, records, MergeSide::Here);
    return carried;
}

void MergedGroups::appendMembers(CarriedGroup& carried, const QList<double>& times,
                                 const QList<double>& hereSorted, const QList<double>& otherSorted,
                                 const QList<MergedRecord>& records, MergeSide side)
{
    indexByTime(records);
    // With both sides' lists, a record kept twice (the user kept both versions) stays in the
    // group of each side that has it; with one list, the records of that side come first.
    const bool bothLists = !hereSorted.isEmpty() || !otherSorted.isEmpty();
    QSet<qsizetype> seen;
    for (const double time : times) {
        auto at = std::lower_bound(byTime_.cbegin(), byTime_.cend(), std::pair(time, qsizetype(0)));
        const auto first = at;
        qsizetype count = 0;
        for (auto it = first; it != byTime_.cend() && it->first == time; ++it)
            ++count;
        for (; at != byTime_.cend() && at->first == time; ++at) {
            const MergeSide recordSide = records.at(at->second).side;
            bool wanted = count == 1;
            if (!wanted && bothLists)
                wanted = std::binary_search(
                    recordSide == MergeSide::Here ? hereSorted.cbegin() : otherSorted.cbegin(),
                    recordSide == MergeSide::Here ? hereSorted.cend() : otherSorted.cend(), time);
            else if (!wanted)
                wanted = recordSide == side;
            if (wanted && !seen.contains(at->second)) {
                seen.insert(at->second);
                carried.members.append(at->second);
            }
        }
    }
}

void MergedGroups::indexByTime(const QList<MergedRecord>& records)
{
    if (!byTime_.isEmpty() || records.isEmpty())
        return;
    byTime_.reserve(records.size());
    for (qsizetype i = 0; i < records.size(); ++i)
        byTime_.append({RecordStore::storedTime(records.at(i).record->created), i});
    std::sort(byTime_.begin(), byTime_.end());
}

bool MergedGroups::keptTwice(double time) const
{
    const auto at =
        std::lower_bound(byTime_.cbegin(), byTime_.cend(), std::pair(time, qsizetype(0)));
    return at != byTime_.cend() && at->first == time && at + 1 != byTime_.cend() &&
           (at + 1)->first == time;
}

bool MergedGroups::holds(const MergeCopies& copies, MergeSide side, double time)
{
    QList<double>& held = side == MergeSide::Here ? hereHeld_ : otherHeld_;
    const RecordList& records = copies.copy(side).records().dbData();
    if (held.isEmpty() && !records.isEmpty()) {
        held.reserve(records.size());
        for (const RecordPtr& record : records)
            held.append(RecordStore::storedTime(record->created));
        std::sort(held.begin(), held.end());
    }
    return std::binary_search(held.cbegin(), held.cend(), time);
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
