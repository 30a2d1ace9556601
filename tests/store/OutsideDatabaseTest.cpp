/*
 * Checks how a bundle folder's database.db is judged before the store opens it. It is Own when it
 * holds only what the store writes, Foreign when it carries anything more, and Unreadable with no
 * file or a non-SQLite one. Each foreign part is written into an otherwise normal bundle, and both
 * open paths must refuse it while the file's hash stays the same. Other tests cover files written
 * by the store for each parameter value, the row-ID key forms SQLite accepts, listing foreign
 * bundles in a folder, the keywordsOf scanner, and triggers added to a file that is already open.
 */
#include "OutsideDatabase.h"
#include "StoreFixture.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>

using namespace storetest;

namespace {

// Hashes the whole file, so any write made by a check shows as a change. A file that will not open
// gives an empty array, so two missing files compare equal.
QByteArray fileHash(const QString& bundle)
{
    QFile file(QDir(bundle).filePath(QStringLiteral("database.db")));
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return QCryptographicHash::hash(file.readAll(), QCryptographicHash::Sha256);
}

// One thing a bundle's file may carry that the program never puts there.
struct ForeignPart {
    // Printed as the parameter's name in test output through PrintTo below.
    const char* name;
    // Several entries drop a store table and create it anew within one string.
    const char* sql;
};

// gtest finds this overload by argument-dependent lookup when it prints a parameter; printing only
// the name keeps the SQL out of the test names and failures.
void PrintTo(const ForeignPart& p, std::ostream* os)
{
    *os << p.name;
}

// The entries fall into groups: triggers that would act on the store's own writes, extra objects,
// column constraints and defaults, and store tables rebuilt so that a value written to field
// column `1` or a new record's id would not be kept as written. Compare
// recordsKeyDeclaredDescending and recordsKeyOfTypeInt with RowIdFormTest: in SQLite a column
// written INTEGER PRIMARY KEY DESC, or typed INT, is not the row ID, while PRIMARY KEY (id DESC)
// as a table constraint is.
const ForeignPart kForeignParts[] = {
    {"triggerThatDeletesOtherRecords", "CREATE TRIGGER wipe AFTER INSERT ON data_table BEGIN "
                                       "DELETE FROM data_table WHERE id <> NEW.id; END"},
    {"triggerThatDropsEveryEdit",
     "CREATE TRIGGER keep BEFORE UPDATE ON data_table BEGIN SELECT RAISE(IGNORE); END"},
    {"triggerThatNeverEnds",
     "CREATE TRIGGER spin AFTER INSERT ON data_table BEGIN SELECT count(*) FROM (WITH RECURSIVE "
     "n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n) SELECT i FROM n); END"},
    {"triggerThatGrowsTheFile",
     "CREATE TRIGGER grow AFTER INSERT ON data_table BEGIN UPDATE data_table SET edit_date = "
     "zeroblob(200000000) WHERE id = NEW.id; END"},
    {"view", "CREATE VIEW extra AS SELECT * FROM data_table"},
    {"generatedColumnInFields",
     "ALTER TABLE fields_table ADD COLUMN slow AS (length(field_name)) VIRTUAL"},
    {"unknownTable", "CREATE TABLE extra (a, b)"},
    {"index", "CREATE INDEX by_date ON data_table (create_date)"},
    {"expressionDefault", "DROP TABLE general_info; CREATE TABLE general_info (creation, edit, "
                          "sync DEFAULT (zeroblob(100000)))"},
    {"checkConstraint",
     "DROP TABLE general_info; CREATE TABLE general_info (creation, edit, sync, CHECK (edit > 0))"},
    {"conflictClauseThatReplacesRows",
     "DROP TABLE data_table; CREATE TABLE data_table (id INTEGER PRIMARY KEY, create_date UNIQUE "
     "ON CONFLICT REPLACE, edit_date)"},
    // Tables of the right names whose columns do not keep what the store writes.
    {"uniqueFieldColumn", "DROP TABLE data_table; CREATE TABLE data_table (id INTEGER PRIMARY "
                          "KEY, create_date, edit_date, `1` UNIQUE)"},
    {"numericFieldColumn", "DROP TABLE data_table; CREATE TABLE data_table (id INTEGER PRIMARY "
                           "KEY, create_date, edit_date, `1` INTEGER)"},
    {"textFieldColumn", "DROP TABLE data_table; CREATE TABLE data_table (id INTEGER PRIMARY "
                        "KEY, create_date, edit_date, `1` TEXT)"},
    {"strictRecords", "DROP TABLE data_table; CREATE TABLE data_table (id INTEGER PRIMARY KEY, "
                      "create_date ANY, edit_date ANY, `1` ANY) STRICT"},
    {"recordsWithoutRowId", "DROP TABLE data_table; CREATE TABLE data_table (id INTEGER PRIMARY "
                            "KEY, create_date, edit_date, `1`) WITHOUT ROWID"},
    {"recordsWithoutRowIdAlias",
     "DROP TABLE data_table; CREATE TABLE data_table (id, create_date, edit_date, `1`)"},
    // Declared as a key, yet no row ID: new records would get no id.
    {"recordsKeyDeclaredDescending",
     "DROP TABLE data_table; CREATE TABLE data_table (id INTEGER PRIMARY KEY DESC, create_date, "
     "edit_date, `1`)"},
    {"fieldsKeyDeclaredDescending",
     "DROP TABLE fields_table; CREATE TABLE fields_table (id INTEGER PRIMARY KEY DESC, "
     "field_name, field_type, field_structure, length, order_index, listViewColInfo, adjacent)"},
    {"recordsKeyOfTypeInt", "DROP TABLE data_table; CREATE TABLE data_table (id INT PRIMARY KEY, "
                            "create_date, edit_date, `1`)"},
    {"notNullFieldColumn", "DROP TABLE data_table; CREATE TABLE data_table (id INTEGER PRIMARY "
                           "KEY, create_date, edit_date, `1` NOT NULL)"},
    {"keyOnAFieldColumn", "DROP TABLE data_table; CREATE TABLE data_table (id INTEGER, "
                          "create_date, edit_date, `1`, PRIMARY KEY (id, `1`))"},
    {"collatedFieldColumn", "DROP TABLE data_table; CREATE TABLE data_table (id INTEGER PRIMARY "
                            "KEY, create_date, edit_date, `1` COLLATE NOCASE)"},
    {"typedFieldColumnAdded", "ALTER TABLE data_table ADD COLUMN `77` INTEGER"},
    {"numericFieldLabels",
     "DROP TABLE fields_table; CREATE TABLE fields_table (id INTEGER PRIMARY KEY, field_name "
     "NUMERIC, field_type, field_structure, length, order_index, listViewColInfo, adjacent)"},
    {"uniqueGroupName", "CREATE TABLE groups (name UNIQUE, array, array_length, id, smart, match, "
                        "date)"},
};

class ForeignPartTest : public StoreTest, public ::testing::WithParamInterface<ForeignPart> {};

TEST_P(ForeignPartTest, aBundleCarryingItIsRefusedAndLeftAsItWas)
{
    // A record is added before the foreign part goes in, so the file holds a data row when it is
    // judged.
    openNew();
    addField(QStringLiteral("Name"), FieldType::Main);
    ASSERT_GE(db.records().addRecordToDb(recordFor(db)), 0);
    exec(bundle, QString::fromLatin1(GetParam().sql));
    // Taken after the foreign SQL and before any check, so only the checks and the failed opens
    // below could change it.
    const QByteArray before = fileHash(bundle);

    EXPECT_EQ(OutsideDatabase::bundleContent(bundle), OutsideDatabase::Content::Foreign);
    EXPECT_TRUE(OutsideDatabase::isForeign(bundle));
    // A second manager opens the bundle afresh; both the full open and the lazy open must refuse
    // it.
    DBManager other;
    EXPECT_FALSE(other.openDB(bundle));
    EXPECT_FALSE(other.openDBLazy(bundle));
    EXPECT_EQ(fileHash(bundle), before);
}

INSTANTIATE_TEST_SUITE_P(Store, ForeignPartTest, ::testing::ValuesIn(kForeignParts));

class OwnBundleTest : public StoreTest, public ::testing::WithParamInterface<int> {};

// Files of every age, with every table and column the store makes, pass unchanged.
TEST_P(OwnBundleTest, aBundleTheProgramWroteItselfPasses)
{
    // The steps below leave traces of many store features in one file: a choice field with its
    // list, a deleted field, a record, a group, an icon, and appearance and companion settings.
    openNew(QStringLiteral("Own.cardexo"), GetParam());
    const qint64 name = addField(QStringLiteral("Name"), FieldType::Main);
    addField(QStringLiteral("Pick"), FieldType::Choose, QVariantList{QStringLiteral("a")});
    addField(QStringLiteral("Gone"), FieldType::SmallText);
    ASSERT_TRUE(db.structure().deletedbFieldAtIndex(db.structure().dbStructure().last().id));
    const qint64 record =
        db.records().addRecordToDb(recordFor(db, {{name, QStringLiteral("Ann")}}));
    ASSERT_GE(record, 0);
    ASSERT_TRUE(db.records().loadDbData());
    ASSERT_TRUE(db.plainGroups().createGroup(QStringLiteral("G"), db.records().dbData(), 0));
    ASSERT_TRUE(db.datesAndIcon().setIcon(testPicture()));
    ASSERT_TRUE(db.appearance().setBackgroundMode(1));
    ASSERT_TRUE(db.companion().setCompanionBackgroundSource(1));
    ASSERT_TRUE(db.appearance().setSortingParameters(db.appearance().sortingParameters()));
    // ANALYZE makes SQLite add its own statistics table, which the judgement must still count as
    // Own.
    exec(bundle, QStringLiteral("ANALYZE"));
    const QByteArray before = fileHash(bundle);

    EXPECT_EQ(OutsideDatabase::bundleContent(bundle), OutsideDatabase::Content::Own);
    // The judgement must not write, so the hash is compared right after it and before openDB
    // touches the file.
    EXPECT_EQ(fileHash(bundle), before);
    DBManager other;
    EXPECT_TRUE(other.openDB(bundle));
}

INSTANTIATE_TEST_SUITE_P(Store, OwnBundleTest, ::testing::Values(6, 7, 8));

class RowIdFormTest : public StoreTest, public ::testing::WithParamInterface<const char*> {};

// Every way SQLite reads as the row ID passes, whatever the letter case or key form.
TEST_P(RowIdFormTest, aRecordsTableWhoseIdIsTheRowIdPasses)
{
    openNew();
    addField(QStringLiteral("Name"), FieldType::Main);
    // Replaces the records table with the parameter's definition, keeping the field column `1`.
    exec(bundle, QStringLiteral("DROP TABLE data_table; CREATE TABLE data_table %1")
                     .arg(QString::fromLatin1(GetParam())));
    EXPECT_EQ(OutsideDatabase::bundleContent(bundle), OutsideDatabase::Content::Own);
}

// Each form makes id the row ID in SQLite: lower case with ASC, a table-level key (DESC included),
// a quoted name and AUTOINCREMENT.
INSTANTIATE_TEST_SUITE_P(
    Store, RowIdFormTest,
    ::testing::Values("(id INTEGER PRIMARY KEY, create_date, edit_date, `1`)",
                      "(id integer primary key asc, create_date, edit_date, `1`)",
                      "(id INTEGER, create_date, edit_date, `1`, PRIMARY KEY (id))",
                      "(id INTEGER, create_date, edit_date, `1`, PRIMARY KEY (id DESC))",
                      "(\"id\" INTEGER PRIMARY KEY AUTOINCREMENT, create_date, edit_date, `1`)"));

TEST(OutsideDatabase, aFolderWithoutAFileOrWithAnotherKindOfFileIsUnreadable)
{
    QTemporaryDir dir;
    // The bundle is a folder; mkpath makes it with no database.db inside for the first check.
    const QString bundle = QDir(dir.path()).filePath(QStringLiteral("B.cardexo"));
    ASSERT_TRUE(QDir().mkpath(bundle));
    EXPECT_EQ(OutsideDatabase::bundleContent(bundle), OutsideDatabase::Content::Unreadable);
    QFile file(QDir(bundle).filePath(QStringLiteral("database.db")));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    // 4096 bytes of one letter give a file of the right name that SQLite cannot read. It is judged
    // Unreadable, and isForeign stays false.
    file.write(QByteArray(4096, 'x'));
    file.close();
    EXPECT_EQ(OutsideDatabase::bundleContent(bundle), OutsideDatabase::Content::Unreadable);
    EXPECT_FALSE(OutsideDatabase::isForeign(bundle));
}

TEST(OutsideDatabase, foreignBundlesAreNamedAmongOwnOnes)
{
    QTemporaryDir dir;
    // Both bundles come from makeBundle; the view makes only the second one foreign. The result
    // lists bare file names, not full paths.
    makeBundle(dir.path(), QStringLiteral("Own.cardexo"));
    const QString foreign = makeBundle(dir.path(), QStringLiteral("Other.cardexo"));
    exec(foreign, QStringLiteral("CREATE VIEW v AS SELECT 1"));
    EXPECT_EQ(OutsideDatabase::foreignBundlesIn(dir.path()), QStringList{"Other.cardexo"});
}

struct Words {
    const char* sql;
    const char* words; // upper-cased, joined by spaces
};

class KeywordsTest : public ::testing::TestWithParam<Words> {};

TEST_P(KeywordsTest, namesStringsAndCommentsAreNoWords)
{
    // Each case lists the words keywordsOf keeps, upper-cased and in order. It drops names in
    // double quotes, single quotes, backquotes or brackets, string literals, both comment forms
    // and numbers.
    EXPECT_EQ(OutsideDatabase::keywordsOf(QString::fromUtf8(GetParam().sql)).join(u' '),
              QString::fromUtf8(GetParam().words));
}

// Trace of the fourth case: the doubled quote stays inside the string, so its check is no word,
// and 1e5 is a number, leaving only B from b>1e5. An unclosed string or comment drops everything
// after its opening mark.
INSTANTIATE_TEST_SUITE_P(
    Store, KeywordsTest,
    ::testing::Values(
        Words{"CREATE TABLE t (a, b)", "CREATE TABLE T A B"},
        Words{"create table \"check\" ('check', `conflict`, [check])", "CREATE TABLE"},
        Words{"create table t (a -- check\n, b /* conflict */)", "CREATE TABLE T A B"},
        Words{"create table t (a default 'it''s check', b check(b>1e5))",
              "CREATE TABLE T A DEFAULT B CHECK B"},
        Words{"x 'unclosed check", "X"}, Words{"/* unclosed check", ""}));

// Whatever triggers a file gains behind the program's back never run on its own connections.
TEST_F(StoreTest, aTriggerAddedToAnOpenDatabaseDoesNotRunOnItsWrites)
{
    // Both triggers are added through a separate connection while db stays open. Had they fired,
    // the wipe trigger would leave one record and the keep trigger would cancel the update.
    openNew();
    const qint64 name = addField(QStringLiteral("Name"), FieldType::Main);
    exec(bundle, QStringLiteral("CREATE TRIGGER wipe AFTER INSERT ON data_table BEGIN DELETE FROM "
                                "data_table WHERE id <> NEW.id; END"));
    exec(bundle, QStringLiteral("CREATE TRIGGER keep BEFORE UPDATE ON data_table BEGIN SELECT "
                                "RAISE(IGNORE); END"));
    const qint64 first = db.records().addRecordToDb(recordFor(db, {{name, QStringLiteral("one")}}));
    const qint64 second =
        db.records().addRecordToDb(recordFor(db, {{name, QStringLiteral("two")}}));
    ASSERT_GE(first, 0);
    ASSERT_GE(second, 0);
    ASSERT_TRUE(db.records().modifyRecordFields(
        {name}, changeFor(db, {{name, QStringLiteral("three")}}), first));
    // Two rows and the new text show that neither trigger ran on db's own insert and update.
    EXPECT_EQ(query(bundle, QStringLiteral("SELECT count(*) FROM data_table")).toInt(), 2);
    EXPECT_EQ(
        query(bundle,
              QStringLiteral("SELECT `%1` FROM data_table WHERE id = %2").arg(name).arg(first))
            .toString(),
        QStringLiteral("three"));
}

} // namespace
