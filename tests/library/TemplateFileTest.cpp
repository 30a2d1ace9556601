/*
 * Tests TemplateFile's reading of looks and preview fields from template files, and its writing of
 * templates from bundle databases. A template here is a bundle's database.db copied to a
 * ".cardexoTemplate" file. makeTemplate builds one with an icon whose stored length can differ
 * from the real blob, a background of true length, and fields of chosen type codes. The tests
 * cover picture lengths, read-only use, interrupted reads and their temporary copies, and the
 * field-type filter of the preview. They also cover emptying and failure on write, and refusing
 * views or too many fields.
 */
#include "LibraryTestSupport.h"
#include "TemplateTestSupport.h"

#include "SQLiteHelper.h"
#include "TemplateFile.h"
#include "TemporaryCopies.h"

#include "CopyJournal.h"
#include "FolderPaths.h"
#include "TestSupport.h"

#include "FieldType.h"
#include "Plist.h"

#include <QBuffer>
#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using librarytest::exec;
using librarytest::makeBundle;
using templatetest::countRows;

namespace {

// Encodes the image to PNG bytes in memory, to be stored as a blob.
QByteArray pngOf(const QImage& image)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

QImage redSquare()
{
    QImage image(16, 16, QImage::Format_ARGB32);
    image.fill(Qt::red);
    return image;
}

// Hex digits for SQL blob literals written as x'...'.
QString hex(const QByteArray& bytes)
{
    return QString::fromLatin1(bytes.toHex());
}

// A SHA-1 of the whole file, compared before and after a read to show that no byte changed.
QByteArray digest(const QString& file)
{
    QFile f(file);
    f.open(QIODevice::ReadOnly);
    return QCryptographicHash::hash(f.readAll(), QCryptographicHash::Sha1);
}

// A template file holding an icon whose stored length is `length`, and fields of the types
// given, in that order.
QString makeTemplate(const QTemporaryDir& dir, qint64 length, const QList<int>& types = {0})
{
    const QString bundle = makeBundle(dir.path(), "Source.cardexo");
    const QByteArray icon = pngOf(redSquare());
    exec(bundle, "CREATE TABLE icon ('img', 'length', 'date')");
    // The stored length is whatever the case asks for, so it may be zero, negative, short or far
    // past the blob.
    exec(bundle,
         QStringLiteral("INSERT INTO icon VALUES (x'%1', %2, 0)").arg(hex(icon)).arg(length));
    exec(bundle, "CREATE TABLE layout_info ('bkg_img', 'bkg_length')");
    // The background always stores its true length, so it reads in every case.
    exec(bundle, QStringLiteral("INSERT INTO layout_info VALUES (x'%1', %2)")
                     .arg(hex(icon))
                     .arg(icon.size()));
    int index = 1;
    for (int type : types) {
        // Fields are named F1, F2 and so on, with order_index equal to the number, and an empty
        // binary plist as their structure.
        exec(bundle,
             QStringLiteral("INSERT INTO fields_table (field_name, field_type, field_structure, "
                            "length, order_index) VALUES ('F%1', %2, x'%3', 0, %1)")
                 .arg(index++)
                 .arg(type)
                 .arg(hex(Plist::toBinary(QVariantList{}))));
    }
    const QString file = dir.filePath("Source.cardexoTemplate");
    QFile::copy(bundle + "/database.db", file);
    return file;
}

} // namespace

TEST(TemplateFile, picturesAreReadWithTheStoredLengthKeptWithinTheBlob)
{
    const qint64 real = pngOf(redSquare()).size();
    struct Case {
        qint64 storedLength;
        bool picture;
    };
    // A length far past the blob is kept within it and still gives the picture. A length of 0, a
    // negative length or half the blob gives none, since half a PNG does not decode.
    const Case cases[] = {
        {real, true}, {real + 1000000000LL, true}, {0, false}, {-5, false}, {real / 2, false}};
    for (const Case& c : cases) {
        QTemporaryDir dir;
        const TemplateFile::Look look = TemplateFile::readLook(makeTemplate(dir, c.storedLength));
        EXPECT_EQ(!look.icon.isNull(), c.picture) << c.storedLength;
        if (c.picture) {
            EXPECT_EQ(look.icon.size(), QSize(16, 16));
        }
        EXPECT_EQ(look.background.size(), QSize(16, 16));
    }
}

TEST(TemplateFile, readingNeitherChangesNorCreatesFiles)
{
    QTemporaryDir dir;
    const QString file = makeTemplate(dir, 10, {0, 1});
    const QByteArray before = digest(file);
    // With the file read-only, any write during a read would fail, and the digest check would
    // catch any change.
    QFile::setPermissions(file, QFile::ReadOwner | QFile::ReadGroup | QFile::ReadOther);
    EXPECT_FALSE(TemplateFile::readLook(file).background.isNull());
    EXPECT_EQ(TemplateFile::previewFields(file).size(), 2);
    EXPECT_EQ(digest(file), before);

    // A missing file gives empty results and is not created by reading it.
    const QString missing = dir.filePath("Missing.cardexoTemplate");
    EXPECT_TRUE(TemplateFile::readLook(missing).icon.isNull());
    EXPECT_TRUE(TemplateFile::previewFields(missing).isEmpty());
    EXPECT_FALSE(QFileInfo::exists(missing));
    // A copy into a folder that does not exist fails and leaves no database.db behind.
    EXPECT_FALSE(TemplateFile::emptyTemplateCopy(dir.filePath("nowhere")));
    EXPECT_FALSE(QFileInfo::exists(dir.filePath("nowhere/database.db")));
}

// A template is read through a private copy in the temporary folder. A read cut short after any
// step (the files stay as a kill leaves them): the next start removes that copy.
TEST(TemplateFile, aReadCutShortLeavesNoCopyInTheTemporaryFolderAfterTheNextStart)
{
    QTemporaryDir dir;
    const QString file = makeTemplate(dir, 10, {0, 1});
    ASSERT_TRUE(QDir().mkpath(FolderPaths::CardexoPath()));
    // Lists the temporary-folder entries named like template copies, hidden ones included.
    const auto copies = [] {
        return QDir::temp().entryList({"cardexo-template-*"}, QDir::AllEntries | QDir::Hidden);
    };
    ASSERT_EQ(copies(), QStringList());
    // The second callable is cut short at each fault point in turn. The third then clears
    // leftovers, checks that none remain and that a fresh read still works. The count returned
    // must reach at least 12.
    const int points =
        testsupport::everyFaultPoint([] {},
                                     [&] {
                                         TemplateFile::previewFields(file);
                                         TemplateFile::readLook(file);
                                     },
                                     [&] {
                                         TemporaryCopies::removeLeftovers();
                                         EXPECT_EQ(copies(), QStringList());
                                         EXPECT_EQ(TemplateFile::previewFields(file).size(), 2);
                                     });
    EXPECT_GE(points, 12);
    EXPECT_EQ(copies(), QStringList());
    // No temporary copy is still recorded as pending in the copy journal.
    EXPECT_TRUE(CopyJournal().pending(CopyKind::TemporaryCopy).isEmpty());
}

TEST(TemplateFile, thePreviewLeavesOutPairsPseudoFieldsAndTheFixedSeparator)
{
    QTemporaryDir dir;
    const auto code = [](FieldType type) { return fieldTypeCode(type); };
    // 99 is a code no FieldType names, and it must be left out.
    const QList<int> types{code(FieldType::Main),           code(FieldType::Calculation),
                           code(FieldType::NumberPair),     code(FieldType::Separator),
                           code(FieldType::CreationTime),   code(FieldType::ModificationTime),
                           code(FieldType::FixedSeparator), 99,
                           code(FieldType::Phone)};
    const QList<TemplatePreviewField> fields =
        TemplateFile::previewFields(makeTemplate(dir, 0, types));
    // Kept are F1, F2, F4 and F9. The pair, the creation and modification times, the fixed
    // separator and code 99 are dropped.
    const QList<TemplatePreviewField> expected{{FieldType::Main, "F1"},
                                               {FieldType::Calculation, "F2"},
                                               {FieldType::Separator, "F4"},
                                               {FieldType::Phone, "F9"}};
    EXPECT_EQ(fields, expected);
    for (int type = -1; type < 40; ++type) {
        // Codes 0 to 9, 11 and 14 to 18 are previewed. -1, 10, 12, 13 and 19 to 39 are not.
        const bool shown = (type >= 0 && type <= 9) || type == 11 || (type >= 14 && type <= 18);
        EXPECT_EQ(TemplateFile::isPreviewedType(FieldType(type)), shown) << type;
    }
}

TEST(TemplateFile, writingATemplateEmptiesRecordsAndDatesAndKeepsTheRest)
{
    QTemporaryDir dir;
    const QString bundle = makeBundle(dir.path(), "Books.cardexo", 1000, 2000);
    // One record, so that data_table has a row to empty.
    exec(bundle, "INSERT INTO data_table (create_date, edit_date) VALUES (1, 2)");
    exec(bundle, "CREATE TABLE groups ('name')");
    exec(bundle, "INSERT INTO groups VALUES ('Kept')");
    const QString file = dir.filePath("Books.cardexoTemplate");
    ASSERT_TRUE(TemplateFile::writeTemplate(bundle + "/database.db", file));
    EXPECT_EQ(countRows(file, "data_table"), 0);
    EXPECT_EQ(countRows(file, "general_info"), 0);
    // A table outside records and dates, here groups, keeps its row.
    EXPECT_EQ(countRows(file, "groups"), 1);
    // The source keeps everything.
    EXPECT_EQ(countRows(bundle + "/database.db", "data_table"), 1);
    EXPECT_EQ(countRows(bundle + "/database.db", "general_info"), 1);
}

TEST(TemplateFile, aStatementThatDoesNotRunToItsEndAbandonsTheTemplate)
{
    const SQLiteHelper::TestHook::TriggersRun triggersRun; // the file refuses through a trigger
    // The faults are an ABORT on deleting records, a FAIL on deleting general_info and a missing
    // general_info. Each must make the whole write fail.
    const char* faults[] = {
        "CREATE TRIGGER refuse BEFORE DELETE ON data_table BEGIN SELECT RAISE(ABORT, 'no'); END",
        ("CREATE TRIGGER refuse BEFORE DELETE ON general_info BEGIN SELECT RAISE(FAIL, 'no'); "
         "END"),
        "DROP TABLE general_info",
    };
    for (const char* fault : faults) {
        QTemporaryDir dir;
        const QString bundle = makeBundle(dir.path(), "Books.cardexo", 1000, 2000);
        exec(bundle, "INSERT INTO data_table (create_date, edit_date) VALUES (1, 2)");
        exec(bundle, fault);
        const QString file = dir.filePath("Books.cardexoTemplate");
        EXPECT_FALSE(TemplateFile::writeTemplate(bundle + "/database.db", file)) << fault;
        EXPECT_FALSE(QFileInfo::exists(file)) << fault;
        // Neither the template nor a file with "_temp" appended to its name may be left behind.
        EXPECT_FALSE(QFileInfo::exists(file + "_temp")) << fault;
    }
}

TEST(TemplateFile, anExistingTemplateIsNeverReplaced)
{
    QTemporaryDir dir;
    const QString bundle = makeBundle(dir.path(), "Books.cardexo");
    const QString file = dir.filePath("Books.cardexoTemplate");
    librarytest::makeFile(dir.path(), "Books.cardexoTemplate");
    EXPECT_FALSE(TemplateFile::writeTemplate(bundle + "/database.db", file));
    QFile f(file);
    f.open(QIODevice::ReadOnly);
    // The existing file keeps its own contents.
    EXPECT_EQ(f.readAll(), QByteArray("data"));
}

// A template whose table is a view: here endless and sorted, so that a read of it would never
// end. The file is refused as a whole: no pictures, no fields.
class StandInTemplateTables : public ::testing::TestWithParam<const char*> {};

TEST_P(StandInTemplateTables, makeTheTemplateUnreadable)
{
    QTemporaryDir dir;
    const QString file = makeTemplate(dir, 10, {0, 1});
    const QString folder = dir.filePath("Viewed");
    ASSERT_TRUE(QDir().mkpath(folder));
    // The copy goes into a folder as database.db so that exec, which takes a bundle folder, can
    // alter it.
    ASSERT_TRUE(QFile::copy(file, folder + "/database.db"));
    const QString table = QString::fromLatin1(GetParam());
    // The descending sort needs every row of an endless sequence first, so reading the view would
    // never return. The reader must refuse it rather than read it.
    const QString endless = QStringLiteral(
        "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n) SELECT %1 FROM n "
        "ORDER BY n.i DESC");
    exec(folder, "DROP TABLE " + table);
    if (table == QLatin1String("fields_table"))
        exec(folder, "CREATE VIEW fields_table AS " +
                         endless.arg("n.i AS id, 'F' AS field_name, 0 AS field_type, n.i AS "
                                     "order_index"));
    else if (table == QLatin1String("icon"))
        exec(folder, "CREATE VIEW icon AS " +
                         endless.arg("zeroblob(100000) AS img, 100000 AS length, 0 AS date"));
    else
        exec(folder, "CREATE VIEW layout_info AS " +
                         endless.arg("zeroblob(100000) AS bkg_img, 100000 AS bkg_length"));
    const QString viewed = dir.filePath("Viewed.cardexoTemplate");
    ASSERT_TRUE(QFile::copy(folder + "/database.db", viewed));

    const TemplateFile::Look look = TemplateFile::readLook(viewed);
    EXPECT_TRUE(look.icon.isNull());
    EXPECT_TRUE(look.background.isNull());
    EXPECT_TRUE(TemplateFile::previewFields(viewed).isEmpty());
}

INSTANTIATE_TEST_SUITE_P(Table, StandInTemplateTables,
                         ::testing::Values("fields_table", "icon", "layout_info"));

TEST(TemplateFile, aTemplateWithMoreFieldsThanADatabaseHoldsShowsNoPreview)
{
    QTemporaryDir dir;
    const QString file = makeTemplate(dir, 10, {0});
    const QString folder = dir.filePath("Wide");
    ASSERT_TRUE(QDir().mkpath(folder));
    ASSERT_TRUE(QFile::copy(file, folder + "/database.db"));
    // Adds fields F2 to F2100 to the one already there, for 2100 fields in all.
    exec(folder, "WITH RECURSIVE n(i) AS (SELECT 2 UNION ALL SELECT i + 1 FROM n WHERE i < 2100) "
                 "INSERT INTO fields_table (field_name, field_type, order_index) "
                 "SELECT 'F' || i, 1, i FROM n");
    EXPECT_TRUE(TemplateFile::previewFields(folder + "/database.db").isEmpty());
    // The unaltered template with one field still previews it.
    EXPECT_EQ(TemplateFile::previewFields(file).size(), 1);
}
