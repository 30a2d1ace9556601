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

    MergeReview data;
    data.databaseName = QFileInfo(copies.here.dbPath()).completeBaseName();
    data.hereStore = &copies.here;
    data.otherStore = &copies.other;
    const Partners partners(otherRecords);
    QList<bool> partnered(otherRecords.size(), false);
    const double lastMet = std::min(hereSync, otherSync);
    Kept kept;
    for (const RecordPtr& record : hereRecords) {
        const qsizetype k = partners.find(*record);
        if (k >= 0) {
            partnered[k] = true;
            const RecordDict& partner = *otherRecords.at(k);
            kept.partners.insert(record.get(), &partner);
            if (!kept.partners.contains(&partner))
                kept.partners.insert(&partner, record.get());
            const double hereTime = DBManager::storedTime(record->modified);
            const double otherTime = DBManager::storedTime(partner.modified);
            const bool hereWins =
                hereTime > otherTime || (hereTime == otherTime && tieSide == MergeSide::Here);
            RecordPair pair{undatedPoster(*record, hereWins),
                            undatedPoster(partner, !hereWins),
                            changedOnBothSides(record->modified, partner.modified, lastMet),
                            {}};
            // The newer record of the other structure would take the kept side's value where
            // its own does not carry: the user sees the pair first.
            const bool droppedWins = keptSide == MergeSide::Here ? !hereWins : hereWins;
            if (droppedWins)
                pair.lostFields =
                    mapping.lostFields(keptSide == MergeSide::Here ? partner : *record);
            data.pairs.append(std::move(pair));
        } else {
            data.hereOnly.append(undatedPoster(
                *record, keepUnpartnered(record->created, hereSync, otherSync, cloudFolder_)));
        }
    }
    for (qsizetype k = 0; k < otherRecords.size(); ++k) {
        if (partnered.at(k))
            continue;
        const RecordPtr& record = otherRecords.at(k);
        data.otherOnly.append(undatedPoster(
            *record, keepUnpartnered(record->created, otherSync, hereSync, cloudFolder_)));
    }
    if (resolver_.cancelled())
        return std::nullopt;

    if (!data.hereOnly.isEmpty() || !data.otherOnly.isEmpty() || data.hasConflicts()) {
        // Dates are formatted only for a review that shows: formatting is slow in bulk.
        const QLocale locale;
        for (RecordPair& pair : data.pairs) {
            pair.here.dateText = dateText(locale, pair.here.time);
            pair.other.dateText = dateText(locale, pair.other.time);
        }
        for (QList<RecordPoster>* rows : {&data.hereOnly, &data.otherOnly})
            for (RecordPoster& row : *rows)
                row.dateText = dateText(locale, row.time);
        if (!resolver_.reviewRecords(data))
            return std::nullopt;
    }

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
    return lastMet > 0 &&
           DBManager::storedTime(hereModified) != DBManager::storedTime(otherModified) &&
           hereModified > lastMet && otherModified > lastMet;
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
    for (qsizetype i = 0; i < records.size(); ++i) {
        // The first record of an ID or a creation time is the one found. Times compare as
        // stored: a merge writes a copy's times with fewer digits than its partner may hold.
        if (!byId_.contains(records.at(i)->recId))
            byId_.insert(records.at(i)->recId, i);
        const double created = DBManager::storedTime(records.at(i)->created);
        if (!byCreation_.contains(created))
            byCreation_.insert(created, i);
    }
}

qsizetype RecordReview::Partners::find(const RecordDict& record) const
{
    const double created = DBManager::storedTime(record.created);
    const qsizetype sameId = byId_.value(record.recId, -1);
    if (sameId >= 0 && DBManager::storedTime(records_.at(sameId)->created) == created)
        return sameId;
    return byCreation_.value(created, -1);
}
