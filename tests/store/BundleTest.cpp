/*
 * Checks how the store opens bundles: clearing on an empty path, adding missing columns and tables
 * to older files, and a one-time picture upgrade keyed on the database's user_version. It also
 * covers lazy and failed opens, renaming, opening on a worker thread, and refusing damaged or
 * altered database files without writing to them. Most tests build bundles with fixture helpers
 * and raw SQL, then open them through DBManager and inspect the files directly. Two parameterised
 * suites repeat their checks over kinds of page damage and over each table the store reads.
 */
#include "Plist.h"
#include "StoreFixture.h"
#include "TestSupport.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <thread>

using namespace storetest;
using testsupport::readFile;
using testsupport::writeFile;

namespace {

// True when the bytes start with the fixed three-byte prefix that pictures are checked for after
// the upgrade re-encodes them.
bool isJpeg(const QByteArray& bytes)
{
    return bytes.startsWith("\xFF\xD8\xFF");
}

// A field row written straight into fields_table, with its data_table column.
void insertField(const QString& bundle, qint64 id, FieldType type, int position, bool column = true)
{
    // field_structure gets the hex of a binary plist holding an empty list, written as an X'…'
    // blob literal. The field's name is F followed by its id.
    exec(bundle, QStringLiteral("INSERT INTO fields_table (id, field_name, field_type, "
                                "field_structure, length, order_index) VALUES (%1, 'F%1', %2, "
                                "X'%3', 0, %4)")
                     .arg(id)
                     .arg(fieldTypeCode(type))
                     .arg(QString::fromLatin1(Plist::toBinary(QVariantList{}).toHex()))
                     .arg(position));
    // Records keep one data_table column per field, named by the field's id. Passing false leaves
    // the field without its column.
    if (column)
        exec(bundle, QStringLiteral("ALTER TABLE data_table ADD COLUMN `%1`").arg(id));
}

} // namespace

TEST(Bundle, openingNothingEmptiesTheObject)
{
    DBManager db;
    // An empty path counts as success and clears everything the object held. The checks after it
    // show that name, path, structure, records and groups are all empty.
    EXPECT_TRUE(db.openDB(QString()));
    EXPECT_TRUE(db.dbName().isEmpty());
    EXPECT_TRUE(db.dbPath().isEmpty());
    EXPECT_TRUE(db.structure().dbStructure().isEmpty());
    EXPECT_TRUE(db.records().dbData().isEmpty());
    EXPECT_TRUE(db.groupTable().groups().isEmpty());
    // With no bundle open there is nothing to load, so this returns false.
    EXPECT_FALSE(db.records().loadDbData());
}

TEST_F(StoreTest, structureColumnsAreAddedToOlderFiles)
{
    struct Case {
        int columns;
    };
    // Bundles whose fields_table has 6, 7 or 8 columns must all end with the same 8 columns after
    // opening.
    for (const Case c : {Case{6}, Case{7}, Case{8}}) {
        SCOPED_TRACE(c.columns);
        const QString path =
            makeBundle(dir->path(), QStringLiteral("W%1.cardexo").arg(c.columns), c.columns);
        insertField(path, 1, FieldType::Main, 1);
        DBManager store;
        ASSERT_TRUE(store.openDB(path));
        // Added columns get defaults: listViewColInfo 0 and adjacent -1, and the loaded structure
        // shows the same -1.
        EXPECT_EQ(columns(path, "fields_table"),
                  QStringList({"id", "field_name", "field_type", "field_structure", "length",
                               "order_index", "listViewColInfo", "adjacent"}));
        EXPECT_EQ(query(path, "SELECT listViewColInfo FROM fields_table").toLongLong(), 0);
        EXPECT_EQ(query(path, "SELECT adjacent FROM fields_table").toLongLong(), -1);
        ASSERT_EQ(store.structure().dbStructure().size(), 1);
        EXPECT_EQ(store.structure().dbStructure().first().adjacent, -1);
        EXPECT_EQ(store.dbName(), QStringLiteral("W%1.cardexo").arg(c.columns));
        // The appearance table is made on the way.
        EXPECT_TRUE(columns(path, "layout_info").contains("bkg_date"));
    }
}

TEST_F(StoreTest, oneTimeUpgradeByUserVersion)
{
    struct Case {
        qint64 version;
        bool upgraded;
        qint64 versionAfter;
    };
    // Version 0 runs the upgrade and stores 1. Versions -1 and 1 leave the pictures alone, and
    // both still read back 1 afterwards.
    for (const Case c : {Case{0, true, 1}, Case{-1, false, 1}, Case{1, false, 1}}) {
        SCOPED_TRACE(c.version);
        const QString path =
            makeBundle(dir->path(), QStringLiteral("V%1.cardexo").arg(c.version), 8, c.version);
        insertField(path, 1, FieldType::Main, 1);
        insertField(path, 2, FieldType::Image, 2);
        // Record 1 names picture 123 as a number, record 2 names 456 as text, and record 3 holds
        // 0.
        exec(path, "INSERT INTO data_table (id, create_date, edit_date, `1`, `2`) VALUES "
                   "(1, 1, 0, 'a', 123), (2, 1, 0, 'b', '456'), (3, 1, 0, 'c', 0)");
        const QString images = path + "/images/";
        // 789 and its _FR partner are unused, 999_FR has no main picture, and junk is named by no
        // record.
        for (const char* name : {"123", "123_FR", "456", "789", "789_FR", "999_FR", "junk"})
            writeFile(images + name, testPictureAsPng());

        DBManager store;
        ASSERT_TRUE(store.openDB(path));
        EXPECT_EQ(query(path, "PRAGMA user_version").toLongLong(), c.versionAfter);
        const QStringList left =
            QDir(images).entryList(QDir::Files | QDir::NoDotAndDotDot, QDir::Name);
        // The kept pictures are also re-encoded, which the prefix check on each one shows.
        if (c.upgraded) {
            // Used as a number and as a text both count; partners of unused or missing
            // pictures go.
            EXPECT_EQ(left, QStringList({"123", "123_FR", "456"}));
            for (const QString& name : left)
                EXPECT_TRUE(isJpeg(readFile(images + name))) << name.toStdString();
        } else {
            // All seven files stay, and 123 is still the original PNG bytes.
            EXPECT_EQ(left.size(), 7);
            EXPECT_EQ(readFile(images + "123"), testPictureAsPng());
        }
    }
}

TEST_F(StoreTest, aFailedReadDuringTheUpgradeDeletesNoPicture)
{
    const QString path = makeBundle(dir->path(), "Broken.cardexo", 8, 0);
    insertField(path, 1, FieldType::Main, 1);
    // Reading records then fails on the missing column; the upgrade must treat that as "unknown"
    // rather than "nothing used".
    insertField(path, 2, FieldType::Image, 2, /*column=*/false); // its column is missing
    writeFile(path + "/images/123", testPictureAsPng());

    DBManager store;
    // The open itself still succeeds; only the upgrade is abandoned and left for later.
    EXPECT_TRUE(store.openDB(path));
    EXPECT_EQ(readFile(path + "/images/123"), testPictureAsPng()); // neither deleted nor re-encoded
    // The upgrade is tried again at the next open.
    EXPECT_EQ(query(path, "PRAGMA user_version").toLongLong(), 0);
}

namespace {

// An old file with one record per picture.
QString oldBundleWithPictures(const QString& parent, const QList<QByteArray>& pictures)
{
    // User version 0 makes the next open run the upgrade. Record i names picture 100 + i.
    const QString path = makeBundle(parent, "Old.cardexo", 8, 0);
    insertField(path, 1, FieldType::Main, 1);
    insertField(path, 2, FieldType::Image, 2);
    for (int i = 0; i < pictures.size(); ++i) {
        exec(path, QStringLiteral("INSERT INTO data_table (create_date, edit_date, `1`, `2`) "
                                  "VALUES (1, 0, 'r', %1)")
                       .arg(100 + i));
        writeFile(path + "/images/" + QString::number(100 + i), pictures.at(i));
    }
    return path;
}

} // namespace

TEST_F(StoreTest, theUpgradeLeavesAPicturePastThePixelBoundAsItIs)
{
    // A 16384 × 16384 picture is past the pixel bound, so the upgrade keeps its bytes rather than
    // decoding it.
    const QByteArray huge = testsupport::largeBlankPng(16384, 16384);
    const QString path = oldBundleWithPictures(dir->path(), {huge, testPictureAsPng()});
    QList<qsizetype> reported;
    DBManager store;
    // Progress is reported before the first picture and after each one, so two pictures give done
    // = 0, 1, 2, all with total 2.
    ASSERT_TRUE(store.openDB(path, [&](qsizetype done, qsizetype total) {
        EXPECT_EQ(total, 2);
        reported.append(done);
        return true;
    }));
    EXPECT_EQ(readFile(path + "/images/100"), huge);
    EXPECT_TRUE(isJpeg(readFile(path + "/images/101")));
    EXPECT_EQ(reported, QList<qsizetype>({0, 1, 2}));
    EXPECT_EQ(query(path, "PRAGMA user_version").toLongLong(), 1);
}

TEST_F(StoreTest, aStoppedUpgradeLeavesTheRestOfThePicturesReadable)
{
    const QString path = oldBundleWithPictures(
        dir->path(), {testPictureAsPng(), testPictureAsPng(), testPictureAsPng()});
    DBManager store;
    // The callback returns true for done = 0 and false for done = 1. The upgrade therefore stops
    // after converting picture 100 and leaves 101 and 102 as PNG.
    ASSERT_TRUE(store.openDB(path, [](qsizetype done, qsizetype) { return done < 1; }));
    EXPECT_TRUE(isJpeg(readFile(path + "/images/100")));
    EXPECT_EQ(readFile(path + "/images/101"), testPictureAsPng());
    EXPECT_EQ(readFile(path + "/images/102"), testPictureAsPng());
    // Not converted again at the next open: what is left is read as it is.
    EXPECT_EQ(query(path, "PRAGMA user_version").toLongLong(), 1);
    // A reopen at version 1 runs no upgrade, so 101 stays PNG.
    ASSERT_TRUE(store.openDB(path));
    EXPECT_EQ(readFile(path + "/images/101"), testPictureAsPng());
}

TEST_F(StoreTest, removingDanglingPicturesNeedsTheStructure)
{
    openNew();
    const qint64 image = addField("Photo", FieldType::Image);
    ASSERT_TRUE(db.records().addRecordToDb(
                    recordFor(db, {{image, FieldValue::pictureValue(testPicture())}})) > 0);
    const qint64 used = db.records().dbData().first()->value(image).toLongLong();
    writeFile(db.imagePath(4242), testPictureAsPng());

    DBManager lazy;
    // A lazy open reads no structure, so it knows of no image field and refuses to prune.
    ASSERT_TRUE(lazy.openDBLazy(bundle));
    EXPECT_FALSE(lazy.removeDanglingImages()); // knows no image field: must not take every picture
                                               // for unused
    EXPECT_TRUE(QFile::exists(db.imagePath(4242)));

    // The fully opened store knows the Photo field, removes the unnamed 4242 and keeps the picture
    // the record names.
    EXPECT_TRUE(db.removeDanglingImages());
    EXPECT_FALSE(QFile::exists(db.imagePath(4242)));
    EXPECT_TRUE(QFile::exists(db.imagePath(used)));
}

TEST_F(StoreTest, lazyAndFailedOpensLoadNoRecords)
{
    openNew();
    const qint64 text = addField("Name", FieldType::SmallText);
    ASSERT_GT(db.records().addRecordToDb(recordFor(db, {{text, "x"}})), 0);

    DBManager lazy;
    ASSERT_TRUE(lazy.openDBLazy(bundle));
    EXPECT_EQ(lazy.dbName(), "Test.cardexo");
    EXPECT_TRUE(lazy.structure().dbStructure().isEmpty());
    EXPECT_FALSE(lazy.records().loadDbData());

    // A loaded object whose next open fails keeps nothing of the old bundle and loads nothing.
    DBManager store;
    ASSERT_TRUE(store.openDB(bundle));
    ASSERT_TRUE(store.records().loadDbData());
    ASSERT_EQ(store.records().dbData().size(), 1);
    // A folder with no database tables, which opening must reject.
    const QString broken = QDir(dir->path()).filePath("NoTables.cardexo");
    QDir().mkpath(broken);
    EXPECT_FALSE(store.openDB(broken));
    // After the failed open the path points at the new folder while the name stays empty, and the
    // old bundle's data is gone.
    EXPECT_EQ(store.dbPath(), broken);
    EXPECT_TRUE(store.dbName().isEmpty());
    EXPECT_FALSE(store.records().loadDbData());
    EXPECT_TRUE(store.records().dbData().isEmpty());
    EXPECT_TRUE(store.structure().dbStructure().isEmpty());
}

TEST_F(StoreTest, listsAreTheSameObjectsAcrossReopens)
{
    openNew();
    addField("Name", FieldType::SmallText);
    // Addresses are taken before reopening so the checks can show that reopening refills these
    // objects in place rather than replacing them.
    const FieldStructure* structure = &db.structure().dbStructure();
    const RecordList* data = &db.records().dbData();
    const GroupList* groups = &db.groupTable().groups();
    ASSERT_TRUE(db.records().loadDbData());
    ASSERT_TRUE(db.openDB(bundle));
    ASSERT_TRUE(db.records().loadDbData());
    EXPECT_EQ(structure, &db.structure().dbStructure());
    EXPECT_EQ(data, &db.records().dbData());
    EXPECT_EQ(groups, &db.groupTable().groups());
    EXPECT_EQ(structure->size(), 1);
}

TEST_F(StoreTest, aMovedBundleIsWrittenUnderItsNewName)
{
    openNew("Old.cardexo");
    const qint64 text = addField("Name", FieldType::SmallText);
    const qint64 id = db.records().addRecordToDb(recordFor(db, {{text, "before"}}));
    // The folder is moved on disk first; renameDB only updates what the store thinks its name and
    // path are.
    ASSERT_TRUE(QDir().rename(bundle, dir->path() + "/New.cardexo"));
    db.renameDB("New.cardexo");
    EXPECT_EQ(db.dbName(), "New.cardexo");
    EXPECT_EQ(db.dbPath(), dir->path() + "/New.cardexo");
    // The change must land in the moved file, which the raw SQL read at the new path confirms.
    ASSERT_TRUE(db.records().modifyRecordFields({text}, changeFor(db, {{text, "after"}}), id));
    EXPECT_EQ(query(db.dbPath(), "SELECT `" + QString::number(text) + "` FROM data_table"),
              "after");
}

TEST_F(StoreTest, aStoreObjectOpensOnAWorkerThread)
{
    openNew();
    addField("Name", FieldType::SmallText);
    addField("Count", FieldType::Number);

    DBManager store;
    bool opened = false;
    // The thread is joined before any check, so reading opened and store afterwards does not race.
    std::thread worker([&] { opened = store.openDB(bundle); });
    worker.join();
    EXPECT_TRUE(opened);
    EXPECT_EQ(store.structure().dbStructure().size(), 2);
}

namespace {

// Hashes the whole file so that any byte written by an open changes the result. A file that cannot
// be opened gives an empty array.
QByteArray sha256(const QString& file)
{
    QFile f(file);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    QCryptographicHash hash(QCryptographicHash::Sha256);
    hash.addData(&f);
    return hash.result();
}

enum class Damage { RecordPages, StructurePage };

// Bundles with pages overwritten in place, repeated once for damaged record pages and once for
// fields_table's root page.
class DamagedBundleTest : public StoreTest, public ::testing::WithParamInterface<Damage> {
protected:
    // A bundle written through the store, with some of its pages overwritten; an older form
    // is one that an open would add a column and a table to.
    QString damagedCopy(bool olderForm = true)
    {
        openNew();
        const qint64 text = addField("Notes", FieldType::LargeText);
        QList<RecordValues> records;
        // 300 records of 400 characters each spread over many pages, which the page-count check
        // below requires to be more than 20.
        for (int i = 0; i < 300; ++i)
            records.append(recordFor(db, {{text, QString(400, QChar(u'a' + i % 26))}}));
        EXPECT_TRUE(db.records().addRecordsToDb(records));
        // Dropping adjacent and layout_info means an open would want to write, so a refusal must
        // happen before that write.
        if (olderForm) {
            exec(bundle, "ALTER TABLE fields_table DROP COLUMN adjacent");
            exec(bundle, "DROP TABLE layout_info");
        }

        const QString file = bundle + "/database.db";
        const qint64 pageSize = query(bundle, "PRAGMA page_size").toLongLong();
        const qint64 pages = query(bundle, "PRAGMA page_count").toLongLong();
        const qint64 structureRoot =
            query(bundle, "SELECT rootpage FROM sqlite_master WHERE name = 'fields_table'")
                .toLongLong();
        EXPECT_GT(pages, 20);
        QFile f(file);
        EXPECT_TRUE(f.open(QIODevice::ReadWrite));
        // The records were written last: the second half of the file holds their pages only.
        const qint64 first = GetParam() == Damage::RecordPages ? pages / 2 + 1 : structureRoot;
        // With 40 pages, for example, RecordPages overwrites pages 21 to 40, while StructurePage
        // overwrites only the single root page of fields_table.
        const qint64 last = GetParam() == Damage::RecordPages ? pages : structureRoot;
        for (qint64 page = first; page <= last; ++page) {
            // Pages are numbered from 1, so page p starts at byte (p - 1) × page size.
            f.seek((page - 1) * pageSize);
            f.write(QByteArray(pageSize, '\xA5'));
        }
        return file;
    }
};

} // namespace

TEST_P(DamagedBundleTest, failsToOpenAndLeavesTheFileAsItWas)
{
    const QString file = damagedCopy();
    // The hash and the folder listing, hidden entries included, together show later that the open
    // wrote no byte and created no side file.
    const QByteArray before = sha256(file);
    const QStringList entries = QDir(bundle).entryList(QDir::AllEntries | QDir::Hidden);

    DBManager store;
    // The open must fail, and no structure or records may stay loaded after it.
    EXPECT_FALSE(store.openDB(bundle));
    EXPECT_FALSE(store.structureLoaded());
    EXPECT_FALSE(store.records().loadDbData());
    // A window's open, which reads every record after it, writes nothing first either.
    DBManager window;
    EXPECT_FALSE(window.openDBToReadAll(bundle));
    EXPECT_FALSE(window.records().loadDbData());
    EXPECT_EQ(sha256(file), before);
    EXPECT_EQ(QDir(bundle).entryList(QDir::AllEntries | QDir::Hidden), entries);
}

// A current file, which the open changes in nothing: the window's read of every record fails.
TEST_P(DamagedBundleTest, aWindowsReadOfACurrentFileFailsAndLeavesItAsItWas)
{
    const QString file = damagedCopy(false);
    const QByteArray before = sha256(file);
    const QStringList entries = QDir(bundle).entryList(QDir::AllEntries | QDir::Hidden);

    DBManager store;
    // The open may succeed on a current file, but the open together with the full read must not.
    EXPECT_FALSE(store.openDBToReadAll(bundle) && store.records().loadDbData());
    EXPECT_EQ(sha256(file), before);
    EXPECT_EQ(QDir(bundle).entryList(QDir::AllEntries | QDir::Hidden), entries);
}

// Gives each instance a readable name in place of an index.
INSTANTIATE_TEST_SUITE_P(Store, DamagedBundleTest,
                         ::testing::Values(Damage::RecordPages, Damage::StructurePage),
                         [](const ::testing::TestParamInfo<Damage>& info) {
                             return info.param == Damage::RecordPages ? "recordPages"
                                                                      : "structurePage";
                         });

TEST_F(StoreTest, openingABundleWithoutItsFileMakesNone)
{
    const QString empty = QDir(dir->path()).filePath("Empty.cardexo");
    ASSERT_TRUE(QDir().mkpath(empty + "/images"));
    DBManager store;
    EXPECT_FALSE(store.openDB(empty));
    EXPECT_FALSE(store.openDBLazy(empty));
    // With no database open, setting the user version fails instead of creating a file.
    EXPECT_FALSE(store.setUserVersion(1));
    EXPECT_FALSE(QFileInfo::exists(empty + "/database.db"));
    EXPECT_EQ(QDir(empty).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
              QStringList{"images"});
}

// A table the store reads replaced by a view (here endless, and sorted, so that reading it
// never ends) or a virtual table: a file of no making of ours, refused before anything is read.
class StandInTableTest : public StoreTest, public ::testing::WithParamInterface<const char*> {};

TEST_P(StandInTableTest, aBundleWhoseTableIsAViewIsRefused)
{
    openNew();
    const QString table = QString::fromLatin1(GetParam());
    // The original column names are kept so that the view passes a check of names alone.
    const QStringList columns = storetest::columns(bundle, table);
    ASSERT_FALSE(columns.isEmpty());
    exec(bundle, "DROP TABLE " + table);
    QStringList selected;
    for (const QString& column : columns)
        selected << QStringLiteral("n.i AS \"%1\"").arg(column);
    // The recursive query has no end, and ORDER BY DESC must read every row before returning the
    // first one. Any query on the view therefore never returns.
    exec(bundle, QStringLiteral("CREATE VIEW %1 AS WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL "
                                "SELECT i + 1 FROM n) SELECT %2 FROM n ORDER BY n.i DESC")
                     .arg(table, selected.join(", ")));
    // Checked after both opens fail, so neither may touch the file.
    const QByteArray before = sha256(bundle + "/database.db");

    DBManager store;
    EXPECT_FALSE(store.openDB(bundle));
    EXPECT_FALSE(store.openDBLazy(bundle));
    EXPECT_EQ(sha256(bundle + "/database.db"), before);
}

INSTANTIATE_TEST_SUITE_P(Store, StandInTableTest,
                         ::testing::Values("fields_table", "data_table", "layout_info"));
