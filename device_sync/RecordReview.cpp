#include "RecordReview.h"

#include <QFileInfo>

#include <algorithm>

RecordReview::RecordReview(MergeResolver& resolver, bool cloudFolder)
    : resolver_(resolver), cloudFolder_(cloudFolder)
{
}

std::optional<RecordReview::Kept> RecordReview::run(const MergeCopies& copies,
                                                    const StructureMapping& mapping,
                                                    MergeSide keptSide, MergeSide tieSide)
{
    const RecordList& hereRecords = copies.here.dbData();
    const RecordList& otherRecords = copies.other.dbData();
    const double hereSync = copies.hereSync;
    const double otherSync = copies.otherSync;

    // The decisions first, in small rows: the review's rows are made only when it shows.
    struct Paired {
        const RecordDict* here;
        const RecordDict* other;
        bool hereWins;
        bool conflict;
    };
    struct Single {
        const RecordDict* record;
        bool kept;
    };
    const Partners partners(otherRecords);
    QList<bool> partnered(otherRecords.size(), false);
    const double lastMet = std::min(hereSync, otherSync);
    Kept kept;
    const qsizetype mostPairs = std::min(hereRecords.size(), otherRecords.size());
    QList<Paired> pairs;
    pairs.reserve(mostPairs);
    kept.partners.reserve(2 * mostPairs);
    QHash<qsizetype, QStringList> lostFields; // by pair, only pairs that lose some
    bool inDoubt = false;
    QList<Single> hereOnly;
    QList<Single> otherOnly;
    for (const RecordPtr& record : hereRecords) {
        const qsizetype k = partners.find(*record);
        if (k < 0) {
            hereOnly.append({record.get(),
                             keepUnpartnered(record->created, hereSync, otherSync, cloudFolder_)});
            continue;
        }
        partnered[k] = true;
        const RecordDict& partner = *otherRecords.at(k);
        kept.partners.insert(record.get(), &partner);
        if (!kept.partners.contains(&partner))
            kept.partners.insert(&partner, record.get());
        const double hereTime = DBManager::storedTime(record->modified);
        const double otherTime = DBManager::storedTime(partner.modified);
        const bool hereWins =
            hereTime > otherTime || (hereTime == otherTime && tieSide == MergeSide::Here);
        const bool conflict =
            hereTime != otherTime && changedSince(record->modified, partner.modified, lastMet);
        // The newer record of the other structure would take the kept side's value where its
        // own does not carry: the user sees the pair first.
        const bool droppedWins = keptSide == MergeSide::Here ? !hereWins : hereWins;
        if (droppedWins) {
            QStringList lost = mapping.lostFields(keptSide == MergeSide::Here ? partner : *record);
            if (!lost.isEmpty())
                lostFields.insert(pairs.size(), std::move(lost));
        }
        inDoubt = inDoubt || conflict;
        pairs.append({record.get(), &partner, hereWins, conflict});
    }
    for (qsizetype k = 0; k < otherRecords.size(); ++k) {
        if (partnered.at(k))
            continue;
        const RecordDict* record = otherRecords.at(k).get();
        otherOnly.append(
            {record, keepUnpartnered(record->created, otherSync, hereSync, cloudFolder_)});
    }
    if (resolver_.cancelled())
        return std::nullopt;

    if (!inDoubt && lostFields.isEmpty() && hereOnly.isEmpty() && otherOnly.isEmpty()) {
        for (const Paired& pair : std::as_const(pairs))
            (pair.hereWins ? kept.here : kept.other)
                .append(pair.hereWins ? pair.here->recId : pair.other->recId);
        return kept;
    }

    MergeReview data;
    data.databaseName = QFileInfo(copies.here.dbPath()).completeBaseName();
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
        const Paired& pair = pairs.at(i);
        data.pairs.append({row(*pair.here, pair.hereWins), row(*pair.other, !pair.hereWins),
                           pair.conflict, lostFields.value(i)});
    }
    for (const Single& single : std::as_const(hereOnly))
        data.hereOnly.append(row(*single.record, single.kept));
    for (const Single& single : std::as_const(otherOnly))
        data.otherOnly.append(row(*single.record, single.kept));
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
    return kept;
}

// --- Decisions ------------------------------------------------------------------------------

bool RecordReview::keepUnpartnered(double created, double ownSync, double otherSync,
                                   bool cloudFolder)
{
    if (cloudFolder) {
        // The folder's copy also syncs with other devices, so either date may be the newer one:
        // a record created after the older of the two has not been through both copies yet.
        return created > std::min(ownSync, otherSync);
    }
    if (ownSync != otherSync)
        return true; // not synced with each other last time: nothing tells of a deletion
    return created >= ownSync;
}

bool RecordReview::changedOnBothSides(double hereModified, double otherModified, double lastMet)
{
    // The same time on both sides is the same edit; otherwise, when both came after the copies
    // last met, neither side saw the other's change and keeping only the newer would lose one.
    // Copies that never met have no such date: the newer wins.
    return DBManager::storedTime(hereModified) != DBManager::storedTime(otherModified) &&
           changedSince(hereModified, otherModified, lastMet);
}

bool RecordReview::changedSince(double hereModified, double otherModified, double lastMet)
{
    return lastMet > 0 && hereModified > lastMet && otherModified > lastMet;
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
    return locale.toString(DBManager::dateFromNumber(time).toLocalTime(),
                           QStringLiteral("d MMMM yyyy   HH:mm"));
}

RecordReview::Partners::Partners(const RecordList& records) : records_(records)
{
    byId_.reserve(records.size());
    byCreation_.reserve(records.size());
    created_.reserve(records.size());
    for (qsizetype i = 0; i < records.size(); ++i) {
        // The first record of an ID or a creation time is the one found. Times compare as
        // stored: a merge writes a copy's times with fewer digits than its partner may hold.
        if (!byId_.contains(records.at(i)->recId))
            byId_.insert(records.at(i)->recId, i);
        created_.append(DBManager::storedTime(records.at(i)->created));
        if (!byCreation_.contains(created_.last()))
            byCreation_.insert(created_.last(), i);
    }
}

qsizetype RecordReview::Partners::find(const RecordDict& record) const
{
    const double created = DBManager::storedTime(record.created);
    const qsizetype sameId = byId_.value(record.recId, -1);
    if (sameId >= 0 && created_.at(sameId) == created)
        return sameId;
    return byCreation_.value(created, -1);
}
