/*
 * Checks RecordRowChanges, which compares a record list before and after a change. It reports
 * whether rows were only inserted, only removed, left the same or changed in some other way,
 * together with the runs of rows affected. Lists are written as letters, and the same letter in
 * both lists is the same shared record object. A run is an inclusive pair of row indexes: in the
 * after list for inserts, and in the before list for removals.
 */
#include "RecordRowChanges.h"

#include <gtest/gtest.h>

#include <map>
#include <string>

namespace {

// Lists written as letters: the same letter is the same record object.
struct RowCase {
    const char* name;
    std::string before;
    std::string after;
    RecordRowChanges::Kind kind;
    QList<std::pair<int, int>> runs;
};

class RecordRowChangesTest : public ::testing::TestWithParam<RowCase> {
protected:
    // records_ keeps one object per letter across calls, so before and after share objects. These
    // records leave recId as constructed, so only the objects themselves tell them apart.
    RecordList listOf(const std::string& letters)
    {
        RecordList list;
        for (char letter : letters) {
            RecordPtr& record = records_[letter];
            if (!record)
                record = std::make_shared<RecordDict>();
            list.append(record);
        }
        return list;
    }

private:
    std::map<char, RecordPtr> records_;
};

TEST_P(RecordRowChangesTest, findsTheRowsPutInOrTakenOut)
{
    const RowCase& c = GetParam();
    const RecordList before = listOf(c.before);
    const RecordRowChanges changes = RecordRowChanges::between(before, listOf(c.after));
    EXPECT_EQ(changes.kind, c.kind);
    EXPECT_EQ(changes.runs, c.runs);
}

using Kind = RecordRowChanges::Kind;

// Going from abcde to bd removes rows 0, 2 and 4 of the before list, one run each. The seventeen
// one-row runs of removedInManyPlaces are expected as Other, although each on its own is a
// removal.
INSTANTIATE_TEST_SUITE_P(
    Lists, RecordRowChangesTest,
    ::testing::Values(
        RowCase{"same", "abc", "abc", Kind::Same, {}},
        RowCase{"addedAtTheEnd", "ab", "abc", Kind::Inserted, {{2, 2}}},
        RowCase{"addedInTwoPlaces", "ace", "abcde", Kind::Inserted, {{1, 1}, {3, 3}}},
        RowCase{"addedTogether", "ad", "abcd", Kind::Inserted, {{1, 2}}},
        RowCase{"addedToAnEmptyList", "", "ab", Kind::Inserted, {{0, 1}}},
        RowCase{"removedFirst", "abc", "bc", Kind::Removed, {{0, 0}}},
        RowCase{"removedInTwoPlaces", "abcde", "bd", Kind::Removed, {{0, 0}, {2, 2}, {4, 4}}},
        RowCase{"newOrder", "abc", "cba", Kind::Other, {}},
        RowCase{"addedAndRemoved", "abc", "abdx", Kind::Other, {}},
        RowCase{"removedInManyPlaces",
                "aAbBcCdDeEfFgGhHiIjJkKlLmMnNoOpPqQ",
                "abcdefghijklmnopq",
                Kind::Other,
                {}}),
    [](const ::testing::TestParamInfo<RowCase>& info) { return std::string(info.param.name); });

// What the document names is all that may come or go: rows of other records make a new list.
TEST(RecordRowChangesOf, onlyTheNamedRecordsMayComeOrGo)
{
    // Here recId is set to the letter's character code, because of names the records that may come
    // or go by recId, so 'b' matches the record of letter b.
    std::map<char, RecordPtr> records;
    const auto listOf = [&records](const std::string& letters) {
        RecordList list;
        for (char letter : letters) {
            RecordPtr& record = records[letter];
            if (!record) {
                record = std::make_shared<RecordDict>();
                record->recId = letter;
            }
            list.append(record);
        }
        return list;
    };
    const RecordRowChanges added = RecordRowChanges::of(listOf("ac"), listOf("abc"), {'b'});
    EXPECT_EQ(added.kind, Kind::Inserted);
    EXPECT_EQ(added.runs, (QList<std::pair<int, int>>{{1, 1}}));
    const RecordRowChanges gone = RecordRowChanges::of(listOf("abcd"), listOf("ad"), {'b', 'c'});
    EXPECT_EQ(gone.kind, Kind::Removed);
    EXPECT_EQ(gone.runs, (QList<std::pair<int, int>>{{1, 2}}));
    // A row change for a record that was not named makes the kind Other, even alongside a named
    // one. Naming a record whose row does not change leaves the kind Same.
    EXPECT_EQ(RecordRowChanges::of(listOf("ac"), listOf("abc"), {'x'}).kind, Kind::Other);
    EXPECT_EQ(RecordRowChanges::of(listOf("abcd"), listOf("ad"), {'b'}).kind, Kind::Other);
    EXPECT_EQ(RecordRowChanges::of(listOf("ab"), listOf("ab"), {'a'}).kind, Kind::Same);
}

} // namespace
