#pragma once

#include "MergeCopies.h"
#include "MergeResolver.h"
#include "StructureMapping.h"

#include <QHash>
#include <QList>
#include <QLocale>
#include <QSet>
#include <QString>

#include <optional>

// Which records of each side go into the merged copy: records paired by ID and creation time
// (the side that changed it since the copies last met; changed on both, or two versions without
// a base: the user decides, the newer ticked), records without a partner kept unless the base
// shows the other side deleted them, and the review dialog whenever anything is in doubt.
class RecordReview {
public:
    // The IDs of the records each side keeps.
    struct Kept {
        QList<qint64> here;
        QList<qint64> other;
        // The records kept, in the order the merged copy takes them (this computer's, then the
        // other's, each in the order of its copy), where the review already knows it: the
        // writer then looks no ID up.
        std::optional<QList<MergedRecord>> records;
        RecordPartners partners;
        // Smart groups whose other side's version the user kept over this computer's.
        QSet<QString> smartGroupsOfOther;
    };

    explicit RecordReview(MergeResolver& resolver);

    // `mapping`: the kept structure and the other; `keptSide`: whose structure is kept;
    // `tieSide`: whose record of a pair changed at the same time is kept; `smartGroups`: the
    // smart groups to be reviewed too. Nothing when the user cancelled.
    std::optional<Kept> run(const MergeCopies& copies, const StructureMapping& mapping,
                            MergeSide keptSide, MergeSide tieSide,
                            const QList<GroupPair>& smartGroups = {});

    // The default for a record without a partner, against what both copies held when they
    // last met (`base`, null when not known).
    static bool keepAlone(const RecordDict& record, const SyncBase* base);
    static RecordPoster undatedPoster(const RecordDict& record, bool selected);
    static QString dateText(const QLocale& locale, double time);

    // Partner lookup over the other copy's records, built once.
    class Partners {
    public:
        explicit Partners(const RecordList& records);
        // The index of `record`'s partner: the same ID with the same creation time, else the
        // first record with the same creation time; -1 none. Times are the same when they are
        // stored the same. `likely`: where the partner probably is (the same place in a copy
        // that holds the same records), looked at first.
        qsizetype find(const RecordDict& record, qsizetype likely = -1) const
        {
            return find(record, RecordStore::storedTime(record.created), likely);
        }
        // The same, `created` being the record's creation time as stored.
        qsizetype find(const RecordDict& record, double created, qsizetype likely) const;
        // Each ID there once, rising.
        bool ascending() const { return ascending_; }

    private:
        const QHash<double, qsizetype>& byCreation() const;
        // The creation time of the record at `index` as stored.
        double created(qsizetype index) const;

        const RecordList& records_;
        bool ascending_ = true;         // IDs rising, so each is there once and found by halving
        QHash<qint64, qsizetype> byId_; // only when the IDs do not rise
        // Only asked when a record's ID finds no partner: made on first use.
        mutable std::optional<QHash<double, qsizetype>> byCreation_;
    };

private:
    MergeResolver& resolver_;
};
