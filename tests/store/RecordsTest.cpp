/*
 * Tests of the record store reached through db.records(): records are added, changed, deleted and
 * loaded, and each result is checked twice, once against the SQL row read straight from the bundle
 * file with query and queryType, and once against the RecordDict kept in memory. StoreTest
 * supplies the database, its file path and the helpers openNew, addField, recordFor and changeFor.
 * LoadedRecordsTest fills 1500 rows by SQL and loads them in SetUp, so its tests start from a load
 * that the store did not write itself. Further tests check that copies, moves, changes and
 * removals on those loaded records stay apart from one another and from the memory the load
 * released. Other tests compare a load against a single pass of RecordTableReader::readAll over a
 * large table, including tables with gaps, negative, null or fractional IDs, or no rowid.
 */
#include "ImageCache.h"
#include "RecordTableReader.h"
#include "SQLiteHelper.h"
#include "StoreFixture.h"
#include "TestSupport.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <tiffio.h>

#include <algorithm>
#include <bit>
#include <charconv>
#include <clocale>
#include <cmath>
#include <cstdio>
#include <iomanip>
#include <limits>
#include <memory>
#include <random>
#include <vector>

using namespace storetest;
using testsupport::readFile;

namespace {

// Quotes a field ID as a column name for SQL, since the columns of data_table are named by field
// ID; col(12) gives `12`.
QString col(qint64 id)
{
    return QStringLiteral("`%1`").arg(id);
}

// The TIFF compression scheme of a file; -1 when it is no TIFF.
int tiffCompression(const QString& path)
{
    // libtiff reports errors through process-wide handlers; setting them to null keeps a failed
    // open of a non-TIFF file, such as a plain JPEG, silent, so the caller only sees the -1. The
    // handlers stay null after the call.
    TIFFSetErrorHandler(nullptr);
    TIFFSetWarningHandler(nullptr);
    TIFF* tif = TIFFOpen(path.toUtf8().constData(), "r");
    if (!tif)
        return -1;
    // If the tag cannot be read, the value stays 0 and 0 is returned.
    uint16_t compression = 0;
    TIFFGetField(tif, TIFFTAG_COMPRESSION, &compression);
    TIFFClose(tif);
    return compression;
}

bool isJpeg(const QString& path)
{
    // A JPEG file starts with the start-of-image marker FF D8, and the next marker then begins
    // with FF.
    return readFile(path).startsWith("\xFF\xD8\xFF");
}

// The form in which a Password field reads back from the store: its text under "t" and false under
// "s".
QVariantMap password(const QString& text)
{
    return {{"t", text}, {"s", false}};
}

} // namespace

// For each field type, adds one value and then changes it to another, and checks the SQLite
// storage class of the column, the value in memory and the value after each reload.
TEST_F(StoreTest, everyFieldTypeRoundTrips)
{
    // afterAdd and afterChange differ from added and changed only where the store alters a value:
    // a Password comes back as a map, a FixedSeparator keeps its first value, and a long
    // Calculation reads back with 15 significant digits.
    struct Case {
        FieldType type;
        QVariant added;
        QVariant afterAdd; // read back by the next load
        QVariant changed;
        QVariant afterChange;
        QString storedKind;  // SQLite type of the added value
        QString changedKind; // and of the changed one
    };
    // The storage class can change with a write: a Choose value is stored as an integer when added
    // and as a real when changed, and a Calculation goes from text to real.
    const Case cases[] = {
        {FieldType::Main, "Alice", "Alice", "Bob", "Bob", "text", "text"},
        {FieldType::SmallText, "O'Neil, \"q\"", "O'Neil, \"q\"", "x'); --", "x'); --", "text",
         "text"},
        {FieldType::LargeText, "two\nlines", "two\nlines", "", "", "text", "text"},
        {FieldType::Number, "3.14159265", "3.14159265", "0.0000004", "0.0000004", "real", "real"},
        {FieldType::Date, "1700000000", "1700000000", "1700000000.5", "1700000000.5", "text",
         "text"},
        {FieldType::Time, "3600", "3600", "", "", "text", "text"},
        {FieldType::DateTime, QVariantList{"1700000000", "1700003600"},
         QVariantList{"1700000000", "1700003600"}, QVariantList{"1", "2"}, QVariantList{"1", "2"},
         "text", "text"},
        {FieldType::Choose, qint64(1), qint64(1), qint64(2), qint64(2), "integer", "real"},
        {FieldType::Separator, "", "", "s", "s", "text", "text"},
        {FieldType::NumberPair, QVariantList{1.5, 2.0}, QVariantList{1.5, 2.0},
         QVariantList{3.25, -1.0}, QVariantList{3.25, -1.0}, "text", "text"},
        {FieldType::Calculation, "14", "14", "0.3333333333333333", "0.333333333333333", "text",
         "real"},
        {FieldType::Email, "a@b.c", "a@b.c", "d@e.f", "d@e.f", "text", "text"},
        {FieldType::Link, "example.org", "example.org", "", "", "text", "text"},
        {FieldType::Checkbox, "1", "1", "0", "0", "text", "text"},
        {FieldType::Password, "secret", password("secret"), "new", password("new"), "text", "text"},
        {FieldType::Phone, "+41 1", "+41 1", "+1 2", "+1 2", "text", "text"},
        {FieldType::FixedSeparator, "fixed", "fixed", "changed", "fixed", "text", "text"},
    };
    openNew();
    QHash<qint64, QVariant> added, changed;
    QHash<qint64, const Case*> byField;
    for (const Case& c : cases) {
        // A Choose field needs its list of choices, and the stored values 1 and 2 pick from it;
        // every other type gets an empty list.
        const QVariant fs = c.type == FieldType::Choose ? QVariant(QVariantList{"a", "b", "c"})
                                                        : QVariant(QVariantList{});
        const qint64 id = addField(QStringLiteral("F%1").arg(fieldTypeCode(c.type)), c.type, fs);
        added.insert(id, c.added);
        changed.insert(id, c.changed);
        // The pointers point into cases, which lives until the end of the test, so they stay valid
        // in every loop below.
        byField.insert(id, &c);
    }
    // Creation time 1000.25 and modification time 0 are passed in; after the reload below, created
    // reads exactly 1000.25 and modified stays 0.
    const qint64 rec = db.records().addRecordToDb(recordFor(db, added, 1000.25, 0));
    ASSERT_GT(rec, 0);
    for (auto it = byField.cbegin(); it != byField.cend(); ++it) {
        const Case& c = *it.value();
        SCOPED_TRACE(c.type);
        // typeof() of the column in the one row, for example "text" for the Main value "Alice".
        EXPECT_EQ(queryType(bundle, QStringLiteral("SELECT %1 FROM data_table").arg(col(it.key()))),
                  c.storedKind);
        // The record just added is the last one in memory. Its Password value is already in map
        // form before any reload, while every other value is kept as it was given.
        const QVariant inMemory = db.records().dbData().last()->value(it.key());
        EXPECT_EQ(inMemory, c.type == FieldType::Password ? QVariant(password("secret")) : c.added);
    }

    // Reloading reads every value back from the stored text, which is where afterAdd can differ
    // from added.
    ASSERT_TRUE(db.records().loadDbData());
    ASSERT_EQ(db.records().dbData().size(), 1);
    RecordPtr record = db.records().dbData().first();
    EXPECT_EQ(record->recId, rec);
    EXPECT_EQ(record->created, 1000.25);
    EXPECT_EQ(record->modified, 0);
    for (auto it = byField.cbegin(); it != byField.cend(); ++it) {
        SCOPED_TRACE(it.value()->type);
        EXPECT_EQ(record->value(it.key()), it.value()->afterAdd);
    }

    // The change stamps modified at once in memory. After the reload it reads above 1e9 seconds,
    // that is, a present-day Unix time and not the 0 the record was added with.
    ASSERT_TRUE(db.records().modifyRecordFields(byField.keys(), changeFor(db, changed), rec));
    EXPECT_GT(db.records().dbData().first()->modified, 0);
    ASSERT_TRUE(db.records().loadDbData());
    record = db.records().dbData().first();
    EXPECT_GT(record->modified, 1e9);
    for (auto it = byField.cbegin(); it != byField.cend(); ++it) {
        SCOPED_TRACE(it.value()->type);
        EXPECT_EQ(record->value(it.key()), it.value()->afterChange);
        EXPECT_EQ(queryType(bundle, QStringLiteral("SELECT %1 FROM data_table").arg(col(it.key()))),
                  it.value()->changedKind);
    }
}

// With no values given, a Number is empty text in memory but stored as something whose double is
// 0, and a DateTime is stored as "," (two empty parts joined by the comma).
TEST_F(StoreTest, emptyAndUnsetValues)
{
    openNew();
    const qint64 number = addField("N", FieldType::Number);
    const qint64 stamp = addField("D", FieldType::DateTime);
    const qint64 rec = db.records().addRecordToDb(recordFor(db));
    EXPECT_EQ(db.records().dbData().first()->value(number), QVariant(QString()));
    EXPECT_EQ(query(bundle, "SELECT " + col(number) + " FROM data_table").toDouble(), 0.0);
    EXPECT_EQ(query(bundle, "SELECT " + col(stamp) + " FROM data_table"), ",");
    ASSERT_TRUE(db.records().loadDbData());
    EXPECT_EQ(db.records().recordDataForID(rec)->value(number).toDouble(), 0.0);
    // After the reload, the number is no longer the empty text the memory held before, although it
    // still converts to 0.
    EXPECT_FALSE(db.records().recordDataForID(rec)->value(number).toString().isEmpty());
    EXPECT_EQ(db.records().recordDataForID(rec)->value(stamp), QVariant(QVariantList{"", ""}));
    // A creation time of 0 means now.
    EXPECT_GT(db.records().recordDataForID(rec)->created, 0);
}

// A time as stored is what its six-decimal text reads back as, whichever way it is worked out.
TEST(StoredTime, isWhatTheSixDecimalTextOfTheTimeReadsBackAs)
{
    // Writes the time in fixed notation with six decimals, then parses that text back. 400
    // characters hold even 1e300, which takes 301 digits before the point. For example, 1e-7 gives
    // "0.000000" and thus 0, and -4e-7 gives "-0.000000" and thus -0.0.
    const auto throughText = [](double seconds) {
        char text[400];
        const auto written =
            std::to_chars(text, text + sizeof text, seconds, std::chars_format::fixed, 6);
        double stored = 0;
        std::from_chars(text, written.ptr, stored);
        return stored;
    };
    // Signed zeros, values below and at half a microsecond, and values around 2^52 and 2^53
    // microseconds (4503599627.370496 and 9007199254.740992 seconds), where doubles stop holding
    // fractions of a microsecond and then whole microseconds.
    std::vector<double> times{0.0,
                              -0.0,
                              1.0,
                              -1.0,
                              1e-7,
                              -4e-7,
                              5e-7,
                              0.0000015,
                              2.5e-6,
                              1.0000005,
                              123.4567895,
                              1700000000.0,
                              1700000000.1234565,
                              -1700000000.9876545,
                              4503599627.370495,
                              4503599627.370497,
                              9007199254.740993,
                              1e15,
                              1e300,
                              -1e300,
                              std::numeric_limits<double>::min(),
                              std::numeric_limits<double>::denorm_min()};
    // A fixed seed makes the random times the same on every run.
    std::mt19937_64 random(51);
    std::uniform_real_distribution<double> clock(0, 2e9);
    // Whole microseconds from 0 up to 2e15, which is 2e9 seconds.
    std::uniform_int_distribution<qint64> micros(0, qint64(2e15));
    for (int i = 0; i < 200000; ++i) {
        times.push_back(clock(random));
        // Right at and around a half microsecond, where rounding the product may go either way.
        const double half = (double(micros(random)) + 0.5) / 1e6;
        times.push_back(half);
        // The doubles just below and just above the half, where six-decimal text rounds to
        // different neighbours.
        times.push_back(std::nextafter(half, 0.0));
        times.push_back(std::nextafter(half, 1e300));
        times.push_back(-half);
    }
    for (const double time : times) {
        const double expected = throughText(time);
        const double stored = RecordStore::storedTime(time);
        // Comparing the bits also tells -0.0 from 0.0. About a million times are checked (22 fixed
        // ones plus 5 for each of 200000 rounds), and ASSERT stops at the first mismatch instead
        // of reporting every one.
        ASSERT_EQ(std::bit_cast<quint64>(stored), std::bit_cast<quint64>(expected))
            << std::setprecision(17) << time << " gives " << stored << ", its text " << expected;
    }
    // NaN and infinity have no six-decimal text to compare with, so they are checked on their own:
    // NaN stays NaN and infinity stays infinity.
    EXPECT_TRUE(std::isnan(RecordStore::storedTime(std::numeric_limits<double>::quiet_NaN())));
    EXPECT_EQ(RecordStore::storedTime(std::numeric_limits<double>::infinity()),
              std::numeric_limits<double>::infinity());
}

// A change that lists only the creation time, the modification time and a FixedSeparator writes
// none of these values; only edit_date is set.
TEST_F(StoreTest, aChangeOfTimesAndFixedSeparatorsOnlyStampsTheRecord)
{
    openNew();
    const qint64 fixed = addField("S", FieldType::FixedSeparator);
    const qint64 rec = db.records().addRecordToDb(recordFor(db, {{fixed, "kept"}}, 50, 0));
    // The time entries go with field ID 0 in the ID list below, as fieldsIDsForRecord shows for
    // the two trailing time entries in lookupsInAValueList.
    RecordValues change{FieldValue::creationTime(7),
                        FieldValue::modificationTime(8),
                        {*db.structure().fieldDictionaryForID(fixed), "lost"}};
    ASSERT_TRUE(db.records().modifyRecordFields({0, fixed}, change, rec));
    EXPECT_EQ(query(bundle, "SELECT " + col(fixed) + " FROM data_table"), "kept");
    EXPECT_EQ(query(bundle, "SELECT create_date FROM data_table").toDouble(), 50);
    // The 8 given for the modification time is ignored; edit_date gets a present-day time.
    EXPECT_GT(query(bundle, "SELECT edit_date FROM data_table").toDouble(), 1e9);
}

// An added picture is stored as a JPEG-compressed TIFF, both the small file and the
// full-resolution copy; a changed picture is a plain JPEG and reuses the image ID.
TEST_F(StoreTest, picturesAreTiffWhenAddedAndJpegWhenChanged)
{
    openNew();
    const qint64 name = addField("Name", FieldType::Main);
    const qint64 photo = addField("Photo", FieldType::Image);
    // pictureValue takes the picture and, as second argument, the full-resolution picture.
    const qint64 rec = db.records().addRecordToDb(recordFor(
        db, {{name, "x"}, {photo, FieldValue::pictureValue(testPicture(), testPicture(64, 48))}}));
    ASSERT_GT(rec, 0);
    const qint64 imageId = db.records().recordDataForID(rec)->value(photo).toLongLong();
    ASSERT_GT(imageId, 0);
    // The column holds the image ID, with storage class text.
    EXPECT_EQ(queryType(bundle, "SELECT " + col(photo) + " FROM data_table"), "text");
    EXPECT_EQ(tiffCompression(db.imagePath(imageId)), COMPRESSION_JPEG);
    EXPECT_EQ(tiffCompression(db.fullResolutionImagePath(imageId)), COMPRESSION_JPEG);
    // The small image, read through the shared cache, is 16×12; the replacement checks below rely
    // on this entry having been cached.
    EXPECT_EQ(ImageCache::sharedCache().getImage(db.imagePath(imageId)).size(), QSize(16, 12));

    // Replaced: same ID, JPEG, no full-resolution copy left, cache entry dropped.
    ASSERT_TRUE(db.records().modifyRecordFields(
        {photo}, changeFor(db, {{photo, FieldValue::pictureValue(testPicture(20, 10, Qt::blue))}}),
        rec));
    // The replacement reuses the image ID, drops the full-resolution file because the new value
    // has none, and removes the cache entry, so the next read gets the new 20×10 picture and not
    // the cached old one.
    EXPECT_EQ(db.records().recordDataForID(rec)->value(photo).toLongLong(), imageId);
    EXPECT_TRUE(isJpeg(db.imagePath(imageId)));
    EXPECT_FALSE(QFile::exists(db.fullResolutionImagePath(imageId)));
    EXPECT_FALSE(ImageCache::sharedCache().cachedPaths().contains(db.imagePath(imageId)));
    EXPECT_EQ(ImageCache::sharedCache().getImage(db.imagePath(imageId)).size(), QSize(20, 10));

    // Removed: files gone, 0 stored.
    ASSERT_TRUE(
        db.records().modifyRecordFields({photo}, changeFor(db, {{photo, QVariantList{}}}), rec));
    EXPECT_FALSE(QFile::exists(db.imagePath(imageId)));
    EXPECT_EQ(query(bundle, "SELECT " + col(photo) + " FROM data_table").toLongLong(), 0);
    EXPECT_EQ(db.records().recordDataForID(rec)->value(photo).toLongLong(), 0);

    // A new picture on a record without one takes a new ID.
    ASSERT_TRUE(db.records().modifyRecordFields(
        {photo}, changeFor(db, {{photo, FieldValue::pictureValue(testPicture(), testPicture())}}),
        rec));
    const qint64 newId = db.records().recordDataForID(rec)->value(photo).toLongLong();
    EXPECT_GT(newId, 0);
    EXPECT_TRUE(isJpeg(db.imagePath(newId)));
    EXPECT_TRUE(isJpeg(db.fullResolutionImagePath(newId)));
}

// A picture that cannot be written fails its save, and the database names no file that is not
// there: a replaced picture keeps its old file, a new one leaves no row.
TEST_F(StoreTest, aPictureThatCannotBeWrittenFailsTheSaveAndChangesNothing)
{
    // The record starts with one picture whose file bytes and edit_date serve as the reference.
    openNew();
    const qint64 name = addField("Name", FieldType::Main);
    const qint64 photo = addField("Photo", FieldType::Image);
    const qint64 rec = db.records().addRecordToDb(
        recordFor(db, {{name, "x"}, {photo, FieldValue::pictureValue(testPicture())}}));
    ASSERT_GT(rec, 0);
    const qint64 imageId = db.records().recordDataForID(rec)->value(photo).toLongLong();
    const auto bytesOf = [](const QString& path) {
        QFile file(path);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    };
    const QByteArray kept = bytesOf(db.imagePath(imageId));
    ASSERT_FALSE(kept.isEmpty());
    const QVariant stamp = query(bundle, "SELECT edit_date FROM data_table");

    // The replacement cannot be written beside the old file.
    ASSERT_TRUE(QDir().mkpath(db.imagePath(imageId) + ".saving"));
    EXPECT_FALSE(db.records().modifyRecordFields(
        {photo, name},
        changeFor(db, {{photo, FieldValue::pictureValue(testPicture(20, 10, Qt::blue))},
                       {name, "changed"}}),
        rec));
    // The blocking directory is removed before the checks so the old picture's file can be read as
    // before.
    ASSERT_TRUE(QDir(db.imagePath(imageId) + ".saving").removeRecursively());
    EXPECT_EQ(bytesOf(db.imagePath(imageId)), kept);
    EXPECT_EQ(query(bundle, "SELECT " + col(name) + " FROM data_table"), "x");
    EXPECT_EQ(query(bundle, "SELECT edit_date FROM data_table"), stamp);
    EXPECT_EQ(db.records().recordDataForID(rec)->value(name), QVariant("x"));

    // No picture can be written at all: a file stands where the pictures' folder was.
    const QString images = QFileInfo(db.imagePath(imageId)).path();
    // With a plain file where the pictures' folder was, no picture file can be created at all.
    ASSERT_TRUE(QDir().rename(images, images + ".moved"));
    QFile blocker(images);
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    // Adding fails with -1, and neither the table nor the list in memory gains a record.
    EXPECT_EQ(db.records().addRecordToDb(
                  recordFor(db, {{name, "y"}, {photo, FieldValue::pictureValue(testPicture())}})),
              -1);
    EXPECT_EQ(query(bundle, "SELECT count(*) FROM data_table").toLongLong(), 1);
    EXPECT_EQ(db.records().dbData().size(), 1);
    // Removing the picture needs no new file, so it succeeds even now and leaves 0 in the row.
    ASSERT_TRUE(
        db.records().modifyRecordFields({photo}, changeFor(db, {{photo, QVariantList{}}}), rec));
    // A new picture on the now empty field fails, and 0 stays both in the row and in memory.
    EXPECT_FALSE(db.records().modifyRecordFields(
        {photo}, changeFor(db, {{photo, FieldValue::pictureValue(testPicture())}}), rec));
    EXPECT_EQ(query(bundle, "SELECT " + col(photo) + " FROM data_table").toLongLong(), 0);
    EXPECT_EQ(db.records().recordDataForID(rec)->value(photo).toLongLong(), 0);
    // Puts the pictures' folder back where it was.
    QFile::remove(images);
    QDir().rename(images + ".moved", images);
}

// Values of an Image field that are no picture: an integer is stored as it is, with storage class
// integer; every other case stores 0 as text. No file is written for any of them.
TEST_F(StoreTest, imageValuesThatAreNoPicture)
{
    struct Case {
        QVariant value;
        qint64 stored;
        QString kind;
    };
    const Case cases[] = {{qint64(77), 77, "integer"},
                          {QVariantList{0}, 0, "text"},
                          {QVariantList{}, 0, "text"},
                          {QVariant(), 0, "text"},
                          {QVariantList{"no picture"}, 0, "text"}};
    openNew();
    const qint64 photo = addField("Photo", FieldType::Image);
    for (const Case& c : cases) {
        const qint64 rec = db.records().addRecordToDb(recordFor(db, {{photo, c.value}}));
        ASSERT_GT(rec, 0);
        EXPECT_EQ(db.records().recordDataForID(rec)->value(photo), QVariant(c.stored));
        const QString sql =
            QStringLiteral("SELECT %1 FROM data_table WHERE id = %2").arg(col(photo)).arg(rec);
        EXPECT_EQ(query(bundle, sql).toLongLong(), c.stored);
        EXPECT_EQ(queryType(bundle, sql), c.kind);
    }
    // The images folder is still empty after all five adds.
    EXPECT_TRUE(QDir(db.imagesPath()).isEmpty());
}

// A batch add is all or nothing: one refused row undoes the rows already inserted and the picture
// files already written, and leaves memory as it was.
TEST_F(StoreTest, aFailingRecordLeavesTheWholeAddUndone)
{
    openNew();
    const qint64 name = addField("Name", FieldType::Main);
    const qint64 photo = addField("Photo", FieldType::Image);
    ASSERT_GT(db.records().addRecordToDb(recordFor(db, {{name, "existing"}})), 0);
    const SQLiteHelper::TestHook::TriggersRun triggersRun; // the file refuses through a trigger
    // The trigger refuses only the row named "record 250", halfway through the batch and right
    // after record 249, whose picture is written by then.
    exec(bundle, QStringLiteral("CREATE TRIGGER refuse BEFORE INSERT ON data_table WHEN NEW.%1 = "
                                "'record 250' BEGIN SELECT RAISE(ABORT, 'refused'); END")
                     .arg(col(name)));
    QList<RecordValues> records;
    for (int i = 1; i <= 500; ++i) {
        QHash<qint64, QVariant> values{{name, QStringLiteral("record %1").arg(i)}};
        // Pictures go on records 50, 100, …, 500 and on 249, eleven in all.
        if (i % 50 == 0 || i == 249)
            values.insert(photo, FieldValue::pictureValue(testPicture()));
        records.append(recordFor(db, values));
    }
    const QStringList picturesBefore = QDir(db.imagesPath()).entryList(QDir::Files);
    // The failed add leaves the one earlier row, the one record in memory and the same picture
    // files.
    EXPECT_FALSE(db.records().addRecordsToDb(records));
    EXPECT_EQ(query(bundle, "SELECT count(*) FROM data_table").toLongLong(), 1);
    EXPECT_EQ(db.records().dbData().size(), 1);
    EXPECT_EQ(QDir(db.imagesPath()).entryList(QDir::Files), picturesBefore);

    exec(bundle, "DROP TRIGGER refuse");
    // Without the trigger, the same 500 records are added: 501 rows, and 11 files because these
    // pictures have no full-resolution copy.
    EXPECT_TRUE(db.records().addRecordsToDb(records));
    EXPECT_EQ(query(bundle, "SELECT count(*) FROM data_table").toLongLong(), 501);
    EXPECT_EQ(db.records().dbData().size(), 501);
    EXPECT_EQ(QDir(db.imagesPath()).entryList(QDir::Files).size(), 11);
}

// recordFor gives one entry for each field plus the time entries; dropping the last entry leaves a
// list of the wrong length, which the add refuses with -1 and no row.
TEST_F(StoreTest, aRecordOfTheWrongShapeIsRefused)
{
    openNew();
    addField("Name", FieldType::Main);
    RecordValues record = recordFor(db);
    record.removeLast();
    EXPECT_EQ(db.records().addRecordToDb(record), -1);
    EXPECT_EQ(query(bundle, "SELECT count(*) FROM data_table").toLongLong(), 0);
}

// Deleting is all or nothing as well: if one row is refused, no record leaves the table or memory
// and no picture file is deleted; IDs that match no record are skipped.
TEST_F(StoreTest, deletingRecords)
{
    openNew();
    const qint64 name = addField("Name", FieldType::Main);
    const qint64 photo = addField("Photo", FieldType::Image);
    const qint64 a = db.records().addRecordToDb(recordFor(
        db, {{name, "a"}, {photo, FieldValue::pictureValue(testPicture(), testPicture())}}));
    const qint64 b = db.records().addRecordToDb(recordFor(db, {{name, "b"}}));
    const qint64 c = db.records().addRecordToDb(recordFor(db, {{name, "c"}}));
    const qint64 imageId = db.records().recordDataForID(a)->value(photo).toLongLong();

    const SQLiteHelper::TestHook::TriggersRun triggersRun; // the file refuses through a trigger
    exec(bundle,
         QStringLiteral("CREATE TRIGGER refuse BEFORE DELETE ON data_table WHEN OLD.id = %1 "
                        "BEGIN SELECT RAISE(ABORT, 'refused'); END")
             .arg(c));
    // The delete of a is undone too, so a keeps its picture file.
    EXPECT_FALSE(db.records().deleteRecordWithIDs({a, c}));
    EXPECT_EQ(db.records().recordIDs(), QList<qint64>({a, b, c}));
    EXPECT_EQ(query(bundle, "SELECT count(*) FROM data_table").toLongLong(), 3);
    EXPECT_TRUE(QFile::exists(db.imagePath(imageId)));
    exec(bundle, "DROP TRIGGER refuse");

    // 9999 matches no record and does not make the delete fail.
    EXPECT_TRUE(db.records().deleteRecordWithIDs({a, 9999, c}));
    EXPECT_EQ(db.records().recordIDs(), QList<qint64>({b}));
    EXPECT_EQ(query(bundle, "SELECT count(*) FROM data_table").toLongLong(), 1);
    EXPECT_FALSE(QFile::exists(db.imagePath(imageId)));
    EXPECT_FALSE(QFile::exists(db.fullResolutionImagePath(imageId)));
    // Indexes follow the list left in memory: b moves to index 0, and a missing ID gives -1 and a
    // null record.
    EXPECT_EQ(db.records().recordIndexForID(b), 0);
    EXPECT_EQ(db.records().recordIndexForID(a), -1);
    EXPECT_EQ(db.records().recordDataForID(a), nullptr);

    // Rows only: the list in memory stays.
    EXPECT_TRUE(db.records().lazyDeleteRecords({db.records().recordDataForID(b)}));
    EXPECT_EQ(query(bundle, "SELECT count(*) FROM data_table").toLongLong(), 0);
    EXPECT_EQ(db.records().recordIDs(), QList<qint64>({b}));
}

// A load that fails partway leaves the previously loaded list in memory unchanged.
TEST_F(StoreTest, aReadErrorLoadsNothing)
{
    openNew();
    const qint64 name = addField("Name", FieldType::Main);
    for (const char* n : {"a", "b", "c"})
        ASSERT_GE(db.records().addRecordToDb(recordFor(db, {{name, n}})), 0);
    ASSERT_TRUE(db.records().loadDbData());
    const RecordList before = db.records().dbData();
    // The view stands in for the table, and its row 2 computes abs() of the smallest 64-bit
    // integer, which SQLite refuses with an integer overflow error while stepping through the
    // rows, after row 1 has already been read.
    exec(bundle,
         QStringLiteral("ALTER TABLE data_table RENAME TO real_data; CREATE VIEW data_table "
                        "AS SELECT id, create_date, edit_date, CASE WHEN id = 2 THEN "
                        "abs(-9223372036854775807 - 1) ELSE %1 END AS %1 FROM real_data")
             .arg(col(name)));
    EXPECT_FALSE(db.records().loadDbData());
    EXPECT_EQ(db.records().dbData(), before);
}

// Static lookups work on a record's value list before it is added; the last part shows that
// setData changes only memory and that uniqueImageID names an unused image.
TEST_F(StoreTest, lookupsInAValueList)
{
    openNew();
    const qint64 name = addField("Name", FieldType::Main);
    const qint64 photo = addField("Photo", FieldType::Image);
    const RecordValues record = recordFor(
        db, {{name, "x"}, {photo, FieldValue::pictureValue(testPicture(), testPicture(8, 8))}});
    // The two trailing 0 IDs are the time entries; the entry at index 2 is the creation time.
    EXPECT_EQ(RecordStore::fieldsIDsForRecord(record), QList<qint64>({name, photo, 0, 0}));
    EXPECT_EQ(RecordStore::recordStructure(record).at(1).name, "Photo");
    EXPECT_EQ(RecordStore::indexOfFieldID(photo, record), 1);
    EXPECT_EQ(RecordStore::indexOfFieldID(4711, record), -1);
    EXPECT_EQ(RecordStore::fieldTypeForFieldAtIndex(2, record),
              fieldTypeCode(FieldType::CreationTime));
    EXPECT_EQ(RecordStore::dataForField(name, record), QVariant("x"));
    // imageForFieldID gives the small picture (16×12) and hiResImageForFieldID the second one
    // passed (8×8); for a field that is no picture, hiResImageForFieldID gives a null image.
    EXPECT_EQ(RecordStore::imageForFieldID(photo, record).size(), QSize(16, 12));
    EXPECT_EQ(RecordStore::hiResImageForFieldID(photo, record).size(), QSize(8, 8));
    EXPECT_TRUE(RecordStore::hiResImageForFieldID(name, record).isNull());

    const qint64 rec = db.records().addRecordToDb(record);
    // setData writes only to memory, so the row still holds "x".
    db.records().setData("memory only", name, rec);
    EXPECT_EQ(db.records().dataForField(name, rec), QVariant("memory only"));
    EXPECT_EQ(query(bundle, "SELECT " + col(name) + " FROM data_table"), "x");
    const qint64 imageId = db.records().uniqueImageID();
    EXPECT_GT(imageId, 0);
    // The ID is below 2^31, and no file exists yet at its path.
    EXPECT_LT(imageId, qint64(1) << 31);
    EXPECT_FALSE(QFile::exists(db.imagePath(imageId)));
}

// Under a C locale and a Qt default locale that write decimal commas, every number the store
// writes into SQL still uses a point.
TEST_F(StoreTest, literalsStayCorrectUnderACommaDecimalLocale)
{
    // The previous C locale is saved so it can be restored at the end of the test.
    const std::string previous = std::setlocale(LC_ALL, nullptr);
    if (!testsupport::setCLocale(LC_ALL, "de_DE.UTF-8"))
        GTEST_SKIP() << "no German locale installed";
    char probe[16];
    std::snprintf(probe, sizeof probe, "%.1f", 1.5);
    EXPECT_STREQ(probe, "1,5"); // the C library really writes decimal commas now
    const QLocale previousLocale;
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));

    openNew();
    // The general info table must exist before setEditDate below can write its edit time.
    EXPECT_TRUE(db.datesAndIcon().createGeneralInfoTable());
    const qint64 number = addField("N", FieldType::Number);
    const qint64 pair = addField("P", FieldType::NumberPair);
    // N / N, which gives 1 for any nonzero N, so after the change to 2.75 the rebuilt column holds
    // "1".
    const qint64 calc = addField(
        "C", FieldType::Calculation,
        CalculationToken::toStructure({CalculationToken::field(number), CalculationToken::oper('/'),
                                       CalculationToken::field(number)}));
    const qint64 rec = db.records().addRecordToDb(
        recordFor(db, {{number, "3.5"}, {pair, QVariantList{1.5, 2.25}}}, 1000.25, 2000.5));
    ASSERT_GT(rec, 0);
    ASSERT_TRUE(db.records().modifyRecordFields({number}, changeFor(db, {{number, "2.75"}}), rec));
    ASSERT_TRUE(db.calculations().rebuildAllCalculation());
    // 1500250 ms is 1500.25 s, the value read back from general_info below.
    EXPECT_TRUE(db.datesAndIcon().setEditDate(QDateTime::fromMSecsSinceEpoch(1500250, Qt::UTC)));

    EXPECT_EQ(query(bundle, "SELECT create_date FROM data_table").toDouble(), 1000.25);
    EXPECT_EQ(query(bundle, "SELECT " + col(number) + " FROM data_table").toDouble(), 2.75);
    // The pair is stored as text joined by a comma, so a decimal comma in either number would make
    // it unreadable.
    EXPECT_EQ(query(bundle, "SELECT " + col(pair) + " FROM data_table"), "1.5,2.25");
    EXPECT_EQ(query(bundle, "SELECT " + col(calc) + " FROM data_table"), "1");
    EXPECT_EQ(query(bundle, "SELECT edit FROM general_info").toDouble(), 1500.25);

    QLocale::setDefault(previousLocale);
    std::setlocale(LC_ALL, previous.c_str());
}

namespace {

// Rows 1..count made by SQL, each with values of its own number n (see loadedValue), one of
// them with a text far larger than the others.
struct ManyRows {
    // IDs of the seven fields that fill writes, set by LoadedRecordsTest::SetUp.
    qint64 main, notes, number, dateTime, pair, choice, secret;

    void fill(const QString& bundle, int count, int large) const
    {
        // Counts i from 1 to count with a recursive CTE and inserts row i with ID i, created i *
        // 1.5 and edited 0. Notes are i % 30 'y's, except row `large`, which gets 60000 zero bytes
        // as hex, that is 120000 '0's turned into 'x's. For i = 7: notes "yyyyyyy", number 1.75,
        // dateTime "7,8", pair "7.5,-7", choice 2, secret "pw7".
        exec(bundle,
             QStringLiteral(
                 "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < %1) "
                 "INSERT INTO data_table (id, create_date, edit_date, %2, %3, %4, %5, %6, %7, %8) "
                 "SELECT i, i * 1.5, 0, 'name ' || i, CASE WHEN i = %9 THEN "
                 "replace(hex(zeroblob(60000)), '0', 'x') ELSE substr('yyyyyyyyyyyyyyyyyyyyyyyy"
                 "yyyyyy', 1, i % 30) END, i * 0.25, i || ',' || (i + 1), i || '.5,' || -i, "
                 "i % 5, 'pw' || i FROM n")
                 .arg(count)
                 .arg(col(main), col(notes), col(number), col(dateTime), col(pair), col(choice),
                      col(secret))
                 .arg(large));
    }

    // Gives the value row n should load with, matching fill column by column.
    static QVariant loadedValue(qint64 field, const ManyRows& f, int n, int large)
    {
        if (field == f.main)
            return QStringLiteral("name %1").arg(n);
        if (field == f.notes)
            return n == large ? QString(120000, QLatin1Char('x'))
                              : QString(n % 30, QLatin1Char('y'));
        if (field == f.number) // as SQLite writes a real
            return n % 4 == 0 ? QStringLiteral("%1.0").arg(n / 4) : QString::number(n * 0.25);
        if (field == f.dateTime)
            return QVariantList{QString::number(n), QString::number(n + 1)};
        if (field == f.pair)
            return QVariantList{n + 0.5, double(-n)};
        if (field == f.choice)
            return qint64(n % 5);
        // Every other field ID is taken to be the Password field.
        return QVariantMap{{"t", QStringLiteral("pw%1").arg(n)}, {"s", false}};
    }

    QList<qint64> ids() const { return {main, notes, number, dateTime, pair, choice, secret}; }
};

// Loads 1500 rows written by SQL before each test.
class LoadedRecordsTest : public StoreTest {
protected:
    // kLarge is the row whose notes are 120000 characters long.
    static constexpr int kRows = 1500;
    static constexpr int kLarge = 700;

    void SetUp() override
    {
        StoreTest::SetUp();
        openNew();
        f.main = addField("Name", FieldType::Main);
        f.notes = addField("Notes", FieldType::LargeText);
        f.number = addField("Price", FieldType::Number);
        f.dateTime = addField("When", FieldType::DateTime);
        f.pair = addField("Pair", FieldType::NumberPair);
        f.choice = addField("Choice", FieldType::Choose, QVariantList{"a", "b", "c", "d", "e"});
        f.secret = addField("Secret", FieldType::Password);
        f.fill(bundle, kRows, kLarge);
        // Each test begins with the 1500 records in memory, in ID order, so the record with ID n
        // sits at index n - 1.
        ASSERT_TRUE(db.records().loadDbData());
        ASSERT_EQ(db.records().dbData().size(), kRows);
    }

    // The bytes of the record's name as it reads them.
    const char* nameBytes(const RecordDict& record) const
    {
        QList<qsizetype> offsets;
        // locateValues gives one offset for each asked ID, negative when the record lacks it.
        record.locateValues({f.main}, offsets);
        const auto text = record.utf8TextAt(offsets.at(0), false);
        return text ? text->data() : nullptr;
    }

    // Checks the ID, the times and every value of row n as fill wrote it.
    void expectValues(const RecordDict& record, int n) const
    {
        SCOPED_TRACE(n);
        EXPECT_EQ(record.recId, n);
        EXPECT_EQ(record.created, n * 1.5);
        EXPECT_EQ(record.modified, 0);
        for (const qint64 id : f.ids()) {
            SCOPED_TRACE(id);
            EXPECT_EQ(record.value(id), ManyRows::loadedValue(id, f, n, kLarge));
        }
    }

    ManyRows f{};
};

} // namespace

// Record n is read from index n - 1, so this also checks the order of the load.
TEST_F(LoadedRecordsTest, everyRecordOfALargeLoadComesWithItsOwnValues)
{
    for (int n = 1; n <= kRows; ++n)
        expectValues(*db.records().dbData().at(n - 1), n);
}

// Copying, copy-assigning and copying into a shared pointer each give a record whose name bytes
// have a new address; so do moving and move-assigning, compared with the address before the move.
TEST_F(LoadedRecordsTest, aCopyOrAChangeOfALoadedRecordHasValuesOfItsOwn)
{
    const RecordPtr copied = db.records().dbData().at(9);
    RecordDict copy = *copied;
    EXPECT_NE(nameBytes(copy), nameBytes(*copied));
    RecordDict assigned;
    assigned = *copied;
    EXPECT_NE(nameBytes(assigned), nameBytes(*copied));
    const RecordPtr shared = std::make_shared<RecordDict>(*copied);
    EXPECT_NE(nameBytes(*shared), nameBytes(*copied));

    const RecordPtr moved = db.records().dbData().at(10);
    const char* before = nameBytes(*moved);
    RecordDict movedOut(std::move(*moved));
    EXPECT_NE(nameBytes(movedOut), before);
    RecordDict moveAssigned;
    moveAssigned = std::move(movedOut);
    EXPECT_NE(nameBytes(moveAssigned), before);

    // A change leaves the record's neighbours as they were.
    const RecordPtr changed = db.records().dbData().at(11);
    // A Choose field given text keeps the text.
    changed->setValue(f.notes, QStringLiteral("changed"));
    changed->setValue(f.choice, QString("no longer a choice"));
    EXPECT_EQ(changed->value(f.notes), QVariant("changed"));
    EXPECT_EQ(changed->value(f.choice), QVariant("no longer a choice"));
    EXPECT_EQ(changed->value(f.main), QVariant("name 12"));
    const RecordPtr shortened = db.records().dbData().at(14);
    // Removing returns true when the field was there; the record's other values stay.
    EXPECT_TRUE(shortened->remove(f.main));
    EXPECT_FALSE(shortened->contains(f.main));
    EXPECT_EQ(shortened->value(f.secret), ManyRows::loadedValue(f.secret, f, 15, kLarge));
    // Index 12 holds record 13, a neighbour of the changed record at 11; index 15 and index 9 (the
    // copied one) are checked as well.
    expectValues(*db.records().dbData().at(10 + 2), 13);
    expectValues(*db.records().dbData().at(15), 16);
    expectValues(*db.records().dbData().at(9), 10);

    // Every record the store loaded goes with the next load; the copies stay whole.
    ASSERT_TRUE(db.records().loadDbData());
    QList<QByteArray> scrawl; // over the memory the blocks have left
    for (int i = 0; i < 64; ++i)
        scrawl.append(QByteArray(40 << 10, 'Z'));
    expectValues(copy, 10);
    expectValues(assigned, 10);
    expectValues(*shared, 10);
    expectValues(moveAssigned, 11);
    // changed is still held by its RecordPtr, so its values outlive the reload.
    EXPECT_EQ(changed->value(f.notes), QVariant("changed"));
    EXPECT_EQ(changed->value(f.main), QVariant("name 12"));
}

namespace {

// Far more rows than a load reads in one pass, with IDs below zero and gaps.
void addManyRows(const QString& bundle, const ManyRows& f)
{
    exec(bundle, QStringLiteral("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n "
                                "WHERE i < 60000) INSERT INTO data_table (id, create_date, "
                                "edit_date, %1, %2) SELECT CASE WHEN i % 7 = 0 THEN -i ELSE i * 3 "
                                "+ 2000 END, i, i * 2, 'more ' || i, i % 5 FROM n")
                     .arg(col(f.main), col(f.choice)));
    exec(bundle, QStringLiteral("DELETE FROM data_table WHERE id % 11 = 4"));
}

// The load holds every row, as a single pass over the table reads them, in the same order; with
// `timesOnly`, a load of IDs and times only (which reads in parts from more rows).
void expectLoadedAsOnePass(DBManager& db, const QString& bundle, bool timesOnly = false)
{
    ASSERT_TRUE(timesOnly ? db.records().loadTimesOnly() : db.records().loadDbData());
    SqlConnection connection = SQLiteHelper::openDbAtPath(bundle);
    ASSERT_TRUE(connection);
    RecordList onePass;
    ASSERT_TRUE(RecordTableReader::readAll(
        connection, timesOnly ? FieldStructure{} : db.structure().dbStructure(), onePass));
    ASSERT_EQ(db.records().dbData().size(), onePass.size());
    ASSERT_GT(onePass.size(), 50000);
    for (qsizetype i = 0; i < onePass.size(); ++i) {
        const RecordDict& loaded = *db.records().dbData().at(i);
        ASSERT_EQ(loaded.recId, onePass.at(i)->recId) << i;
        ASSERT_TRUE(loaded == *onePass.at(i)) << loaded.recId;
        ASSERT_EQ(loaded.fieldIds().isEmpty(), timesOnly) << loaded.recId;
    }
}

} // namespace

// With the rows of addManyRows added, both kinds of load match one pass and come in ascending ID
// order, with the negative IDs first.
TEST_F(LoadedRecordsTest, manyRecordsReadInPartsComeAsOnePassReadsThem)
{
    addManyRows(bundle, f);
    const auto expectInIdOrder = [this] {
        for (qsizetype i = 1; i < db.records().dbData().size(); ++i)
            ASSERT_LT(db.records().dbData().at(i - 1)->recId, db.records().dbData().at(i)->recId);
    };
    expectLoadedAsOnePass(db, bundle, true);
    expectLoadedAsOnePass(db, bundle);
    expectInIdOrder();
    expectValues(*db.records().recordDataForID(1499), 1499);
    // 4611686018427387904 is 2^62, an ID far above all the others; both loads must read it too,
    // and it must come last.
    exec(bundle, QStringLiteral("INSERT INTO data_table (id, create_date, edit_date, %1) VALUES "
                                "(4611686018427387904, 1, 2, 'far')")
                     .arg(col(f.main)));
    expectLoadedAsOnePass(db, bundle, true);
    expectLoadedAsOnePass(db, bundle);
    expectInIdOrder();
    EXPECT_EQ(db.records().dbData().constLast()->value(f.main), QVariant("far"));
}

// A table made elsewhere need not number its rows by `id`: rows with an empty or fractional ID,
// rows in no ID order, or no row numbers at all must all still be read.
TEST_F(LoadedRecordsTest, aTableMadeElsewhereIsReadWholeWhateverItsIds)
{
    addManyRows(bundle, f);
    exec(bundle, QStringLiteral("ALTER TABLE data_table RENAME TO made_elsewhere"));
    exec(bundle, QStringLiteral("CREATE TABLE data_table AS SELECT * FROM made_elsewhere "
                                "ORDER BY (id * 7919) % 60013"));
    // CREATE TABLE AS gives the copy no primary key, so these IDs are allowed and the rows keep
    // only their rowid order.
    exec(bundle, QStringLiteral("UPDATE data_table SET id = NULL WHERE rowid % 13 = 0"));
    exec(bundle, QStringLiteral("UPDATE data_table SET id = id + 0.5 WHERE rowid % 17 = 0"));
    // The row count is taken before loading, and the load must hold exactly that many records.
    const auto rows = query(bundle, QStringLiteral("SELECT count(*) FROM data_table")).toLongLong();
    expectLoadedAsOnePass(db, bundle);
    EXPECT_EQ(db.records().dbData().size(), rows);

    const QString made =
        query(bundle, QStringLiteral("SELECT sql FROM sqlite_master WHERE name = 'made_elsewhere'"))
            .toString();
    // WITHOUT ROWID needs a primary key, so the original schema is reused for a table that has no
    // rowid at all.
    ASSERT_TRUE(made.contains(QLatin1String("PRIMARY KEY"))) << made.toStdString();
    exec(bundle, QStringLiteral("DROP TABLE data_table"));
    exec(bundle,
         QString(made)
                 .replace(QLatin1String("made_elsewhere"), QLatin1String("data_table"))
                 .replace(QLatin1String("\"made_elsewhere\""), QLatin1String("data_table")) +
             QStringLiteral(" WITHOUT ROWID"));
    // Filled from the original table, whose IDs are still whole numbers.
    exec(bundle, QStringLiteral("INSERT INTO data_table SELECT * FROM made_elsewhere"));
    expectLoadedAsOnePass(db, bundle);
}

// Records of a load are kept in shared blocks: a record held outside the store keeps its own block
// alive, and with it the records in that block, but not the rest of the load.
TEST_F(LoadedRecordsTest, aRecordKeepsItsBlockAndTheLastRecordOfABlockReleasesIt)
{
    std::vector<std::weak_ptr<RecordDict>> loaded;
    for (const RecordPtr& record : db.records().dbData())
        loaded.push_back(record);
    // Record ID 751, which stays in use after every record is deleted from the store.
    RecordPtr kept = db.records().dbData().at(kRows / 2);
    QList<qint64> all;
    for (const RecordPtr& record : db.records().dbData())
        all.append(record->recId);
    ASSERT_TRUE(db.records().deleteRecordWithIDs(all));
    EXPECT_TRUE(db.records().dbData().isEmpty());

    // The kept record is whole after its store has let it go, and so are those loaded beside it.
    expectValues(*kept, kRows / 2 + 1);
    // Counts how many loaded records still exist; more than one means the kept record holds other
    // records in its block, and fewer than 750 means not the whole load.
    const auto alive = std::count_if(loaded.cbegin(), loaded.cend(),
                                     [](const auto& record) { return !record.expired(); });
    EXPECT_GT(alive, 1);
    EXPECT_LT(alive, kRows / 2) << "one record keeps only its own block";

    // Dropping the last reference releases the block, and with it every record that was still
    // alive.
    kept.reset();
    EXPECT_TRUE(std::none_of(loaded.cbegin(), loaded.cend(),
                             [](const auto& record) { return !record.expired(); }));
}

namespace {

// Every way of reading `record` gives what `other` gives, for the fields `ids` (in order) and a
// field neither has.
void expectReadsAlike(const RecordDict& record, const RecordDict& other, const QList<qint64>& ids)
{
    EXPECT_EQ(record.fieldIds(), ids);
    EXPECT_EQ(other.fieldIds(), ids);
    EXPECT_EQ(record.toMap(), other.toMap());
    EXPECT_TRUE(record == other);
    // The IDs are asked in reverse order with -77 placed second, so a lookup can neither depend on
    // the stored order nor stop at an absent field.
    QList<qint64> asked = ids;
    std::reverse(asked.begin(), asked.end());
    asked.insert(1, -77); // no such field
    QList<qsizetype> offsets, otherOffsets;
    record.locateValues(asked, offsets);
    other.locateValues(asked, otherOffsets);
    for (qsizetype k = 0; k < asked.size(); ++k) {
        SCOPED_TRACE(asked.at(k));
        const qsizetype at = offsets.at(k), otherAt = otherOffsets.at(k);
        EXPECT_EQ(at >= 0, otherAt >= 0);
        EXPECT_EQ(record.contains(asked.at(k)), other.contains(asked.at(k)));
        EXPECT_EQ(record.value(asked.at(k)), other.value(asked.at(k)));
        // valueAt is also asked with a negative offset, and must agree across the two records as
        // well as with value().
        EXPECT_EQ(record.valueAt(at, asked.at(k)), other.valueAt(otherAt, asked.at(k)));
        EXPECT_EQ(record.valueAt(at, asked.at(k)), record.value(asked.at(k)));
        for (const bool orPassword : {false, true})
            EXPECT_EQ(record.utf8TextAt(at, orPassword), other.utf8TextAt(otherAt, orPassword));
        EXPECT_EQ(record.integerAt(at), other.integerAt(otherAt));
    }
    QList<qint64> walked;
    qsizetype pos = 0, otherPos = 0;
    qint64 id = 0, otherId = 0;
    // nextValueAt advances pos and gives the offset of each value and its field ID in turn, then
    // -1; each step must give the same offset as locateValues did for that ID.
    for (qsizetype at; (at = record.nextValueAt(pos, id)) >= 0;) {
        const qsizetype otherAt = other.nextValueAt(otherPos, otherId);
        ASSERT_GE(otherAt, 0);
        EXPECT_EQ(id, otherId);
        EXPECT_EQ(at, offsets.at(asked.indexOf(id)));
        EXPECT_EQ(record.valueAt(at, id), other.valueAt(otherAt, id));
        walked.append(id);
    }
    // Both walks end together, and a further step still gives -1.
    EXPECT_EQ(other.nextValueAt(otherPos, otherId), -1);
    EXPECT_EQ(record.nextValueAt(pos, id), -1);
    EXPECT_EQ(walked, ids);
}

} // namespace

// A load keeps its records' values without the keys of their fields; every read gives what a
// copy, whose values have keys of their own, gives.
TEST_F(LoadedRecordsTest, everyReadOfALoadedRecordGivesWhatACopyOfItsOwnGives)
{
    // Checks every loaded record against its own copy, and stops at the first record that fails so
    // the output stays short.
    for (const RecordPtr& loaded : db.records().dbData()) {
        SCOPED_TRACE(loaded->recId);
        const RecordDict copy = *loaded;
        expectReadsAlike(*loaded, copy, f.ids());
        if (HasFailure())
            return;
    }
}

// Fields of every kind the load packs, with IDs whose keys take one byte, two, or many.
TEST_F(StoreTest, loadedValuesOfEveryKindAndFieldIdComeBackAsAddedAndChangeApart)
{
    openNew();
    struct Kind {
        FieldType type;
        QVariant added;
        QVariant loaded;
    };
    const QList<Kind> kinds{
        {FieldType::Main, QString::fromUtf8("Zürich ✓"), QString::fromUtf8("Zürich ✓")},
        {FieldType::Number, "-12.5", "-12.5"},
        {FieldType::DateTime, QVariantList{"1700000000", "60"}, QVariantList{"1700000000", "60"}},
        {FieldType::NumberPair, QVariantList{1.5, -2.0}, QVariantList{1.5, -2.0}},
        {FieldType::Choose, qint64(3), qint64(3)},
        {FieldType::Password, "pw", password("pw")},
        {FieldType::FixedSeparator, "", ""},
        {FieldType::Image, QVariant(), qint64(0)},
        {FieldType::LargeText, "", ""},
    };
    // IDs whose keys take one byte, two bytes, and many.
    const qint64 firstIds[] = {1, 300, qint64(1) << 40};
    // added holds what is written, loaded what must read back, and packed the IDs in the order of
    // their fields.
    QHash<qint64, QVariant> added, loaded;
    QList<qint64> packed;
    for (const qint64 first : firstIds) {
        // Setting the sequence of fields_table to first - 1 makes addField give IDs from first
        // upward, which the assert below checks.
        if (first > 1)
            exec(bundle, QStringLiteral("UPDATE sqlite_sequence SET seq = %1 WHERE name = "
                                        "'fields_table'")
                             .arg(first - 1));
        for (const Kind& kind : kinds) {
            const qint64 id =
                addField(QStringLiteral("F%1").arg(added.size()), kind.type,
                         kind.type == FieldType::Choose ? QVariant(QVariantList{"a", "b", "c", "d"})
                                                        : QVariant(QVariantList{}));
            ASSERT_GE(id, first);
            // The Image kind has no added value, so it is left out of the record, yet it loads as
            // 0.
            if (kind.added.isValid())
                added.insert(id, kind.added);
            loaded.insert(id, kind.loaded);
            if (kind.loaded.isValid())
                packed.append(id);
        }
    }
    // Three records with creation times 10, 11 and 12.
    for (int n = 0; n < 3; ++n)
        ASSERT_GT(db.records().addRecordToDb(recordFor(db, added, 10 + n, 0)), 0);
    ASSERT_TRUE(db.records().loadDbData());
    ASSERT_EQ(db.records().dbData().size(), 3);
    for (const RecordPtr& record : db.records().dbData()) {
        for (auto it = loaded.cbegin(); it != loaded.cend(); ++it) {
            SCOPED_TRACE(it.key());
            EXPECT_EQ(record->value(it.key()), it.value());
        }
        // A copy made right after the load must read like the loaded record for every packed
        // field.
        expectReadsAlike(*record, RecordDict(*record), packed);
    }

    // A change, a removal or a copy leaves the records loaded beside it as they were.
    const RecordPtr changed = db.records().dbData().at(0);
    const RecordPtr shortened = db.records().dbData().at(1);
    const RecordDict before = *db.records().dbData().at(2);
    changed->setValue(packed.at(1), QStringLiteral("changed"));
    changed->setValue(packed.last(), QVariantList{1, "a", 3}); // kept beside the packed ones
    // A second removal of the same field, and a removal of a field the record never had, both
    // return false.
    EXPECT_TRUE(shortened->remove(packed.at(2)));
    EXPECT_FALSE(shortened->remove(packed.at(2)));
    EXPECT_FALSE(shortened->remove(-77));
    // The copy's change must not reach the loaded record at index 2, which is then read against
    // its earlier copy `before`.
    RecordDict copied = *db.records().dbData().at(2);
    copied.setValue(packed.at(0), QStringLiteral("copy"));
    EXPECT_EQ(changed->value(packed.at(1)), QVariant("changed"));
    EXPECT_EQ(changed->value(packed.last()), QVariant(QVariantList{1, "a", 3}));
    EXPECT_EQ(changed->value(packed.at(0)), loaded.value(packed.at(0)));
    EXPECT_FALSE(shortened->contains(packed.at(2)));
    EXPECT_EQ(shortened->fieldIds().size(), packed.size() - 1);
    EXPECT_EQ(shortened->value(packed.at(3)), loaded.value(packed.at(3)));
    EXPECT_EQ(copied.value(packed.at(0)), QVariant("copy"));
    expectReadsAlike(*db.records().dbData().at(2), before, packed);

    // A key of the caller's own is a change too.
    const RecordPtr marked = db.records().dbData().at(2);
    // A string key is kept beside the field values: it reads back, survives a copy, and never
    // appears among fieldIds; once removed, the record reads as before.
    marked->setValue(QStringLiteral("merge"), 7);
    EXPECT_EQ(marked->value(QStringLiteral("merge")), QVariant(7));
    EXPECT_EQ(marked->fieldIds(), packed);
    EXPECT_EQ(RecordDict(*marked).value(QStringLiteral("merge")), QVariant(7));
    EXPECT_TRUE(marked->remove(QStringLiteral("merge")));
    expectReadsAlike(*marked, before, packed);
}

// A loaded record leaves the values it borrows in place when a field is removed from it, and
// then reads as a record of its own with the same field removed: every field removed alone and
// after another, then changed, copied and walked.
TEST_F(LoadedRecordsTest, aFieldRemovedFromLoadedRecordsReadsAsRemovedFromTheirCopies)
{
    // Every field ID of the structure, plus 999, which no record has.
    const FieldStructure& fields = db.structure().dbStructure();
    QList<qint64> ids;
    for (const FieldDefinition& field : fields)
        ids.append(field.id);
    ids.append(999); // a field no record has
    // Compares a loaded record with its own copy by map, IDs, ==, lookups at offsets, and a walk
    // with nextValueAt.
    const auto expectSame = [&ids](const RecordDict& borrowing, const RecordDict& own) {
        ASSERT_EQ(borrowing.toMap(), own.toMap());
        ASSERT_EQ(borrowing.fieldIds(), own.fieldIds());
        ASSERT_TRUE(borrowing == own);
        QList<qsizetype> offsets;
        borrowing.locateValues(ids, offsets);
        for (qsizetype i = 0; i < ids.size(); ++i) {
            ASSERT_EQ(borrowing.contains(ids.at(i)), own.contains(ids.at(i))) << ids.at(i);
            ASSERT_EQ(borrowing.value(ids.at(i)), own.value(ids.at(i))) << ids.at(i);
            ASSERT_EQ(offsets.at(i) >= 0, own.contains(ids.at(i))) << ids.at(i);
            if (offsets.at(i) >= 0) {
                ASSERT_EQ(borrowing.valueAt(offsets.at(i), ids.at(i)), own.value(ids.at(i)));
            }
        }
        QList<qint64> walked;
        qint64 id = 0;
        for (qsizetype pos = 0; borrowing.nextValueAt(pos, id) >= 0;)
            walked.append(id);
        ASSERT_EQ(walked, own.fieldIds());
    };
    // Each ordered pair of IDs is tried, the same ID twice included, each time on a fresh load, so
    // removals from earlier rounds cannot carry over.
    for (const qint64 first : ids) {
        for (const qint64 second : ids) {
            ASSERT_TRUE(db.records().loadDbData());
            // Only every 97th record is checked, which keeps the number of pairs times rows small.
            for (qsizetype i = 0; i < db.records().dbData().size(); i += 97) {
                SCOPED_TRACE(testing::Message() << first << " then " << second << ", row " << i);
                RecordDict& loaded = *db.records().dbData().at(i);
                // Removing from both must return the same result, whether the field is there or
                // not.
                RecordDict own = loaded; // values of its own, each with its key
                ASSERT_EQ(loaded.remove(first), own.remove(first));
                expectSame(loaded, own);
                ASSERT_EQ(loaded.remove(second), own.remove(second));
                expectSame(loaded, own);
                const RecordDict copied = loaded;
                expectSame(copied, own);
                // A change after the removals must land in the same place in both.
                loaded.setValue(f.notes, QStringLiteral("changed"));
                own.setValue(f.notes, QStringLiteral("changed"));
                expectSame(loaded, own);
            }
        }
    }
}
