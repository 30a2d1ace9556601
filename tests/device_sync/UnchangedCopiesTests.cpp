// When two copies of a database count as still what they were when they last met, so that a
// sync writes neither: over real bundles, with a base read from one of them as the sync run
// keeps it.
#include "MergeFixture.h"
#include "UnchangedCopies.h"

#include "DBManager.h"
#include "StoreFixture.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <functional>

namespace {

using storetest::exec;
using storetest::recordFor;

// The sync date written into the first bundle before it is copied, so both copies and the base
// read from it carry the same date; AnotherMeetingsBase moves only the base one away from it.
constexpr double kLastMet = 1.6e9;

// One row of the table: a test name, what is done to the copies or the base after they met, and
// what sameAsBase must answer then.
struct UnchangedCase {
    const char* name;
    // What happens to the two copies (and the base) after they met.
    std::function<void(const QString& here, const QString& other, SyncBase& base)> change;
    bool unchanged;
};

class UnchangedCopiesTest : public ::testing::TestWithParam<UnchangedCase> {};

// Builds one bundle, copies it and reads the base from it, so before the case's change all three
// agree; only the change can set them apart.
TEST_P(UnchangedCopiesTest, TellsCopiesThatStillHoldTheirLastMeeting)
{
    QTemporaryDir dir;
    const QString here = dir.filePath(QStringLiteral("here/Stock.cardexo"));
    const QString other = dir.filePath(QStringLiteral("other/Stock.cardexo"));
    ASSERT_TRUE(mergetest::makeBundle(here));
    {
        // The block ends the DBManager before the bundle is copied and the base is read, so both
        // see the database as it was left.
        DBManager db;
        ASSERT_TRUE(db.openDB(here));
        ASSERT_TRUE(db.datesAndIcon().createGeneralInfoTable());
        const qint64 photo = db.structure().addDbFieldLabel(QStringLiteral("Photo"),
                                                            FieldType::Image, QVariantList{false});
        ASSERT_GT(photo, 0);
        // Five plain records, each with its own numbers: for i = 3, field 1 holds "Item 3" with
        // 1003 and 2003.
        for (int i = 0; i < 5; ++i)
            ASSERT_GT(db.records().addRecordToDb(recordFor(
                          db, {{1, QStringLiteral("Item %1").arg(i)}}, 1000 + i, 2000 + i)),
                      0);
        // The pictured record gives the bundle a file under its images folder, which the picture
        // and extra-file cases need.
        ASSERT_GT(db.records().addRecordToDb(
                      recordFor(db,
                                {{1, QStringLiteral("Pictured")},
                                 {photo, FieldValue::pictureValue(storetest::testPicture())}},
                                3000)),
                  0);
        EXPECT_TRUE(db.datesAndIcon().setSyncDate(DatesAndIconStore::dateFromNumber(kLastMet)));
    }
    ASSERT_TRUE(mergetest::copyBundle(here, other));
    // Read from here after the copy, as a sync run keeps it; cases that alter it change only this
    // object, never the files.
    std::optional<SyncBase> base = SyncBase::fromBundle(here);
    ASSERT_TRUE(base.has_value());

    // The base is passed by reference, so a case can make it disagree with two untouched copies.
    GetParam().change(here, other, *base);
    EXPECT_EQ(UnchangedCopies::sameAsBase(here, other, *base), GetParam().unchanged);
}

void editRecord(const QString& bundle)
{
    // Changes one row's text and edit date; done on one side it sets the copies apart, done on
    // both they match each other but not the base.
    exec(bundle, QStringLiteral("UPDATE data_table SET `1` = 'edited', edit_date = 5000 "
                                "WHERE id = 2"));
}

// Both copies grown alike past the largest read of the comparison by a long value written in
// place, as a copy written back the same would be.
void growBoth(const QString& here, const QString& other)
{
    // hex() of 1,300,000 zero bytes is a 2,600,000-character text, written the same way into the
    // same row on both sides, so the files stay alike while growing.
    for (const QString& side : {here, other})
        exec(side, QStringLiteral("UPDATE data_table SET `1` = hex(zeroblob(1300000)) "
                                  "WHERE id = 2"));
}

// Flips the last byte of a bundle's database.
void flipLastByte(const QString& bundle)
{
    QFile file(QDir(bundle).filePath(DBManager::kDatabaseFileName));
    ASSERT_TRUE(file.open(QIODevice::ReadWrite));
    // Seeks to the last byte; peek reads it without moving the position, so the write below lands
    // on that same byte, and XOR 1 flips its lowest bit (0x00 becomes 0x01).
    ASSERT_TRUE(file.seek(file.size() - 1));
    const char byte = file.peek(1).at(0);
    ASSERT_EQ(file.write(QByteArray(1, char(byte ^ 1))), 1);
}

// The first picture file of a bundle.
QString firstPicture(const QString& bundle)
{
    const QDir images(QDir(bundle).filePath(DBManager::kImagesFolderName));
    const QStringList names = images.entryList(QDir::Files);
    // An empty name when the folder has no files; opening it then fails and the case's assertion
    // stops the test.
    return names.isEmpty() ? QString() : images.filePath(names.first());
}

INSTANTIATE_TEST_SUITE_P(
    Cases, UnchangedCopiesTest,
    ::testing::Values(
        UnchangedCase{"AsTheyMet", [](const QString&, const QString&, SyncBase&) {}, true},
        // Written back the same: SQLite counts the write in its header, and that is all.
        UnchangedCase{"WrittenBackTheSame",
                      [](const QString& here, const QString&, SyncBase&) {
                          exec(here, QStringLiteral("UPDATE general_info SET sync = sync"));
                      },
                      true},
        UnchangedCase{
            "GrownAlike",
            [](const QString& here, const QString& other, SyncBase&) { growBoth(here, other); },
            true},
        UnchangedCase{"ADifferenceInTheLastPage",
                      [](const QString&, const QString& other, SyncBase&) { flipLastByte(other); },
                      false},
        UnchangedCase{"ADifferenceInTheLastPageOfALargeFile",
                      [](const QString& here, const QString& other, SyncBase&) {
                          growBoth(here, other);
                          // The flip lands at the end of a grown file, so a comparison that reads
                          // only part of a large database would miss it.
                          flipLastByte(other);
                      },
                      false},
        UnchangedCase{"ARecordEditedHere",
                      [](const QString& here, const QString&, SyncBase&) { editRecord(here); },
                      false},
        UnchangedCase{"ARecordEditedThere",
                      [](const QString&, const QString& other, SyncBase&) { editRecord(other); },
                      false},
        // Alike again, but not as they met: the merge decides what both did.
        UnchangedCase{"TheSameEditOnBothSides",
                      [](const QString& here, const QString& other, SyncBase&) {
                          editRecord(here);
                          editRecord(other);
                      },
                      false},
        UnchangedCase{"APictureChangedThere",
                      [](const QString&, const QString& other, SyncBase&) {
                          QFile file(firstPicture(other));
                          ASSERT_TRUE(file.open(QIODevice::ReadWrite));
                          // Flips a byte in the middle of the picture on the other side only; the
                          // database files are untouched, so only the image comparison can see it.
                          ASSERT_TRUE(file.seek(file.size() / 2));
                          const char byte = file.peek(1).at(0);
                          ASSERT_EQ(file.write(QByteArray(1, char(byte ^ 1))), 1);
                      },
                      false},
        UnchangedCase{"AJournalOfAWriteUnderWay",
                      [](const QString& here, const QString& other, SyncBase&) {
                          for (const QString& side : {here, other}) {
                              // Opening for writing creates an empty journal beside each database;
                              // both sides then hold the same files, yet the answer must be false.
                              QFile journal(QDir(side).filePath("database.db-journal"));
                              ASSERT_TRUE(journal.open(QIODevice::WriteOnly));
                          }
                      },
                      false},
        UnchangedCase{"AFileMoreThere",
                      [](const QString&, const QString& other, SyncBase&) {
                          // Adds a picture file under the name 1 on the other side only.
                          ASSERT_TRUE(
                              QFile::copy(firstPicture(other), QDir(other).filePath("images/1")));
                      },
                      false},
        UnchangedCase{"AnotherMeetingsBase",
                      [](const QString&, const QString&, SyncBase& base) { base.syncDate += 1; },
                      false},
        UnchangedCase{"ABaseWithARecordMore",
                      [](const QString&, const QString&, SyncBase& base) {
                          // The base names a record neither copy holds.
                          base.records.append({9000, 9000});
                      },
                      false},
        UnchangedCase{"NeverSynced",
                      [](const QString& here, const QString& other, SyncBase& base) {
                          // Copies and base all agree on -1 here, yet the expected answer is
                          // false: a pair that never synced never counts as unchanged.
                          for (const QString& side : {here, other})
                              exec(side, QStringLiteral("UPDATE general_info SET sync = -1"));
                          base.syncDate = -1;
                      },
                      false}),
    [](const ::testing::TestParamInfo<UnchangedCase>& info) { return info.param.name; });

} // namespace
