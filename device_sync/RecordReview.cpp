#include "RecordReview.h"

#include "LargePages.h"

#include <QFileInfo>

#include <algorithm>

RecordReview::RecordReview(MergeResolver& resolver) : resolver_(resolver) {}

std::optional<RecordReview::Kept> RecordReview::run(const MergeCopies& copies,
                                                    const StructureMapping& mapping,
                                                    MergeSide keptSide, MergeSide tieSide,
                                                    const QList<GroupPair>& smartGroups)
{
    const RecordList& hereRecords = copies.here.records().dbData();
    const RecordList& otherRecords = copies.other.records().dbData();

    // The decisions first, in small rows beside the pairs' records in `kept.partners`: the
    // review's rows are made only when it shows.
    struct Decision {
        bool hereWins;
        bool conflict;
    };
    struct Single {
        const RecordDict* record;
        bool kept;
    };
    const Partners partners(otherRecords);
    QList<bool> partnered(otherRecords.size(), false);
    Kept kept;
    const qsizetype mostPairs = std::min(hereRecords.size(), otherRecords.size());
    // Fresh room, mostly written whole: its pages are asked for at once.
    QList<Decision> pairs;
    pairs.reserve(mostPairs);
    LargePages::populate(pairs.constData(), size_t(mostPairs) * sizeof(Decision));
    kept.partners.reserve(mostPairs);
    qsizetype hereWon = 0;
    // The records come in rising creation times mostly, as does the base.
    qsizetype nearInBase = 0;
    QHash<qsizetype, QStringList> lostFields; // by pair, only pairs that lose some
    bool inDoubt = false;
    QList<Single> hereOnly;
    QList<Single> otherOnly;
    // Whether the kept records' order in the merged copy is their order here and in the pairs.
    bool hereRising = true;
    bool otherWinsRising = true;
    qint64 lastHereId = 0;
    qsizetype lastOtherWin = -1;
    for (qsizetype i = 0; i < hereRecords.size(); ++i) {
        const RecordPtr& record = hereRecords.at(i);
        hereRising = hereRising && (i == 0 || lastHereId < record->recId);
        lastHereId = record->recId;
        const double created = RecordStore::storedTime(record->created);
        const qsizetype k = partners.find(*record, created, i);
        if (k < 0) {
            hereOnly.append({record.get(), keepAlone(*record, copies.base)});
            continue;
        }
        partnered[k] = true;
        const RecordDict& partner = *otherRecords.at(k);
        kept.partners.pair(record.get(), &partner);
        const double hereTime = RecordStore::storedTime(record->modified);
        const double otherTime = RecordStore::storedTime(partner.modified);
        bool hereWins =
            hereTime > otherTime || (hereTime == otherTime && tieSide == MergeSide::Here);
        // Without what both held when they last met nothing tells which side changed: two
        // versions are put to the user, the newer ticked.
        bool conflict = hereTime != otherTime;
        // What both held when they last met tells which side changed, whatever the clocks say.
        const SyncBase::Record* was =
            copies.base ? copies.base->record(created, nearInBase) : nullptr;
        if (was) {
            const bool hereChanged = hereTime != was->modified;
            const bool otherChanged = otherTime != was->modified;
            if (hereChanged != otherChanged)
                hereWins = hereChanged;
            else if (!hereChanged)
                hereWins = tieSide == MergeSide::Here;
            conflict = hereChanged && otherChanged && hereTime != otherTime;
        }
        // The newer record of the other structure would take the kept side's value where its
        // own does not carry: the user sees the pair first. So does a conflict, where the user
        // may tick that record.
        const bool droppedWins = keptSide == MergeSide::Here ? !hereWins : hereWins;
        if (droppedWins || conflict) {
            QStringList lost = mapping.lostFields(keptSide == MergeSide::Here ? partner : *record);
            if (!lost.isEmpty())
                lostFields.insert(pairs.size(), std::move(lost));
        }
        inDoubt = inDoubt || conflict;
        hereWon += hereWins ? 1 : 0;
        if (!hereWins) {
            otherWinsRising = otherWinsRising && k > lastOtherWin;
            lastOtherWin = k;
        }
        pairs.append({hereWins, conflict});
    }
    for (qsizetype k = 0; k < otherRecords.size(); ++k) {
        if (partnered.at(k))
            continue;
        const RecordDict* record = otherRecords.at(k).get();
        otherOnly.append({record, keepAlone(*record, copies.base)});
    }
    if (resolver_.cancelled())
        return std::nullopt;

    if (!inDoubt && lostFields.isEmpty() && hereOnly.isEmpty() && otherOnly.isEmpty() &&
        smartGroups.isEmpty()) {
        kept.here.reserve(hereWon);
        kept.other.reserve(pairs.size() - hereWon);
        LargePages::populate(kept.here.constData(), size_t(hereWon) * sizeof(qint64));
        LargePages::populate(kept.other.constData(),
                             size_t(pairs.size() - hereWon) * sizeof(qint64));
        // With IDs once each and rising on both sides, the records with the kept IDs are
        // those of the pairs, in the pairs' order.
        const bool inOrder = hereRising && otherWinsRising && partners.ascending();
        const std::vector<RecordPartners::Entry>& records = kept.partners.pairs();
        QList<MergedRecord> inMergedOrder;
        if (inOrder) {
            inMergedOrder.reserve(pairs.size());
            LargePages::populate(inMergedOrder.constData(),
                                 size_t(pairs.size()) * sizeof(MergedRecord));
        }
        for (qsizetype i = 0; i < pairs.size(); ++i) {
            const Decision& pair = pairs.at(i);
            if (!pair.hereWins) {
                kept.other.append(records[size_t(i)].partner->recId);
                continue;
            }
            kept.here.append(records[size_t(i)].record->recId);
            if (inOrder)
                inMergedOrder.append({records[size_t(i)].record, MergeSide::Here});
        }
        if (inOrder) {
            for (qsizetype i = 0; i < pairs.size() && !kept.other.isEmpty(); ++i)
                if (!pairs.at(i).hereWins)
                    inMergedOrder.append({records[size_t(i)].partner, MergeSide::Other});
            kept.records = std::move(inMergedOrder);
        }
        return kept;
    }

    MergeReview data;
    data.databaseName = QFileInfo(copies.here.dbPath()).completeBaseName();
    data.smartGroups = smartGroups;
    data.hereStore = &copies.here;
    data.otherStore = &copies.other;
    // Dates are formatted only for a review that shows: formatting is slow in bulk.
    const QLocale locale;
    const auto row = [&locale](const RecordDict& record, bool selected) {
        RecordPoster poster = undatedPoster(record, selected);
        poster.dateText = dateText(locale, poster.time);
        return poster;
    };
    data.pairs.reserve(pairs.size());
    for (qsizetype i = 0; i < pairs.size(); ++i) {
        const Decision& pair = pairs.at(i);
        const RecordPartners::Entry& records = kept.partners.pairs()[size_t(i)];
        data.pairs.append({row(*records.record, pair.hereWins),
                           row(*records.partner, !pair.hereWins), pair.conflict,
                           lostFields.value(i)});
        // Shown beside the version that loses them.
        (keptSide == MergeSide::Here ? data.pairs.last().other : data.pairs.last().here)
            .lostFields = lostFields.value(i);
    }
    // A record without a partner has no other version to take a value from: every value the
    // kept structure cannot take is shown.
    for (const Single& single : std::as_const(hereOnly)) {
        data.hereOnly.append(row(*single.record, single.kept));
        if (keptSide != MergeSide::Here)
            data.hereOnly.last().lostFields = mapping.lostFields(*single.record);
    }
    for (const Single& single : std::as_const(otherOnly)) {
        data.otherOnly.append(row(*single.record, single.kept));
        if (keptSide != MergeSide::Other)
            data.otherOnly.last().lostFields = mapping.lostFields(*single.record);
    }
    if (!resolver_.reviewRecords(data))
        return std::nullopt;

    for (const RecordPair& pair : std::as_const(data.pairs)) {
        if (pair.here.selected)
            kept.here.append(pair.here.id);
        if (pair.other.selected)
            kept.other.append(pair.other.id);
    }
    const auto addSelected = [](const QList<RecordPoster>& rows, QList<qint64>& ids) {
        for (const RecordPoster& row : rows) {
            if (row.selected)
                ids.append(row.id);
        }
    };
    addSelected(data.hereOnly, kept.here);
    addSelected(data.otherOnly, kept.other);
    for (const GroupPair& group : std::as_const(data.smartGroups))
        if (group.other.selected && !group.here.selected)
            kept.smartGroupsOfOther.insert(group.name);
    return kept;
}

// --- Decisions ------------------------------------------------------------------------------

bool RecordReview::keepAlone(const RecordDict& record, const SyncBase* base)
{
    // Without a base nothing tells "new there" from "deleted here": nothing is lost by keeping.
    if (!base)
        return true;
    const SyncBase::Record* was = base->record(RecordStore::storedTime(record.created));
    // Not there when they last met: new. There and unchanged since: the other side deleted it.
    // Changed since: the change is kept until the user says otherwise.
    return !was || RecordStore::storedTime(record.modified) != was->modified;
}

RecordPoster RecordReview::undatedPoster(const RecordDict& record, bool selected)
{
    RecordPoster row;
    row.text = record.value(qint64(1)).toString();
    row.id = record.recId;
    row.time = record.modified > 0 ? record.modified : record.created;
    row.selected = selected;
    return row;
}

QString RecordReview::dateText(const QLocale& locale, double time)
{
    if (!(time > 0))
        return {};
    return locale.toString(DatesAndIconStore::dateFromNumber(time).toLocalTime(),
                           QStringLiteral("d MMMM yyyy   HH:mm"));
}

RecordReview::Partners::Partners(const RecordList& records) : records_(records)
{
    // The records' own IDs and times are looked at where they are: lists of them would be fresh
    // room to fill, for a look-up that mostly finds the partner where it is expected.
    for (qsizetype i = 1; i < records.size() && ascending_; ++i)
        ascending_ = records.at(i - 1)->recId < records.at(i)->recId;
    if (ascending_)
        return;
    // The first record of an ID is the one found.
    byId_.reserve(records.size());
    for (qsizetype i = 0; i < records.size(); ++i) {
        if (!byId_.contains(records.at(i)->recId))
            byId_.insert(records.at(i)->recId, i);
    }
}

double RecordReview::Partners::created(qsizetype index) const
{
    // Times compare as stored: a merge writes a copy's times with fewer digits than its partner
    // may hold.
    return RecordStore::storedTime(records_.at(index)->created);
}

const QHash<double, qsizetype>& RecordReview::Partners::byCreation() const
{
    if (!byCreation_) {
        // The first record of a creation time is the one found.
        byCreation_.emplace();
        byCreation_->reserve(records_.size());
        for (qsizetype i = 0; i < records_.size(); ++i) {
            const double time = created(i);
            if (!byCreation_->contains(time))
                byCreation_->insert(time, i);
        }
    }
    return *byCreation_;
}

qsizetype RecordReview::Partners::find(const RecordDict& record, double time,
                                       qsizetype likely) const
{
    qsizetype sameId = -1;
    if (!ascending_) {
        sameId = byId_.value(record.recId, -1);
    } else if (likely >= 0 && likely < records_.size() &&
               records_.at(likely)->recId == record.recId) {
        sameId = likely;
    } else {
        const auto at =
            std::lower_bound(records_.cbegin(), records_.cend(), record.recId,
                             [](const RecordPtr& other, qint64 id) { return other->recId < id; });
        if (at != records_.cend() && (*at)->recId == record.recId)
            sameId = at - records_.cbegin();
    }
    if (sameId >= 0 && created(sameId) == time)
        return sameId;
    return byCreation().value(time, -1);
}
