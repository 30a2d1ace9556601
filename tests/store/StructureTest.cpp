/*
 * Tests how the store changes a bundle's field structure: adding fields one at a time or together,
 * renaming them, replacing choice lists, deleting and reordering fields, and sizing or hiding list
 * columns. Each test opens a fresh bundle through the fixture's `db` and makes its change through
 * `db.structure()`. It then checks up to three places: the in-memory structure, the rows of
 * `fields_table` and `data_table` read straight from the file, and records loaded again through
 * `db.records()`. Failures are forced by editing the file behind the store's back, with a clashing
 * column or a trigger, to show that a refused change leaves memory, file and the caller's order as
 * they were.
 */
#include "Plist.h"
#include "SQLiteHelper.h"
#include "StoreFixture.h"

#include <QFile>

using namespace storetest;

namespace {

// Order indexes in the order `dbStructure()` lists the fields, so a test can check that positions
// stay consecutive from 1 after an add, delete or reorder.
QList<qint64> positions(const DBManager& db)
{
    QList<qint64> list;
    for (const FieldDefinition& f : db.structure().dbStructure())
        list.append(f.index);
    return list;
}

// Field IDs in structure order, so a test can check which field stands where.
QList<qint64> ids(const DBManager& db)
{
    QList<qint64> list;
    for (const FieldDefinition& f : db.structure().dbStructure())
        list.append(f.id);
    return list;
}

} // namespace

// A field added after a record exists gets the next position and a new data column. The older
// record then has no value in that column.
TEST_F(StoreTest, addingFieldsGivesPositionsAndColumns)
{
    openNew();
    const qint64 name = addField("Name", FieldType::Main);
    const qint64 id = db.records().addRecordToDb(recordFor(db, {{name, "first"}}));
    const qint64 choose = addField("Kind", FieldType::Choose, QVariantList{"A", "B"});

    EXPECT_EQ(positions(db), QList<qint64>({1, 2}));
    const FieldDefinition* kind = db.structure().fieldDictionaryForID(choose);
    ASSERT_NE(kind, nullptr);
    EXPECT_EQ(kind->name, "Kind");
    EXPECT_EQ(kind->structure, QVariant(QVariantList{"A", "B"}));
    EXPECT_EQ(kind->adjacent, 0);
    EXPECT_EQ(kind->listViewColumn, 0);
    // The last index follows the highest position, 2 after two adds.
    EXPECT_EQ(db.structure().lastFieldIndex(), 2);
    // The choice items are stored in `field_structure` as a binary property list, so decoding the
    // blob must give the same list back.
    EXPECT_EQ(Plist::fromBinary(query(bundle, QStringLiteral("SELECT field_structure FROM "
                                                             "fields_table WHERE id = %1")
                                                  .arg(choose))
                                    .toByteArray()),
              QVariant(QVariantList{"A", "B"}));
    // The record that existed before reads "no choice".
    ASSERT_TRUE(db.records().loadDbData());
    // -1 is how a Choose field reads when nothing is chosen, which is the case for a row written
    // before the column existed.
    EXPECT_EQ(db.records().recordDataForID(id)->value(choose), QVariant(qint64(-1)));
}

// A batch must end the same as separate adds: positions continue 1, 2, 3, the IDs come back in the
// order given, and older records read -1 in the new Choose column.
TEST_F(StoreTest, fieldsAddedTogetherAreStoredAsFieldsAddedOneByOne)
{
    openNew();
    const qint64 name = addField("Name", FieldType::Main);
    const qint64 id = db.records().addRecordToDb(recordFor(db, {{name, "first"}}));
    const QList<qint64> added = db.structure().addDbFieldLabels(
        {{"Kind", FieldType::Choose, QVariantList{"A", "B"}}, {"Count", FieldType::Number, {}}});
    ASSERT_EQ(added.size(), 2);
    EXPECT_EQ(positions(db), QList<qint64>({1, 2, 3}));
    EXPECT_EQ(ids(db), QList<qint64>({name, added.at(0), added.at(1)}));
    EXPECT_EQ(db.structure().fieldDictionaryForID(added.at(1))->type, FieldType::Number);
    EXPECT_EQ(query(bundle, QStringLiteral("SELECT group_concat(order_index) FROM fields_table")),
              QVariant(QStringLiteral("1,2,3")));
    ASSERT_TRUE(db.records().loadDbData());
    EXPECT_EQ(db.records().recordDataForID(id)->value(added.at(0)), QVariant(qint64(-1)));
    // When the second of two cannot be added (its column is taken), neither is.
    SqlConnection sql = SQLiteHelper::openDbAtPath(bundle);
    // Creates the column that the second field of the next batch would need, two past the last ID
    // handed out, so that field's ALTER fails after the first field of the batch has been handled.
    ASSERT_TRUE(SQLiteHelper::executeSql(
        QStringLiteral("ALTER TABLE data_table ADD COLUMN `%1`").arg(added.at(1) + 2), sql));
    sql.close();
    // An empty result means the batch was refused. The counts that follow show the first field of
    // the pair was not kept either.
    EXPECT_TRUE(db.structure()
                    .addDbFieldLabels(
                        {{"More", FieldType::SmallText, {}}, {"Most", FieldType::SmallText, {}}})
                    .isEmpty());
    EXPECT_EQ(db.structure().dbStructure().size(), 3);
    EXPECT_EQ(query(bundle, QStringLiteral("SELECT count(*) FROM fields_table")), QVariant(3));
}

// Passes a wanted order in which the new field stands between A and B and is paired with A. The ID
// -1 marks the new field, and A's ADJ of -1 names it as A's partner.
TEST_F(StoreTest, anAddedFieldPairsWithTheEntryThatNamesIt)
{
    openNew();
    const qint64 a = addField("A", FieldType::SmallText);
    const qint64 b = addField("B", FieldType::SmallText);
    // The new field between A and B, beside A; maps may carry "-1" as text.
    FieldOrder order{FieldOrderEntry::fromMap({{"ID", a}, {"INDX", 1}, {"ADJ", "-1"}}),
                     FieldOrderEntry::fromMap({{"ID", "-1"}, {"INDX", "2"}, {"ADJ", a}}),
                     FieldOrderEntry{b, 3, 0}};
    // The order is taken by reference and rewritten: each -1 that stood for the new field now
    // holds its real ID.
    const qint64 added =
        db.structure().addDbFieldLabel("New", FieldType::Number, QVariantList{}, order);
    ASSERT_GT(added, 0);
    EXPECT_EQ(order.at(0).adjacent, added);
    EXPECT_EQ(order.at(1).id, added);
    EXPECT_EQ(ids(db), QList<qint64>({a, added, b}));
    EXPECT_EQ(db.structure().fieldDictionaryForID(a)->adjacent, added);
    EXPECT_EQ(db.structure().fieldDictionaryForID(added)->adjacent, a);
    EXPECT_EQ(db.structure().fieldDictionaryForID(b)->adjacent, 0);
    // The pairing and the shifted positions must reach the file as well as memory: A's `adjacent`
    // names the new field, and B has moved to position 3.
    EXPECT_EQ(
        query(bundle, QStringLiteral("SELECT adjacent FROM fields_table WHERE id = %1").arg(a)),
        QVariant(added));
    EXPECT_EQ(
        query(bundle, QStringLiteral("SELECT order_index FROM fields_table WHERE id = %1").arg(b)),
        QVariant(qint64(3)));
}

// After the refused add, the caller's order, the structure and A's pairing must all be as they
// were before the call.
TEST_F(StoreTest, aFailedAddLeavesFileMemoryAndOrderAsTheyWere)
{
    openNew();
    const qint64 a = addField("A", FieldType::SmallText);
    // The next field ID is taken as a column already, so its ALTER fails.
    exec(bundle, QStringLiteral("ALTER TABLE data_table ADD COLUMN `%1`").arg(a + 1));
    // `{a, 1, -1}` pairs A with the field being added, and `{-1, 2, a}` is that field, placed
    // beside A.
    FieldOrder order{{a, 1, -1}, {-1, 2, a}};
    const FieldOrder before = order;
    EXPECT_EQ(db.structure().addDbFieldLabel("B", FieldType::SmallText, QVariantList{}, order), -1);
    // The whole order is compared, so no -1 may have been swapped for the ID the failed field
    // would have had.
    EXPECT_EQ(order, before);
    EXPECT_EQ(ids(db), QList<qint64>({a}));
    EXPECT_EQ(query(bundle, "SELECT count(*) FROM fields_table").toLongLong(), 1);
    EXPECT_EQ(db.structure().fieldDictionaryForID(a)->adjacent, 0);
}

// Renaming updates memory and `field_name`. Passing a structure value also replaces
// `field_structure`.
TEST_F(StoreTest, renamingAndReplacingTheStructureValue)
{
    openNew();
    const qint64 a = addField("A", FieldType::Date);
    ASSERT_TRUE(db.structure().setdbFieldLabel("Birthday", a));
    EXPECT_EQ(db.structure().fieldDictionaryForID(a)->name, "Birthday");
    EXPECT_EQ(query(bundle, "SELECT field_name FROM fields_table"), "Birthday");

    ASSERT_TRUE(db.structure().setdbFieldLabel("Born", a, QVariantList{false}));
    EXPECT_EQ(db.structure().fieldDictionaryForID(a)->structure, QVariant(QVariantList{false}));
    const QByteArray stored =
        query(bundle, "SELECT field_structure FROM fields_table").toByteArray();
    EXPECT_EQ(Plist::fromBinary(stored), QVariant(QVariantList{false}));
    // `length` holds the byte size of the stored structure blob.
    EXPECT_EQ(query(bundle, "SELECT length FROM fields_table").toLongLong(), stored.size());

    // An empty flag list of a date field reads as [YES] after the next load.
    ASSERT_TRUE(db.structure().setdbFieldLabel("Born", a, QVariantList{}));
    // Opening the bundle again rebuilds the structure from the file.
    ASSERT_TRUE(db.openDB(bundle));
    EXPECT_EQ(db.structure().fieldDictionaryForID(a)->structure, QVariant(QVariantList{true}));
    // The [true] exists only in memory; the file still holds the empty list that the change wrote.
    EXPECT_EQ(
        Plist::fromBinary(query(bundle, "SELECT field_structure FROM fields_table").toByteArray()),
        QVariant(QVariantList{}));
}

// With `update` set, replacing a Choose field's items moves each stored choice to the new index of
// its old item text. Taking {"B","A","C"} as an example: old 0 (A) becomes 1, old 1 (B) becomes 0
// and old 2 (C) stays 2. An item that is no longer listed, and the no-choice value -1, both end up
// as -1. With `update` false the values are left as they are.
TEST_F(StoreTest, choiceValuesFollowTheirItemTexts)
{
    struct Case {
        QStringList items;
        bool update;
        QList<qint64> expected; // stored values 0, 1, 2, -1 afterwards
    };
    const Case cases[] = {
        {{"B", "A", "C"}, true, {1, 0, 2, -1}},
        {{"A", "B"}, true, {0, 1, -1, -1}},
        {{"C", "A", "B"}, true, {1, 2, 0, -1}},
        {{"X"}, false, {0, 1, 2, -1}},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.items.join(",").toStdString());
        // Each case gets its own store and bundle (C0, C1, ...) so that one case's remap never
        // meets another's values.
        DBManager store;
        const QString path = makeBundle(dir->path(), QStringLiteral("C%1.cardexo").arg(n++));
        ASSERT_TRUE(store.openDB(path));
        const qint64 kind = store.structure().addDbFieldLabel("Kind", FieldType::Choose,
                                                              QVariantList{"A", "B", "C"});
        for (qint64 v : {0, 1, 2, -1})
            ASSERT_GT(store.records().addRecordToDb(recordFor(store, {{kind, v}})), 0);
        // Records are loaded first so the remap can be checked in memory as well as on file.
        ASSERT_TRUE(store.records().loadDbData());
        ASSERT_TRUE(store.structure().setdbChooseFieldLabel("Sort", kind, c.items, c.update));
        EXPECT_EQ(store.structure().fieldDictionaryForID(kind)->chooseItems(), c.items);
        QList<qint64> inMemory;
        for (const RecordPtr& r : store.records().dbData())
            inMemory.append(r->value(kind).toLongLong());
        EXPECT_EQ(inMemory, c.expected);
        // Loading again reads the values back from the file, and they must match what memory
        // already showed.
        ASSERT_TRUE(store.records().loadDbData());
        QList<qint64> onFile;
        for (const RecordPtr& r : store.records().dbData())
            onFile.append(r->value(kind).toLongLong());
        EXPECT_EQ(onFile, c.expected);
    }
}

// Deleting a field drops its data column and closes the gap in positions. Every other column keeps
// its data, and the record keeps its ID and creation date.
TEST_F(StoreTest, deletingAFieldKeepsOtherColumnsData)
{
    openNew();
    const qint64 a = addField("A", FieldType::Main);
    const qint64 b = addField("B", FieldType::Number);
    const qint64 c = addField("C", FieldType::SmallText);
    const qint64 d = addField("D", FieldType::Image);
    const qint64 id = db.records().addRecordToDb(
        recordFor(db,
                  {{a, "name"},
                   {b, "2.5"},
                   {c, "kept"},
                   {d, FieldValue::pictureValue(testPicture(), testPicture(32, 24))}},
                  1234.5, 99));
    ASSERT_TRUE(db.records().loadDbData());
    // An Image field's stored value is the number that the store's image paths are built from.
    const qint64 imageId = db.records().recordDataForID(id)->value(d).toLongLong();
    ASSERT_TRUE(QFile::exists(db.fullResolutionImagePath(imageId)));

    ASSERT_TRUE(db.structure().deletedbFieldAtIndex(b));
    EXPECT_EQ(ids(db), QList<qint64>({a, c, d}));
    EXPECT_EQ(positions(db), QList<qint64>({1, 2, 3}));
    EXPECT_FALSE(columns(bundle, "data_table").contains(QString::number(b)));
    // C's text survives the rebuild of `data_table` without column B.
    EXPECT_EQ(query(bundle, "SELECT `" + QString::number(c) + "` FROM data_table"), "kept");
    EXPECT_EQ(query(bundle, "SELECT create_date FROM data_table").toDouble(), 1234.5);
    EXPECT_EQ(query(bundle, "SELECT id FROM data_table").toLongLong(), id);
    EXPECT_EQ(
        query(bundle, QStringLiteral("SELECT order_index FROM fields_table WHERE id = %1").arg(d)),
        QVariant(qint64(3)));

    // Deleting an Image field also removes both stored files of its picture and drops the field
    // from records already loaded.
    ASSERT_TRUE(db.structure().deletedbFieldAtIndex(d));
    EXPECT_FALSE(QFile::exists(db.imagePath(imageId)));
    EXPECT_FALSE(QFile::exists(db.fullResolutionImagePath(imageId)));
    EXPECT_FALSE(db.records().recordDataForID(id)->contains(d));

    const QStringList before = columns(bundle, "data_table");
    // An ID that names no field is refused, and neither the table's columns nor the structure
    // change.
    EXPECT_FALSE(db.structure().deletedbFieldAtIndex(9999));
    EXPECT_EQ(columns(bundle, "data_table"), before);
    EXPECT_EQ(ids(db), QList<qint64>({a, c}));
}

// A second store on the same bundle adds field C and a record that uses it. `db` is not reopened
// afterwards, so its structure has no entry for C. Deleting B through `db` must still keep C's
// column and data.
TEST_F(StoreTest, deletingAFieldKeepsAColumnAnotherObjectAdded)
{
    openNew();
    const qint64 a = addField("A", FieldType::Main);
    const qint64 b = addField("B", FieldType::SmallText);
    DBManager other;
    ASSERT_TRUE(other.openDB(bundle));
    const qint64 c = other.structure().addDbFieldLabel("C", FieldType::SmallText, QVariantList{});
    ASSERT_GT(other.records().addRecordToDb(recordFor(other, {{a, "x"}, {c, "from the other"}})),
              0);

    ASSERT_TRUE(db.structure().deletedbFieldAtIndex(b));
    EXPECT_EQ(query(bundle, "SELECT `" + QString::number(c) + "` FROM data_table"),
              "from the other");
}

TEST_F(StoreTest, reorderingAndAFailedReorder)
{
    openNew();
    const qint64 a = addField("A", FieldType::Main);
    const qint64 b = addField("B", FieldType::SmallText);
    const qint64 c = addField("C", FieldType::SmallText);
    // Each entry is {ID, position, adjacent}. This call puts C before B and pairs the two.
    ASSERT_TRUE(db.structure().setFieldsOrder({{a, 1, 0}, {c, 2, b}, {b, 3, c}}));
    EXPECT_EQ(ids(db), QList<qint64>({a, c, b}));
    EXPECT_EQ(db.structure().fieldDictionaryForID(b)->adjacent, c);

    const SQLiteHelper::TestHook::TriggersRun triggersRun; // the file refuses through a trigger
    exec(bundle,
         QStringLiteral("CREATE TRIGGER refuse BEFORE UPDATE ON fields_table WHEN OLD.id = %1 "
                        "BEGIN SELECT RAISE(ABORT, 'refused'); END")
             .arg(c));
    // The trigger aborts the update of C's row partway through. The whole reorder must be refused:
    // the order, the pairing and B's stored position 3 from the first call all stay.
    EXPECT_FALSE(db.structure().setFieldsOrder({{a, 1, 0}, {b, 2, 0}, {c, 3, 0}}));
    EXPECT_EQ(ids(db), QList<qint64>({a, c, b}));
    EXPECT_EQ(positions(db), QList<qint64>({1, 2, 3}));
    EXPECT_EQ(db.structure().fieldDictionaryForID(b)->adjacent, c);
    EXPECT_EQ(
        query(bundle, QStringLiteral("SELECT order_index FROM fields_table WHERE id = %1").arg(b)),
        QVariant(qint64(3)));
}

// One stored value carries both width and visibility. Hiding negates the width and showing
// restores it, so 120 hides as -120. Hiding twice keeps -120 rather than flipping back. A zero
// width hides as -1 and shows again as 0.
TEST_F(StoreTest, columnWidthsHideAndShowAgain)
{
    openNew();
    const qint64 a = addField("A", FieldType::Main);
    struct Step {
        std::optional<qint64> width; // set a width, else toggle
        bool hide;
        qint64 expected;
    };
    const Step steps[] = {{120, false, 120}, {{}, true, -120}, {{}, true, -120}, {{}, false, 120},
                          {0, false, 0},     {{}, true, -1},   {{}, false, 0}};
    for (const Step& s : steps) {
        ASSERT_TRUE(s.width ? db.structure().setdbFieldListViewColSize(*s.width, a)
                            : db.structure().setdbFieldListViewHidden(s.hide, a));
        // After each step the value must agree in memory and in `listViewColInfo`.
        EXPECT_EQ(db.structure().fieldDictionaryForID(a)->listViewColumn, s.expected);
        EXPECT_EQ(query(bundle, "SELECT listViewColInfo FROM fields_table").toLongLong(),
                  s.expected);
    }
}
