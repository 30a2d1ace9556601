/*
 * Checks how `ClosedBundle` reads and writes a bundle on disk that no window shows. It covers
 * which opens upgrade an older file and which leave it as it is, how icon and dates are written,
 * and how an `OpenBundles` hold turns writers away. It also covers records read in stages: times
 * first, then values filled into the same objects. The fixture builds a bundle with one picture
 * field and one record, and writes that record's picture plus a picture with ID 4242 as PNG files.
 * It then sets user_version to 0; tests that want a current file set it to 1 first. A separate
 * `DBManager` or `DatabaseDocument` confirms what reached the file.
 */
#include "ClosedBundle.h"
#include "DatabaseDocument.h"
#include "NotificationCenter.h"
#include "NotificationNames.h"
#include "OpenBundles.h"
#include "SmartRuleOperators.h"
#include "StoreFixture.h"
#include "TestSupport.h"

#include "Clock.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSignalSpy>

using namespace storetest;
using testsupport::readFile;
using testsupport::writeFile;

namespace {

QDateTime closedAt(qint64 seconds)
{
    // Builds the UTC time the given number of seconds after the epoch, for setting and comparing
    // dates.
    return QDateTime::fromSecsSinceEpoch(seconds, Qt::UTC);
}

// A bundle of an older file (user version 0) with one record's picture, stored as PNG, and one
// picture no record names: what a template copied by the library looks like before its open.
class ClosedBundleTest : public StoreTest {
protected:
    void SetUp() override
    {
        StoreTest::SetUp();
        openNew();
        // The picture field is kept so the record's picture can be found by its stored ID.
        image = addField(QStringLiteral("Photo"), FieldType::Image);
        ASSERT_GT(db.records().addRecordToDb(
                      recordFor(db, {{image, FieldValue::pictureValue(testPicture())}})),
                  0);
        // `used` is the path of the one record's picture, derived from the ID its value holds.
        used = db.imagePath(db.records().dbData().first()->value(image).toLongLong());
        // `unused` is a picture path for ID 4242, which serves as the picture no record names.
        unused = db.imagePath(4242);
        // Both files start as the same PNG, so a later re-encode or deletion is visible byte for
        // byte.
        writeFile(used, testPictureAsPng());
        writeFile(unused, testPictureAsPng());
        // Marks the file as older, which the upgrading opens act on.
        exec(bundle, QStringLiteral("PRAGMA user_version = 0"));
    }
    // Clears any fixed time a test set, so it cannot reach later tests.
    void TearDown() override { Clock::setOverride(nullptr); }

    qint64 image = -1;
    QString used;
    QString unused;
};

} // namespace

TEST_F(ClosedBundleTest, aFreshCopyOfATemplateIsNotUpgradedAndGetsItsCreationDate)
{
    // A fixed clock lets the creation date be compared exactly.
    Clock::setOverride([] { return 7000.5; });
    ClosedBundle fresh;
    ASSERT_TRUE(fresh.openFreshCopy(bundle));
    EXPECT_TRUE(fresh.store().structureLoaded());
    EXPECT_EQ(fresh.store().structure().dbStructure().size(), db.structure().dbStructure().size());
    // The version is raised to 1 even though the pictures stay as they were. A later `open`
    // therefore sees a current file and leaves the unused picture, as checked below.
    EXPECT_EQ(query(bundle, "PRAGMA user_version").toLongLong(), 1);
    // Neither deleted nor re-encoded, and never again by a later open.
    EXPECT_EQ(readFile(used), testPictureAsPng());
    EXPECT_EQ(readFile(unused), testPictureAsPng());
    // The creation date is the first entry; -1 marks the two other dates as unset.
    EXPECT_EQ(fresh.store().datesAndIcon().getDates(), QList<double>({7000.5, -1, -1}));

    ClosedBundle later;
    ASSERT_TRUE(later.open(bundle));
    EXPECT_EQ(readFile(unused), testPictureAsPng());
}

TEST_F(ClosedBundleTest, anOpenUpgradesAnOlderFileOnce)
{
    ClosedBundle closed;
    ASSERT_TRUE(closed.open(bundle));
    EXPECT_EQ(query(bundle, "PRAGMA user_version").toLongLong(), 1);
    EXPECT_FALSE(QFile::exists(unused));
    EXPECT_TRUE(readFile(used).startsWith("\xFF\xD8\xFF"));   // now a JPEG
    // `open` reads the structure but no records; `readRecords` is a separate step that brings in
    // the one row.
    EXPECT_TRUE(closed.store().records().dbData().isEmpty()); // the records stay on disk
    ASSERT_TRUE(closed.readRecords());
    EXPECT_EQ(closed.store().records().dbData().size(), 1);
}

// What a copy, a merge or an export reads: the structure and records, and nothing written.
TEST_F(ClosedBundleTest, anOpenAsItIsLeavesAnOlderFileForTheWindowsOwnOpen)
{
    // A byte copy of the database file, used to prove that nothing was written.
    const QByteArray file = readFile(bundle + "/database.db");
    ClosedBundle closed;
    ASSERT_TRUE(closed.openAsItIs(bundle));
    // The pending upgrade is only noted, since this open must not write.
    EXPECT_TRUE(closed.store().picturesAwaitUpgrade());
    EXPECT_EQ(closed.store().structure().dbStructure().size(), db.structure().dbStructure().size());
    ASSERT_TRUE(closed.readRecords());
    EXPECT_EQ(closed.store().records().dbData().size(), 1);
    EXPECT_EQ(readFile(bundle + "/database.db"), file);
    EXPECT_EQ(readFile(used), testPictureAsPng());
    EXPECT_EQ(readFile(unused), testPictureAsPng());

    // After an upgrading open, the same `closed` object is reopened as it is and now finds nothing
    // to upgrade.
    ClosedBundle upgraded;
    ASSERT_TRUE(upgraded.open(bundle));
    EXPECT_FALSE(upgraded.store().picturesAwaitUpgrade());
    EXPECT_TRUE(readFile(used).startsWith("\xFF\xD8\xFF"));
    ASSERT_TRUE(closed.openAsItIs(bundle));
    EXPECT_FALSE(closed.store().picturesAwaitUpgrade());
}

TEST_F(ClosedBundleTest, unnamedPicturesGoOnlyAfterAnOpenThatReadTheFields)
{
    // With a current version, `open` does no upgrade of its own, so only `removeDanglingImages`
    // can remove the unused picture.
    exec(bundle, QStringLiteral("PRAGMA user_version = 1"));
    ClosedBundle closed;
    ASSERT_TRUE(closed.openLazily(bundle));
    EXPECT_FALSE(
        closed.removeDanglingImages()); // knows no picture field: every picture would look unused
    EXPECT_TRUE(QFile::exists(unused));
    EXPECT_TRUE(QFile::exists(used));

    // Reopening the same object fully reads the fields, after which the unused picture goes and
    // the record's stays.
    ASSERT_TRUE(closed.open(bundle));
    EXPECT_TRUE(closed.removeDanglingImages());
    EXPECT_FALSE(QFile::exists(unused));
    EXPECT_TRUE(QFile::exists(used));
}

TEST_F(ClosedBundleTest, aLazyOpenSetsTheIconAndTheDatesOthersRead)
{
    exec(bundle, QStringLiteral("PRAGMA user_version = 1"));
    // The general info table is created before the lazy open that writes icon and dates.
    ASSERT_TRUE(db.datesAndIcon().createGeneralInfoTable());
    QList<Notification> posted;
    // Collects every edit-date notification; the token lets the observer be removed again.
    const int token = NotificationCenter::defaultCenter().addObserver(
        NotificationName::DBEditDate, nullptr,
        [&posted](const Notification& n) { posted.append(n); });

    ClosedBundle closed;
    ASSERT_TRUE(closed.openLazily(bundle));
    ASSERT_TRUE(closed.setIcon(testPicture(32, 32, Qt::blue)));
    EXPECT_TRUE(closed.setEditDate(closedAt(8000)));
    EXPECT_TRUE(closed.setSyncDate(closedAt(9000)));
    // Removed right after the writes, so only notifications from these three calls are counted;
    // exactly one arrives.
    NotificationCenter::defaultCenter().removeObserver(token);

    // The library names the database from the notification's sender.
    ASSERT_EQ(posted.size(), 1);
    EXPECT_EQ(static_cast<const DBManager*>(posted.first().sender)->dbName(),
              QStringLiteral("Test.cardexo"));
    // A second `DBManager` reads the file on its own, so these checks show the writes reached
    // disk.
    DBManager reader;
    ASSERT_TRUE(reader.openDBLazy(bundle));
    // Pixel (5, 5) lies inside the 32 by 32 blue test picture.
    EXPECT_EQ(QColor(reader.datesAndIcon().getIcon().pixel(5, 5)), QColor(Qt::blue));
    EXPECT_EQ(reader.datesAndIcon().getDates().at(1), 8000);
    EXPECT_EQ(reader.datesAndIcon().syncDate(), closedAt(9000));
    // The lazy open neither upgraded nor touched the pictures.
    EXPECT_EQ(readFile(unused), testPictureAsPng());

    // A null image clears the icon, and the reader sees this without reopening.
    ASSERT_TRUE(closed.setIcon(QImage()));
    EXPECT_TRUE(reader.datesAndIcon().getIcon().isNull());
}

TEST_F(ClosedBundleTest, aBundleOpenInAWindowRefusesEveryWriterButItsDocument)
{
    exec(bundle, QStringLiteral("PRAGMA user_version = 1"));
    ASSERT_TRUE(db.datesAndIcon().createGeneralInfoTable());
    // A second bundle with a copy of the same database that no window holds, to contrast with the
    // held one.
    const QString other = QDir(dir->path()).filePath(QStringLiteral("Other.cardexo"));
    ASSERT_TRUE(QDir().mkpath(other));
    ASSERT_TRUE(QFile::copy(bundle + "/database.db", other + "/database.db"));
    QByteArray file;

    // The window's hold, by the path spelled another way.
    OpenBundles::Hold window(QDir(dir->path()).filePath(QStringLiteral("./Test.cardexo/")));
    // The hold matches the bundle although its path was given with "./" and a trailing slash.
    EXPECT_TRUE(OpenBundles::isHeld(bundle));
    EXPECT_FALSE(OpenBundles::isHeld(other));
    {
        ClosedBundle closed;
        // Reading is allowed under the hold; only the writes below are refused.
        ASSERT_TRUE(closed.open(bundle)); // reads as the library's tiles do
        // Taken after the open, so the comparison after the block covers only the refused writes.
        file = readFile(bundle + "/database.db");
        EXPECT_FALSE(closed.setIcon(testPicture(32, 32, Qt::blue)));
        EXPECT_FALSE(closed.setEditDate(closedAt(8000)));
        EXPECT_FALSE(closed.setSyncDate(closedAt(9000)));
        EXPECT_FALSE(closed.removeDanglingImages());
        // Starting a fresh copy is a write too, and is refused on a held bundle.
        EXPECT_FALSE(ClosedBundle().openFreshCopy(bundle));
    }
    EXPECT_EQ(readFile(bundle + "/database.db"), file);
    EXPECT_TRUE(QFile::exists(unused));
    // Its document writes; a bundle no window holds takes the writes as before.
    DatabaseDocument document(bundle);
    ASSERT_TRUE(document.read());
    ASSERT_TRUE(document.setIcon(testPicture(8, 8, Qt::green)));
    ClosedBundle elsewhere;
    ASSERT_TRUE(elsewhere.openLazily(other));
    ASSERT_TRUE(elsewhere.setIcon(testPicture(8, 8, Qt::red)));

    // Once the window has closed, the bundle is anyone's again.
    window.reset();
    // `window.reset()` released the hold, so a closed bundle's writes and picture cleanup succeed
    // again.
    EXPECT_FALSE(OpenBundles::isHeld(bundle));
    ClosedBundle closed;
    ASSERT_TRUE(closed.open(bundle));
    EXPECT_TRUE(closed.setSyncDate(closedAt(9000)));
    EXPECT_TRUE(closed.removeDanglingImages());
    EXPECT_EQ(closed.store().datesAndIcon().syncDate(), closedAt(9000));
    EXPECT_FALSE(QFile::exists(unused));
}

TEST_F(ClosedBundleTest, aBundleThatCannotBeOpenedTakesNoIconOrDate)
{
    ClosedBundle missing;
    const QString gone = QDir(dir->path()).filePath(QStringLiteral("Missing/Gone.cardexo"));
    // A failed lazy open leaves no store behind, so icon and dates are refused and the path is
    // never created.
    EXPECT_FALSE(missing.openLazily(gone));
    EXPECT_FALSE(missing.setIcon(testPicture()));
    EXPECT_FALSE(missing.setSyncDate(closedAt(9000)));
    // The dates stay at -1, the value for unset.
    EXPECT_EQ(missing.store().datesAndIcon().getDates(), QList<double>({-1, -1, -1}));
    EXPECT_FALSE(QFileInfo::exists(gone));
    // `openFreshCopy` of a missing path fails too, and likewise creates nothing.
    EXPECT_FALSE(missing.openFreshCopy(gone));
    EXPECT_FALSE(QFileInfo::exists(gone));
}

TEST_F(ClosedBundleTest, aDocumentFillsANewBundleWithoutLoadingOrSignalling)
{
    exec(bundle, QStringLiteral("PRAGMA user_version = 1"));
    // Title and Seen join the fixture's Photo, making the three fields checked after
    // `openStructure`.
    const qint64 text = addField(QStringLiteral("Title"), FieldType::SmallText);
    const qint64 pair = addField(QStringLiteral("Seen"), FieldType::DateTime);
    ASSERT_TRUE(db.datesAndIcon().createGeneralInfoTable());
    DatabaseDocument document(bundle);
    // Counts insert signals, which appending to an unloaded store must not emit.
    QSignalSpy inserted(&document, &DatabaseDocument::recordsInserted);
    // Reads only the structure, leaving the fixture's record on disk unread.
    ASSERT_TRUE(document.openStructure());
    EXPECT_EQ(document.store().structure().dbStructure().size(), 3);
    EXPECT_TRUE(document.store().records().dbData().isEmpty()); // the record on disk stays there

    // A date and time comes as its two texts, or as the bytes of their stored join.
    const QList<QVariant> pairs{QVariantList{QStringLiteral("86400"), QStringLiteral("90000")},
                                QByteArray("86400,90000"), QByteArray(",3600")};
    // Called once per new row r. `values` has one slot per field, in `dbStructure` order: Title
    // gets "row r", Seen gets the r-th form from `pairs`, and any other field gets a null value.
    // `created` is set to 100 + r.
    const auto fill = [&](qsizetype r, QVariantList& values, double& created) {
        for (qsizetype i = 0; i < values.size(); ++i) {
            const qint64 id = document.store().structure().dbStructure().at(i).id;
            values[i] = id == text   ? QVariant(QStringLiteral("row %1").arg(r))
                        : id == pair ? pairs.at(r)
                                     : QVariant();
        }
        created = 100.0 + double(r);
    };
    // Three rows go straight to the file; with the fixture's record, the file then holds four.
    ASSERT_TRUE(document.appendRecordsUnloaded(3, fill));
    EXPECT_TRUE(document.setCreationDate(closedAt(500)));
    ASSERT_TRUE(document.setIcon(testPicture(8, 8, Qt::green)));
    // Nothing was loaded and no signal fired, as the test name requires.
    EXPECT_TRUE(document.store().records().dbData().isEmpty());
    EXPECT_EQ(inserted.size(), 0);

    DBManager reader;
    ASSERT_TRUE(reader.openDB(bundle));
    ASSERT_TRUE(reader.records().loadDbData());
    // Four rows: the fixture's record first, then the three appended in order, so index 3 is r =
    // 2.
    ASSERT_EQ(reader.records().dbData().size(), 4);
    EXPECT_EQ(reader.records().dbData().at(3)->value(text).toString(), QStringLiteral("row 2"));
    const RecordList& read = reader.records().dbData();
    // The two texts and the bytes of their join stored the same thing, so rows 1 and 2 read back
    // equal.
    EXPECT_EQ(read.at(2)->value(pair), read.at(1)->value(pair));
    EXPECT_EQ(read.at(1)->value(pair),
              QVariant(QVariantList{QStringLiteral("86400"), QStringLiteral("90000")}));
    // ",3600" reads back as an empty first text and "3600".
    EXPECT_EQ(read.at(3)->value(pair), QVariant(QVariantList{QString(), QStringLiteral("3600")}));
    // The creation date is the first entry of `getDates`, here the 500 set above.
    EXPECT_EQ(reader.datesAndIcon().getDates().at(0), 500);
    EXPECT_EQ(QColor(reader.datesAndIcon().getIcon().pixel(2, 2)), QColor(Qt::green));
}

TEST_F(ClosedBundleTest, recordTimesReadFirstTakeTheirValuesLaterInTheSameObjects)
{
    const qint64 name = addField(QStringLiteral("Name"), FieldType::SmallText);
    // With the fixture's record first, the rows are that record, anna, bob and hannah, at indices
    // 0 to 3.
    for (const char* text : {"anna", "bob", "hannah"})
        ASSERT_GT(db.records().addRecordToDb(recordFor(db, {{name, QString::fromUtf8(text)}})), 0);
    ASSERT_TRUE(db.records().loadDbData());
    // A plain group holding bob's record.
    ASSERT_TRUE(db.plainGroups().createGroup("Plain", {db.records().dbData().at(2)}, 0));
    // A smart group whose rule matches names containing "an", which are anna and hannah.
    ASSERT_TRUE(db.smartGroups().createSmartGroup(
        "Smart", {SmartRule{name, 0, SmartRuleOperators::kContains, "an"}}, 1, 0));
    ClosedBundle whole;
    // `whole` reads everything at once and serves as the reference for the staged read.
    ASSERT_TRUE(whole.openAsItIsToReadAll(bundle));
    ASSERT_TRUE(whole.readRecords());

    ClosedBundle closed;
    ASSERT_TRUE(closed.openAsItIsToReadAll(bundle));
    // Reads IDs and the created and modified times only; each record has no field values yet.
    ASSERT_TRUE(closed.readRecordTimes());
    const RecordList& records = closed.store().records().dbData();
    ASSERT_EQ(records.size(), whole.store().records().dbData().size());
    // A copy of the pointers, to check later that the value read fills the same objects.
    const RecordList first = records;
    EXPECT_FALSE(closed.store().records().valuesLoaded());
    for (qsizetype i = 0; i < records.size(); ++i) {
        const RecordDict& expected = *whole.store().records().dbData().at(i);
        EXPECT_EQ(records.at(i)->recId, expected.recId);
        EXPECT_EQ(records.at(i)->created, expected.created);
        EXPECT_EQ(records.at(i)->modified, expected.modified);
        EXPECT_TRUE(records.at(i)->fieldIds().isEmpty());
    }
    // Plain groups know their members by ID already; smart groups wait for the values.
    EXPECT_EQ(closed.store().groupTable().groups().at(0).records, RecordList{records.at(2)});
    EXPECT_TRUE(closed.store().groupTable().groups().at(1).records.isEmpty());

    // Fills values into the existing records; with true, `lastRead` holds a note afterwards.
    ASSERT_TRUE(closed.readRecordValues(true));
    EXPECT_TRUE(closed.store().records().valuesLoaded());
    EXPECT_TRUE(closed.store().records().lastRead().has_value());
    ASSERT_EQ(records.size(), first.size());
    for (qsizetype i = 0; i < records.size(); ++i) {
        // The pointers are unchanged, so groups and other holders of the time-read objects see the
        // values.
        EXPECT_EQ(records.at(i), first.at(i)); // the objects others point at
        EXPECT_EQ(*records.at(i), *whole.store().records().dbData().at(i));
    }
    // Once values arrive, the smart group finds anna and hannah.
    EXPECT_EQ(closed.store().groupTable().groups().at(1).records,
              (RecordList{records.at(1), records.at(3)}));
    // Borrowed values outlive the store through the records that hold them.
    const RecordList owners = closed.store().records().valueOwners();
    RecordDict copy;
    // `copy` borrows bob's values instead of reading them anew.
    copy.borrowValuesOf(*records.at(2));
    // Reopening lazily with an empty path drops the store's records, yet the borrowed value still
    // reads "bob".
    ASSERT_TRUE(closed.openLazily(QString()));
    EXPECT_EQ(copy.value(name).toString(), QStringLiteral("bob"));
}

// Times read with the rows looked at note what a read of every value notes, and keep the values
// of the fields asked for alone.
TEST_F(ClosedBundleTest, timesReadWithTheirRowsLookedAtNoteWhatAWholeReadNotes)
{
    const qint64 name = addField(QStringLiteral("Name"), FieldType::SmallText);
    const qint64 price = addField(QStringLiteral("Price"), FieldType::Number);
    const qint64 seen = addField(QStringLiteral("Seen"), FieldType::DateTime);
    // Six rows n0 to n5, with prices 0 to 5.
    for (int i = 0; i < 6; ++i)
        ASSERT_GT(db.records().addRecordToDb(recordFor(
                      db, {{name, QStringLiteral("n%1").arg(i)}, {price, QString::number(i)}})),
                  0);
    // Values a copy of the rows stores otherwise, or leaves to an add.
    exec(bundle, QStringLiteral("UPDATE data_table SET `%1` = CAST(X'C328' AS TEXT) WHERE id = 2")
                     .arg(name));
    // Each planted value has a different kind from what the records store writes, so both kinds of
    // read have something to note.
    exec(bundle, QStringLiteral("UPDATE data_table SET `%1` = 12 WHERE id = 3").arg(price));
    exec(bundle, QStringLiteral("UPDATE data_table SET `%1` = 'a,b,c' WHERE id = 4").arg(seen));
    exec(bundle, QStringLiteral("UPDATE data_table SET `%1` = 1e20 WHERE id = 5").arg(price));
    ClosedBundle whole;
    ASSERT_TRUE(whole.openAsItIsToReadAll(bundle));
    // The whole read, with its note, is the reference for the note from the time read.
    ASSERT_TRUE(whole.readRecords(true));
    ClosedBundle closed;
    ASSERT_TRUE(closed.openAsItIsToReadAll(bundle));
    // Reads times while looking at the rows, and keeps only the Price values.
    ASSERT_TRUE(closed.readRecordTimes(true, {price}));
    EXPECT_FALSE(closed.store().records().valuesLoaded());
    const auto& expected = whole.store().records().lastRead();
    const auto& noted = closed.store().records().lastRead();
    ASSERT_TRUE(expected && noted);
    EXPECT_EQ(noted->byThemselves, expected->byThemselves);
    EXPECT_EQ(noted->otherwise, expected->otherwise);
    EXPECT_EQ(noted->rows, expected->rows);
    EXPECT_EQ(noted->file, expected->file);
    // At least one list in the note is non-empty, so the comparisons above are not merely between
    // two empty notes.
    EXPECT_FALSE(noted->byThemselves.isEmpty() && noted->otherwise.isEmpty());
    const RecordList& records = closed.store().records().dbData();
    ASSERT_EQ(records.size(), whole.store().records().dbData().size());
    for (qsizetype i = 0; i < records.size(); ++i) {
        // Every record holds Price alone, with the value the whole read gave.
        EXPECT_EQ(records.at(i)->fieldIds(), QList<qint64>{price});
        EXPECT_EQ(records.at(i)->value(price),
                  whole.store().records().dbData().at(i)->value(price));
    }
}

// Some fields' values, or every value of some rows, are taken only from the rows first read.
TEST_F(ClosedBundleTest, valuesOfSomeFieldsOrRowsAreTakenOnlyFromTheRowsFirstRead)
{
    const qint64 name = addField(QStringLiteral("Name"), FieldType::SmallText);
    QList<qint64> ids;
    for (const char* text : {"anna", "bob", "cleo"}) {
        ids << db.records().addRecordToDb(recordFor(db, {{name, QString::fromUtf8(text)}}));
        ASSERT_GT(ids.last(), 0);
    }
    struct Case {
        const char* change;
        const char* sql; // %1: the ID of the row of `row`
        int row;         // 0 anna, 1 bob, 2 cleo
        bool rowsTaken;  // the values of anna's and cleo's rows
    };
    // Bumping edit_date marks a row as changed since its times were read.
    const char* const edit = "UPDATE data_table SET edit_date = edit_date + 1 WHERE id = %1";
    // Only the first case leaves the file untouched; the SELECT is a change that changes nothing.
    const Case cases[] = {
        {"nothing", "SELECT %1", 0, true},
        {"another row edited", edit, 1, true},
        {"a row asked for edited", edit, 2, false},
        {"a row asked for gone", "DELETE FROM data_table WHERE id = %1", 0, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.change);
        // Each case gets its own copy of the database, so earlier cases' edits and deletions do
        // not carry over. The index comes from the case's position in `cases`.
        const QString copy =
            QDir(dir->path()).filePath(QStringLiteral("copy_") + QString::number(&c - cases));
        ASSERT_TRUE(QDir().mkpath(copy));
        ASSERT_TRUE(QFile::copy(QDir(bundle).filePath(QStringLiteral("database.db")),
                                QDir(copy).filePath(QStringLiteral("database.db"))));
        ClosedBundle closed;
        ASSERT_TRUE(closed.openAsItIs(copy));
        ASSERT_TRUE(closed.readRecordTimes());
        // The change lands after the times were read and before any value read.
        exec(copy, QString::fromUtf8(c.sql).arg(ids.at(c.row)));
        // Reading a field's values succeeds only when no row at all changed: even an edit to bob,
        // who was not asked for, makes it refuse.
        EXPECT_EQ(closed.readValuesOfFields({name}), &c == cases);
        // Reading the values of anna's and cleo's rows succeeds unless one of those two rows was
        // edited or deleted.
        EXPECT_EQ(closed.readValuesOfRecords({ids.at(0), ids.at(2)}), c.rowsTaken);
        // Partial reads never count as all values loaded.
        EXPECT_FALSE(closed.store().records().valuesLoaded());
        // Returns "none" for an ID not in memory. The deletion case expects an empty name instead,
        // so anna's record stays in memory after her row is gone.
        const auto nameOf = [&](qint64 id) {
            for (const RecordPtr& record : closed.store().records().dbData())
                if (record->recId == id)
                    return record->value(name).toString();
            return QStringLiteral("none");
        };
        EXPECT_EQ(nameOf(ids.at(0)), c.rowsTaken ? QStringLiteral("anna") : QString());
        // Bob's name arrives only through the field read, which succeeds only in the first case.
        EXPECT_EQ(nameOf(ids.at(1)), &c == cases ? QStringLiteral("bob") : QString());
        EXPECT_EQ(nameOf(ids.at(2)), c.rowsTaken ? QStringLiteral("cleo") : QString());
    }
}

TEST_F(ClosedBundleTest, valuesOfRowsThatChangedSinceTheirTimesWereReadAreRefused)
{
    const qint64 name = addField(QStringLiteral("Name"), FieldType::SmallText);
    ASSERT_GT(db.records().addRecordToDb(recordFor(db, {{name, QStringLiteral("anna")}})), 0);
    struct Case {
        const char* change;
        const char* sql;
    };
    // Each change, whether an insert, an edit or a delete, happens between the time read and the
    // value read.
    const Case cases[] = {
        {"a row added", "INSERT INTO data_table (create_date, edit_date) VALUES (5, 0)"},
        {"a row edited", "UPDATE data_table SET edit_date = edit_date + 1 WHERE id = 1"},
        {"a row gone", "DELETE FROM data_table WHERE id = 2"},
    };
    // All cases share one bundle, so changes pile up; each case reopens and rereads the times
    // first, so only its own change falls in between.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.change);
        ClosedBundle closed;
        ASSERT_TRUE(closed.openAsItIs(bundle));
        ASSERT_TRUE(closed.readRecordTimes());
        const qsizetype before = closed.store().records().dbData().size();
        exec(bundle, QString::fromUtf8(c.sql));
        // The values are refused because the rows no longer match the times read.
        EXPECT_FALSE(closed.readRecordValues());
        EXPECT_FALSE(closed.store().records().valuesLoaded());
        // After the refusal the same records remain, with no rows added, none removed, and no
        // values filled.
        EXPECT_EQ(closed.store().records().dbData().size(), before);
        for (const RecordPtr& record : closed.store().records().dbData())
            EXPECT_TRUE(record->fieldIds().isEmpty());
    }
}
