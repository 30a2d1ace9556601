#pragma once

#include "ClosedBundle.h"
#include "DBManager.h"
#include "LargePages.h"
#include "SyncBase.h"

#include <QHash>
#include <QSet>
#include <QString>

#include <algorithm>
#include <optional>
#include <vector>

// The two copies a merge reads: this computer's and the other side's.
enum class MergeSide { Here, Other };

// Both copies, read, with their sync dates (seconds, -1 when never synced).
struct MergeCopies {
    const DBManager& here;
    const DBManager& other;
    double hereSync = -1;
    double otherSync = -1;
    // The other copy is the cloud folder's, which other computers sync too.
    bool cloudFolder = false;
    // What both copies held when they last met; null when that is not known.
    const SyncBase* base = nullptr;
    // Each copy's fields by ID: their position in the base's fields (absent when new since).
    QHash<qint64, qsizetype> hereBaseFields;
    QHash<qint64, qsizetype> otherBaseFields;
    // Smart groups changed on both sides in ways that contradict, whose other side's version
    // the user kept.
    QSet<QString> smartGroupsOfOther;
    // The bundles of the copies, whose records' values the merged copy reads as it needs them
    // (null: the records carry their values).
    ClosedBundle* hereBundle = nullptr;
    ClosedBundle* otherBundle = nullptr;

    const QHash<qint64, qsizetype>& baseFields(MergeSide side) const
    {
        return side == MergeSide::Here ? hereBaseFields : otherBaseFields;
    }

    const DBManager& copy(MergeSide side) const { return side == MergeSide::Here ? here : other; }
    ClosedBundle* bundle(MergeSide side) const
    {
        return side == MergeSide::Here ? hereBundle : otherBundle;
    }

    // Whether the base knows the field IDs of `side` (this computer's as later merges with
    // other sides renumbered them): only a merge numbers them anew, and it gives the copy a new
    // sync date.
    bool fieldIdsOfBase(MergeSide side) const
    {
        return base &&
               (side == MergeSide::Here ? SyncBase::sameTime(hereSync, base->syncDateHere())
                                        : SyncBase::sameTime(otherSync, base->syncDate));
    }

    // The sync both copies came out of, -1 when that cannot be told: with the device, only when
    // both carry the same date; the cloud folder's copy meets other computers in between, so
    // there the older of the two dates is the last time both held the same.
    double lastMet() const
    {
        if (hereSync < 0 || otherSync < 0)
            return -1;
        if (cloudFolder)
            return std::min(hereSync, otherSync);
        return hereSync == otherSync ? hereSync : -1;
    }
};

// A record going into the merged copy, as the copy of its side holds it.
struct MergedRecord {
    const RecordDict* record = nullptr;
    MergeSide side = MergeSide::Here;
};

// Each record's partner in the other copy, both ways, as the review paired them. Kept as one
// sorted list: a hash of every record costs more to fill than the few look-ups save. Most merges
// look no partner up (no groups, one side's records only): the list is sorted on the first
// look-up, from one thread.
class RecordPartners {
public:
    struct Entry {
        const RecordDict* record;
        const RecordDict* partner;
    };

    void reserve(qsizetype pairs)
    {
        pairs_.reserve(size_t(pairs));
        LargePages::populate(pairs_.data(), size_t(pairs) * sizeof(Entry));
    }
    // A record already paired keeps its first partner. The records of one side are paired with
    // those of the other: a record is never both.
    void pair(const RecordDict* here, const RecordDict* other)
    {
        pairs_.push_back({here, other});
        index_.reset();
    }
    // The pairs in the order they were made: a record here, then its partner.
    const std::vector<Entry>& pairs() const { return pairs_; }
    // Null when `record` has no partner.
    const RecordDict* value(const RecordDict* record) const
    {
        const std::vector<Entry>& entries = index();
        const auto at = std::lower_bound(
            entries.cbegin(), entries.cend(), record,
            [](const Entry& entry, const RecordDict* key) { return entry.record < key; });
        return at != entries.cend() && at->record == record ? at->partner : nullptr;
    }

private:
    const std::vector<Entry>& index() const
    {
        if (index_)
            return *index_;
        // Each way lies mostly in the order the records were made in, which is mostly their
        // order in memory: each is sorted by merging its rising runs, then both are merged from
        // the end, all within the room already there.
        const size_t paired = pairs_.size();
        std::vector<Entry>& entries = index_.emplace(LargePages::vector<Entry>(2 * paired));
        std::vector<Entry> back;
        back.reserve(paired);
        for (const Entry& entry : pairs_)
            back.push_back({entry.partner, entry.record});
        Entry* forth = entries.data();
        Entry* spare = forth + paired;
        std::copy(pairs_.cbegin(), pairs_.cend(), forth);
        sortByRecord(forth, paired, spare);
        sortByRecord(back.data(), back.size(), spare);
        size_t i = paired;
        size_t j = back.size();
        for (size_t to = i + j; j > 0;) {
            if (i > 0 && earlier(back[j - 1], forth[i - 1]))
                forth[--to] = forth[--i];
            else
                forth[--to] = back[--j];
        }
        entries.erase(
            std::unique(entries.begin(), entries.end(),
                        [](const Entry& a, const Entry& b) { return a.record == b.record; }),
            entries.end());
        return entries;
    }

    static bool earlier(const Entry& a, const Entry& b) { return a.record < b.record; }
    // Stable: of entries of one record, the first added stays first. `spare`: room for `count`.
    static void sortByRecord(Entry* entries, size_t count, Entry* spare)
    {
        std::vector<size_t> runs{0}; // where each rising run begins
        for (size_t i = 1; i < count; ++i)
            if (earlier(entries[i], entries[i - 1]))
                runs.push_back(i);
        if (runs.size() == 1)
            return;
        runs.push_back(count);
        // Neighbouring runs merged pairwise, back and forth, until one is left.
        Entry* from = entries;
        Entry* to = spare;
        while (runs.size() > 2) {
            std::vector<size_t> merged;
            merged.reserve(runs.size() / 2 + 2);
            size_t r = 0;
            for (; r + 2 < runs.size(); r += 2) {
                std::merge(from + runs[r], from + runs[r + 1], from + runs[r + 1],
                           from + runs[r + 2], to + runs[r], earlier);
                merged.push_back(runs[r]);
            }
            if (r + 1 < runs.size()) { // a run left over, carried as it is
                std::copy(from + runs[r], from + runs[r + 1], to + runs[r]);
                merged.push_back(runs[r]);
            }
            merged.push_back(count);
            runs = std::move(merged);
            std::swap(from, to);
        }
        if (from != entries)
            std::copy(from, from + count, entries);
    }

    std::vector<Entry> pairs_;                        // here to other, as paired
    mutable std::optional<std::vector<Entry>> index_; // both ways, sorted by record
};
