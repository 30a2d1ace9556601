/*
 * Checks RecordDict, which holds a record's values keyed by field ID. Some kinds of value are
 * packed and found by byte offset, while other kinds and keys that are not field IDs are kept
 * beside them. The tests cover values and their Qt types coming back unchanged, the
 * appendInteger/appendText load path, walking packed values by offset, IDs of every size, copies,
 * moves and borrowing staying apart, replacement keeping order, and the text keys RECID, -1 and -2
 * with the map form. One test checks the short-key map forms of FieldDefinition, FieldValue and
 * FieldOrderEntry.
 */
#include "RecordDict.h"
#include "FieldDefinition.h"
#include "FieldOrderEntry.h"
#include "FieldValue.h"

#include <gtest/gtest.h>

#include <limits>
#include <utility>

TEST(RecordDict, valuesComeBackAsTheyWereGiven)
{
    // Eighteen values, set under IDs 1 to 18: packed kinds first, then kinds kept beside them,
    // then integers at zero, minus one and both qint64 limits.
    const QList<QVariant> values{QString("text"), QString(), QString::fromUtf8("Zürich ✓"), 42,
                                 qint64(1) << 40, 2.5, true, QVariantList{"1700000000", "60"},
                                 QVariantList{1.5, -2.0}, QVariantMap{{"t", "pw"}, {"s", true}},
                                 // kinds kept beside the packed ones
                                 QVariantList{1, "a", 3}, QVariantMap{{"x", 1}},
                                 QVariant(quint64(7)), QVariant(),
                                 // integers of every size, short and long
                                 qint64(0), qint64(-1), std::numeric_limits<qint64>::min(),
                                 std::numeric_limits<qint64>::max()};
    RecordDict record;
    for (int i = 0; i < values.size(); ++i)
        record.setValue(i + 1, values.at(i));
    for (int i = 0; i < values.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(record.value(i + 1), values.at(i));
        // Equality alone is not enough, since QVariant compares numbers across types. The type
        // check catches 42 coming back as qint64, or quint64 7 coming back as a signed value.
        EXPECT_EQ(record.value(i + 1).typeId(), values.at(i).typeId());
        EXPECT_TRUE(record.contains(i + 1));
    }
    EXPECT_FALSE(record.contains(99));
    // An absent ID gives an invalid QVariant, not a null value of some type.
    EXPECT_FALSE(record.value(99).isValid());
    EXPECT_EQ(record.fieldIds().size(), values.size());
}

TEST(RecordDict, integersOfTheLoadComeBackWhole)
{
    // Integers on both sides of 127/128 and at both limits, added through appendInteger as a load
    // adds them.
    const QList<qint64> integers{0,
                                 1,
                                 -1,
                                 127,
                                 128,
                                 qint64(1) << 40,
                                 std::numeric_limits<qint64>::min(),
                                 std::numeric_limits<qint64>::max()};
    RecordDict record;
    QList<qint64> ids;
    for (qsizetype i = 0; i < integers.size(); ++i) {
        record.appendInteger(i + 1, integers.at(i));
        ids.append(i + 1);
    }
    // A text placed after the integers, with its byte length 5, shows that the end of the last
    // integer is found correctly.
    record.appendText(100, "after", 5);
    ids.append(100);
    QList<qsizetype> offsets;
    // locateValues fills offsets in the order of ids; integerAt reads the integer stored at such
    // an offset.
    record.locateValues(ids, offsets);
    for (qsizetype i = 0; i < integers.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(record.integerAt(offsets.at(i)), integers.at(i));
        EXPECT_EQ(record.value(i + 1), QVariant(integers.at(i)));
    }
    EXPECT_EQ(record.value(100), QVariant("after"));
}

TEST(RecordDict, aWalkOverTheValuesFindsEachPackedValueWhereALookUpDoes)
{
    RecordDict record;
    record.setValue(7, QString::fromUtf8("Zürich"));
    record.setValue(-3, qint64(1) << 40);
    record.setValue(5000, QVariantMap{{"t", "pw"}, {"s", true}});
    record.setValue(2, QVariantList{1, "a", 3}); // kept beside the packed ones: not walked
    record.setValue(4, QVariantList{1.5, -2.0});
    record.setValue(7, "replaced");
    // The walk should give the packed IDs in insertion order, with 7 still first after its value
    // was replaced and 2 left out.
    const QList<qint64> packed{7, -3, 5000, 4};
    QList<qsizetype> offsets;
    record.locateValues(packed, offsets);
    QList<qint64> walked;
    qsizetype pos = 0;
    qint64 id = 0;
    // nextValueAt returns the next packed value's offset, advancing pos and setting id, and -1
    // after the last. Each step must match the offset from locateValues and the value from
    // value().
    for (qsizetype offset; (offset = record.nextValueAt(pos, id)) >= 0;) {
        SCOPED_TRACE(id);
        ASSERT_LT(walked.size(), packed.size());
        EXPECT_EQ(offset, offsets.at(walked.size()));
        EXPECT_EQ(record.valueAt(offset, id), record.value(id));
        walked.append(id);
    }
    EXPECT_EQ(walked, packed);
    // Past the end it keeps returning -1. An empty record returns -1 at once, with pos reset to 0
    // inside the call.
    EXPECT_EQ(record.nextValueAt(pos, id), -1);
    EXPECT_EQ(RecordDict().nextValueAt(pos = 0, id), -1);
}

// IDs around the sizes of the packed keys: one byte, two bytes, written after a key of 0.
TEST(RecordDict, fieldsOfAnyIdKeepTheirValuesApart)
{
    // Even indexes are added with appendInteger as -i and odd ones are set as texts, so both kinds
    // of entry meet every key size, including 0, negatives and both limits.
    const QList<qint64> ids{1,
                            15,
                            16,
                            2047,
                            2048,
                            0,
                            -1,
                            -3,
                            (qint64(1) << 60) - 1,
                            qint64(1) << 60,
                            std::numeric_limits<qint64>::max(),
                            std::numeric_limits<qint64>::min()};
    RecordDict record;
    for (qsizetype i = 0; i < ids.size(); ++i) {
        if (i % 2)
            record.setValue(ids.at(i), QStringLiteral("value %1").arg(i));
        else
            record.appendInteger(ids.at(i), -qint64(i));
    }
    EXPECT_EQ(record.fieldIds(), ids);
    QList<qsizetype> offsets;
    record.locateValues(ids, offsets);
    qsizetype pos = 0;
    qint64 walked = 0;
    for (qsizetype i = 0; i < ids.size(); ++i) {
        SCOPED_TRACE(ids.at(i));
        const QVariant expected =
            i % 2 ? QVariant(QStringLiteral("value %1").arg(i)) : QVariant(-qint64(i));
        EXPECT_EQ(record.value(ids.at(i)), expected);
        EXPECT_EQ(record.valueAt(offsets.at(i), ids.at(i)), expected);
        EXPECT_EQ(record.nextValueAt(pos, walked), offsets.at(i));
        EXPECT_EQ(walked, ids.at(i));
        // The typed readers answer only for their own kind: integerAt for the appended integers,
        // utf8TextAt for the texts.
        EXPECT_EQ(record.integerAt(offsets.at(i)).has_value(), i % 2 == 0);
        EXPECT_EQ(record.utf8TextAt(offsets.at(i), false).has_value(), i % 2 == 1);
    }
    // Trace for i = 0, 3, 6, 9: IDs 1, 2047, -1 and 2^60 become 2.5; 15, 2048, -3 and the maximum
    // are removed; 16, 0, 2^60-1 and the minimum stay.
    for (qsizetype i = 0; i < ids.size(); i += 3) {
        SCOPED_TRACE(ids.at(i));
        record.setValue(ids.at(i), 2.5);
        EXPECT_EQ(record.value(ids.at(i)), QVariant(2.5));
        EXPECT_TRUE(record.remove(ids.at(i + 1)));
        EXPECT_FALSE(record.contains(ids.at(i + 1)));
        EXPECT_TRUE(record.contains(ids.at(i + 2)));
    }
    // Neither 2 nor -2 was ever set; keys next to set ones must not answer for them.
    EXPECT_FALSE(record.contains(2));
    EXPECT_FALSE(record.contains(-2));
}

TEST(RecordDict, aCopyAndItsOriginalChangeApart)
{
    RecordDict original;
    original.setValue(1, "one");
    original.setValue(2, 2.5);
    // The copy and the assigned record each hold their own values, so changes to original, copy or
    // assigned never cross. Assigning also drops assigned's own ID 3.
    RecordDict copy = original;
    copy.setValue(1, "changed");
    copy.remove(2);
    RecordDict assigned;
    assigned.setValue(3, "gone");
    assigned = original;
    original.setValue(2, "two");
    EXPECT_EQ(original.value(1), QVariant("one"));
    EXPECT_EQ(original.value(2), QVariant("two"));
    EXPECT_EQ(copy.value(1), QVariant("changed"));
    EXPECT_FALSE(copy.contains(2));
    EXPECT_EQ(assigned.fieldIds(), QList<qint64>({1, 2}));
    EXPECT_EQ(assigned.value(2), QVariant(2.5));
    RecordDict moved = std::move(assigned);
    EXPECT_EQ(moved.value(1), QVariant("one"));
    // Assigning a default record empties it, and it takes new values after that.
    moved = RecordDict();
    EXPECT_TRUE(moved.fieldIds().isEmpty());
    moved.setValue(4, "again");
    EXPECT_EQ(moved.value(4), QVariant("again"));
}

TEST(RecordDict, replacingKeepsOrderAndOtherValues)
{
    RecordDict record;
    record.setValue(3, "c");
    record.setValue(1, "a");
    record.setValue(2, 2);
    // A longer text, a switch to a kind kept beside, and a switch back to an integer all keep IDs
    // 1 and 2 in their places in the order 3, 1, 2.
    record.setValue(1, "a much longer text than before");
    record.setValue(2, QVariantList{1, 2, 3}); // moves beside the packed ones
    record.setValue(2, 5);
    EXPECT_EQ(record.fieldIds(), QList<qint64>({3, 1, 2}));
    EXPECT_EQ(record.value(1), QVariant("a much longer text than before"));
    EXPECT_EQ(record.value(2), QVariant(5));
    EXPECT_EQ(record.value(3), QVariant("c"));
    // remove reports true only when the ID was present.
    EXPECT_TRUE(record.remove(1));
    EXPECT_FALSE(record.remove(1));
    EXPECT_EQ(record.fieldIds(), QList<qint64>({3, 2}));
}

TEST(RecordDict, keyTextsAndTheMapForm)
{
    RecordDict record;
    // RECID and the texts -1 and -2 set the record's own members rather than field values. "7"
    // becomes field 7, while "merge" and "007" (not an ID in plain form) stay as text keys outside
    // fieldIds.
    record.setValue("RECID", 12);
    record.setValue("-1", "1000.5"); // the record table writes times as texts
    record.setValue("-2", 0);
    record.setValue("7", "seven");
    record.setValue("merge", "kept");
    record.setValue("007", "not a field");
    EXPECT_EQ(record.recId, 12);
    EXPECT_EQ(record.created, 1000.5);
    EXPECT_EQ(record.value(7), QVariant("seven"));
    EXPECT_EQ(record.value("7"), QVariant("seven"));
    EXPECT_EQ(record.value("merge"), QVariant("kept"));
    EXPECT_EQ(record.value("007"), QVariant("not a field"));
    EXPECT_EQ(record.fieldIds(), QList<qint64>({7}));

    const QVariantMap map = record.toMap();
    EXPECT_EQ(map.value("RECID"), QVariant(qint64(12)));
    EXPECT_EQ(map.value("-1"), QVariant(1000.5));
    EXPECT_EQ(map.value("7"), QVariant("seven"));
    // Six entries: RECID, -1, -2, 7, merge and 007. fromMap of this map compares equal to the
    // record, and a change to one field makes it unequal.
    EXPECT_EQ(map.size(), 6);
    EXPECT_EQ(RecordDict::fromMap(map), record);
    RecordDict other = RecordDict::fromMap(map);
    other.setValue(7, "eight");
    EXPECT_FALSE(other == record);
}

TEST(FixedShapes, mapFormsUseTheShortKeys)
{
    // The map form uses short keys with integers written as qint64. SmallText has type code 1, and
    // the column name is the ID in backquotes.
    FieldDefinition d{5, "Name", FieldType::SmallText, QVariantList{}, 2, -120, 0};
    EXPECT_EQ(d.toMap(), (QVariantMap{{"ID", qint64(5)},
                                      {"NM", "Name"},
                                      {"FT", 1},
                                      {"FS", QVariantList{}},
                                      {"INDX", qint64(2)},
                                      {"LVCOL", qint64(-120)},
                                      {"ADJ", qint64(0)}}));
    EXPECT_EQ(FieldDefinition::fromMap(d.toMap()), d);
    EXPECT_EQ(d.columnName(), "`5`");

    // A creation-time value carries only its type code, 12, in its definition map, and the time as
    // its value.
    const FieldValue created = FieldValue::creationTime(12.5);
    EXPECT_EQ(created.toMap(), (QVariantMap{{"RS", QVariantMap{{"FT", 12}}}, {"RV", 12.5}}));
    EXPECT_EQ(fieldTypeCode(FieldValue::fromMap(created.toMap()).definition.type), 12);

    // fromMap accepts IDs given as texts; toMap writes them back as qint64.
    EXPECT_EQ(FieldOrderEntry::fromMap({{"ID", "-1"}, {"INDX", 3}, {"ADJ", "7"}}),
              (FieldOrderEntry{-1, 3, 7}));
    EXPECT_EQ((FieldOrderEntry{4, 1, 0}).toMap(),
              (QVariantMap{{"ID", qint64(4)}, {"INDX", qint64(1)}, {"ADJ", qint64(0)}}));
}

// Values of other kinds and keys that are no field IDs go with copies and moves, and a copy
// assigned over a record takes the place of all of its values.
TEST(RecordDict, aRecordThatBorrowsValuesChangesApartFromItsLender)
{
    RecordDict plain;
    plain.setValue(1, "one");
    plain.setValue(2, 2.5);
    RecordDict withOthers = plain;
    withOthers.setValue(3, QVariantList{1, "a", 3}); // a kind kept beside the packed ones
    for (RecordDict* lender : {&plain, &withOthers}) {
        const RecordDict before = *lender;
        RecordDict borrower;
        borrower.setValue(9, "gone");
        // borrowValuesOf drops the borrower's own values, so 9 is gone, and makes it equal to the
        // lender. Later changes to the borrower reach neither the lender nor a copy taken before
        // them.
        borrower.borrowValuesOf(*lender);
        EXPECT_EQ(borrower, *lender);
        EXPECT_FALSE(borrower.contains(9));
        RecordDict copy = borrower;
        borrower.setValue(1, "changed");
        borrower.remove(2);
        EXPECT_EQ(*lender, before);
        EXPECT_EQ(copy, before);
        EXPECT_EQ(borrower.value(1), QVariant("changed"));
        // For the lender with a list, the list kept beside the packed values comes through the
        // borrow and survives the borrower's changes.
        EXPECT_EQ(borrower.value(3), before.value(3));
    }
}

TEST(RecordDict, valuesOfOtherKindsGoWithCopiesAndMovesOnly)
{
    RecordDict record;
    record.setValue("merge", "kept");
    // A list of mixed kinds under ID 5 still counts among the fieldIds; the text key merge does
    // not.
    record.setValue(5, QVariantList{1, "a", 3});
    EXPECT_EQ(record.fieldIds(), QList<qint64>({5}));
    RecordDict copy = record;
    RecordDict assigned;
    assigned.setValue("other", 1);
    assigned.setValue(6, "six");
    // Assignment replaces the text key other and ID 6 along with everything else.
    assigned = record;
    copy.setValue("merge", "changed");
    copy.setValue(1, "one");
    EXPECT_EQ(record.value("merge"), QVariant("kept"));
    EXPECT_FALSE(record.contains(1));
    EXPECT_EQ(copy.value("merge"), QVariant("changed"));
    EXPECT_EQ(copy.value(5), QVariant(QVariantList{1, "a", 3}));
    EXPECT_EQ(assigned.toMap(), record.toMap());
    EXPECT_FALSE(assigned.contains("other"));
    EXPECT_FALSE(assigned.contains(6));

    RecordDict moved = std::move(copy);
    EXPECT_EQ(moved.value("merge"), QVariant("changed"));
    EXPECT_EQ(moved.value(1), QVariant("one"));
    RecordDict moveAssigned;
    moveAssigned.setValue("gone", 2);
    moveAssigned = std::move(moved);
    EXPECT_EQ(moveAssigned.value("merge"), QVariant("changed"));
    EXPECT_FALSE(moveAssigned.contains("gone"));
    // remove works on text keys and IDs alike.
    EXPECT_TRUE(moveAssigned.remove("merge"));
    EXPECT_TRUE(moveAssigned.remove(5));
    EXPECT_FALSE(moveAssigned.remove(5));
    EXPECT_EQ(moveAssigned.fieldIds(), QList<qint64>({1}));
    EXPECT_EQ(moveAssigned.toMap().size(), 4); // with the ID and the two times
}
