/*
 * Tests FieldRows, the layout rules of the structure editor. Rows hold editor keys; the first row
 * is the main field, and any other row holds one field or a pair. `withMoved` and `withAdded`
 * return the new rows, or nullopt when the place is not allowed. `normalized` repairs a wanted
 * layout against the rows actually shown. `orderFor` turns rows into the FieldOrder the store
 * takes, with IDs, positions and pairings.
 */
#include "FieldRows.h"

#include <gtest/gtest.h>

namespace {

// Main field 1, a field 2, the pair 3 + 4, a field 5.
const StructureRows kRows{{1}, {2}, {3, 4}, {5}};

struct RowsCase {
    const char* name;
    int key;
    int row;
    RowLocation location;
    std::optional<StructureRows> expected;
};

// Lets gtest print a case by its name.
void PrintTo(const RowsCase& c, std::ostream* os)
{
    *os << c.name;
}

constexpr auto kOwn = RowLocation::OwnRow;
constexpr auto kLeft = RowLocation::Left;
constexpr auto kRight = RowLocation::Right;

class RowsMoveTest : public ::testing::TestWithParam<RowsCase> {};

TEST_P(RowsMoveTest, MovesWhereARowCanTakeTheField)
{
    const RowsCase& c = GetParam();
    EXPECT_EQ(FieldRows::withMoved(kRows, c.key, c.row, c.location), c.expected);
}

// Row indexes count in the rows as they were before the move. For example, key 2 placed left of
// row 3 ({5}) becomes the pair {2,5}. Key 3 on its own row 2 splits the pair and leaves 4 in a row
// after it. Moving a field onto its own place returns the rows unchanged rather than nullopt. An
// unknown key, the main field, row 0, a pair or a field beside itself all give nullopt.
INSTANTIATE_TEST_SUITE_P(
    Moves, RowsMoveTest,
    ::testing::Values(
        RowsCase{"UpToAnOwnRow", 5, 1, kOwn, StructureRows{{1}, {5}, {2}, {3, 4}}},
        RowsCase{"OutOfAPairToTheEnd", 4, 4, kOwn, StructureRows{{1}, {2}, {3}, {5}, {4}}},
        RowsCase{"SplitsAPairInPlace", 3, 2, kOwn, StructureRows{{1}, {2}, {3}, {4}, {5}}},
        RowsCase{"BesideASingleField", 2, 3, kLeft, StructureRows{{1}, {3, 4}, {2, 5}}},
        RowsCase{"OntoItsOwnPlaceChangesNothing", 2, 2, kOwn, kRows},
        RowsCase{"NotAboveTheMainField", 2, 0, kOwn, std::nullopt},
        RowsCase{"NeverTheMainField", 1, 2, kOwn, std::nullopt},
        RowsCase{"NotBesideAPair", 5, 2, kRight, std::nullopt},
        RowsCase{"NotASingleFieldBesideItself", 2, 1, kRight, std::nullopt},
        RowsCase{"NoEditorNoMove", 9, 1, kOwn, std::nullopt}),
    [](const ::testing::TestParamInfo<RowsCase>& info) { return std::string(info.param.name); });

class RowsAddTest : public ::testing::TestWithParam<RowsCase> {};

TEST_P(RowsAddTest, AddsBelowTheMainFieldAndBesideSingleFieldsOnly)
{
    const RowsCase& c = GetParam();
    EXPECT_EQ(FieldRows::withAdded(kRows, c.key, c.row, c.location), c.expected);
}

// Row 0 would put the new key above the main field, so it goes to row 1 instead. A row past the
// end appends. Left of a single field puts the new key first in the pair. A pair, or the row just
// past the end, refuses a side place.
INSTANTIATE_TEST_SUITE_P(Adds, RowsAddTest,
                         ::testing::Values(RowsCase{"AboveTheMainFieldGoesBelowIt", 9, 0, kOwn,
                                                    StructureRows{{1}, {9}, {2}, {3, 4}, {5}}},
                                           RowsCase{"PastTheRowsAppends", 9, 99, kOwn,
                                                    StructureRows{{1}, {2}, {3, 4}, {5}, {9}}},
                                           RowsCase{"BesideASingleField", 9, 1, kLeft,
                                                    StructureRows{{1}, {9, 2}, {3, 4}, {5}}},
                                           RowsCase{"NotBesideAPair", 9, 2, kRight, std::nullopt},
                                           RowsCase{"NotBesideNothing", 9, 4, kLeft, std::nullopt}),
                         [](const ::testing::TestParamInfo<RowsCase>& info) {
                             return std::string(info.param.name);
                         });

TEST(FieldRows, NormalizingKeepsEveryShownEditorOnce)
{
    // 2 is listed twice, 7 is not shown, 5 is missing.
    const StructureRows target{{1}, {2, 3}, {2}, {7}, {4}};
    // The later repeat of 2 is dropped, and 7 is dropped unless it is passed as the extra key. 5
    // is shown but missing from the target, so it is appended.
    EXPECT_EQ(FieldRows::normalized(target, kRows, 0), (StructureRows{{1}, {2, 3}, {4}, {5}}));
    EXPECT_EQ(FieldRows::normalized(target, kRows, 7), (StructureRows{{1}, {2, 3}, {7}, {4}, {5}}));
}

// Builds a stored field with only the ID, position and pairing that the row logic reads.
FieldDefinition storedField(qint64 id, qint64 index, qint64 adjacent = 0)
{
    FieldDefinition f;
    f.id = id;
    f.index = index;
    f.adjacent = adjacent;
    return f;
}

TEST(FieldRows, FieldsWithoutAnEditorStayBehindTheFieldStoredBeforeThem)
{
    // ID 3 has no editor (a number pair, say) and follows ID 2; editor keys 1, 2, 3 show the
    // IDs 1, 2, 4. The stored list is out of order on purpose.
    const FieldStructure structure{storedField(4, 4), storedField(1, 1), storedField(3, 3, -1),
                                   storedField(2, 2)};
    const QHash<int, StructureField> fields{
        {1, StructureField{1, 1}}, {2, StructureField{2, 2}}, {3, StructureField{3, 4}}};
    // The result holds ID 1 at position 1; ID 4 paired with 2; ID 2 paired with 4; and ID 3, which
    // has no editor, at position 4 right behind ID 2, with its -1 kept.
    const FieldOrder order = FieldRows::orderFor(structure, {{1}, {3, 2}}, fields);
    EXPECT_EQ(order, (FieldOrder{{1, 1, 0}, {4, 2, 2}, {2, 3, 4}, {3, 4, -1}}));

    // A field being added goes in with ID -1, and its neighbour names it so.
    const QHash<int, StructureField> withNew{{1, StructureField{1, 1}},
                                             {2, StructureField{2, 2}},
                                             {3, StructureField{3, 4}},
                                             {9, StructureField{9}}};
    // Tracing the new layout: the new field takes position 2 beside ID 2, and ID 2 names it with
    // -1. ID 3 still follows ID 2, and ID 4, now alone, goes last with 0.
    EXPECT_EQ(FieldRows::orderFor(structure, {{1}, {9, 2}, {3}}, withNew, 9),
              (FieldOrder{{1, 1, 0}, {-1, 2, 2}, {2, 3, -1}, {3, 4, -1}, {4, 5, 0}}));
}

} // namespace
