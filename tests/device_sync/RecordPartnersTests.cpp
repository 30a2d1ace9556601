#include "MergeCopies.h"
#include "RecordReview.h"

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <utility>
#include <vector>

namespace {

// Pairs as the review makes them: (index of a record here, index of one of the other copy).
using Pairs = std::vector<std::pair<int, int>>;

struct PartnersCase {
    const char* name;
    Pairs pairs;
    qsizetype reserved; // -1: no room asked for first
};

// Pairs in rising, falling and mixed order of the records' places in memory, with a record of
// the other copy that more than one record here found: each record's partner is the first it
// was paired with, as a small map of the pairs in order says.
TEST(RecordPartners, EachRecordFindsItsFirstPartner)
{
    constexpr int kRecords = 600;
    Pairs rising;
    Pairs falling;
    Pairs blocks; // runs of 7 rising records, the runs out of order, as blocks read by threads
    Pairs shared; // several records here share a partner
    for (int i = 0; i < kRecords; ++i) {
        rising.emplace_back(i, i);
        falling.emplace_back(kRecords - 1 - i, kRecords - 1 - i);
        const int block = (i / 7 * 37) % (kRecords / 7 + 1);
        blocks.emplace_back(block * 7 + i % 7, (block * 7 + i % 7 + 5) % kRecords);
        shared.emplace_back(i, (i * 3) % 50);
    }
    Pairs blocksTrimmed;
    for (const auto& pair : blocks)
        if (pair.first < kRecords)
            blocksTrimmed.push_back(pair);
    const std::vector<PartnersCase> cases = {
        {"none", {}, -1},
        {"one", {{3, 4}}, 1},
        {"rising", rising, kRecords},
        {"falling", falling, kRecords},
        {"blocks out of order", blocksTrimmed, kRecords},
        {"shared partners, no room asked for", shared, -1},
        {"shared partners, too little room asked for", shared, 10},
    };
    std::vector<RecordDict> here(kRecords);
    std::vector<RecordDict> other(kRecords);
    for (const PartnersCase& c : cases) {
        SCOPED_TRACE(c.name);
        RecordPartners partners;
        if (c.reserved >= 0)
            partners.reserve(c.reserved);
        std::map<const RecordDict*, const RecordDict*> first;
        for (const auto& [h, o] : c.pairs) {
            partners.pair(&here[size_t(h)], &other[size_t(o)]);
            first.emplace(&here[size_t(h)], &other[size_t(o)]);
            first.emplace(&other[size_t(o)], &here[size_t(h)]);
        }
        for (int i = 0; i < kRecords; ++i) {
            for (const RecordDict* record : {&here[size_t(i)], &other[size_t(i)]}) {
                const auto found = first.find(record);
                EXPECT_EQ(partners.value(record), found == first.end() ? nullptr : found->second)
                    << (record == &here[size_t(i)] ? "here " : "other ") << i;
            }
        }
    }
}

// A record's partner in the other copy: the first record of its ID when that one was created at
// the same time, else the first created at that time; as a walk over the copy finds them,
// whether the IDs rise or not and wherever the partner is first looked for.
TEST(RecordReviewPartners, TheSameIdAndTimeElseTheFirstOfTheTime)
{
    struct Copy {
        const char* name;
        std::vector<std::pair<qint64, double>> records; // ID, creation time
    };
    const std::vector<Copy> copies = {
        {"empty", {}},
        {"rising", {{1, 10}, {2, 20}, {3, 30}, {5, 50}, {8, 80}}},
        {"rising, a time twice", {{1, 10}, {2, 20}, {4, 20}, {6, 60}}},
        {"not rising", {{5, 50}, {2, 20}, {9, 90}, {1, 10}}},
        {"an ID twice", {{3, 30}, {3, 31}, {1, 10}, {7, 31}}},
    };
    std::vector<std::pair<qint64, double>> asked;
    for (const qint64 id : {0, 1, 2, 3, 4, 5, 6, 7, 8, 9})
        for (const double time : {10.0, 20.0, 30.0, 31.0, 50.0, 60.0, 99.0})
            asked.emplace_back(id, time);
    for (const Copy& copy : copies) {
        SCOPED_TRACE(copy.name);
        RecordList records;
        for (const auto& [id, time] : copy.records) {
            auto record = std::make_shared<RecordDict>();
            record->recId = id;
            record->created = time;
            records.append(record);
        }
        const RecordReview::Partners partners(records);
        const auto n = qsizetype(copy.records.size());
        for (const auto& [id, time] : asked) {
            qsizetype expected = -1;
            for (qsizetype j = 0; j < n && expected < 0; ++j)
                if (copy.records[size_t(j)].first == id)
                    expected = copy.records[size_t(j)].second == time ? j : -2;
            if (expected < 0) {
                expected = -1;
                for (qsizetype j = 0; j < n && expected < 0; ++j)
                    if (copy.records[size_t(j)].second == time)
                        expected = j;
            }
            RecordDict record;
            record.recId = id;
            record.created = time;
            for (const qsizetype likely : {qsizetype(-1), qsizetype(0), qsizetype(2), n, 2 * n})
                EXPECT_EQ(partners.find(record, likely), expected)
                    << "ID " << id << " time " << time << " looked for first at " << likely;
        }
    }
}

} // namespace
