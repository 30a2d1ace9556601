/*
 * Tests how DatabaseDocument turns edits of a bundle into signals that carry record ids, and when
 * it stays silent. The DocumentTest fixture builds a fresh bundle with one text field and reads it
 * as a window would; each test then edits through the document and watches its signals with
 * QSignalSpy. The checks compare three things: the answer the document gives, what the file holds
 * when queried directly, and what the store holds in memory. A change the file refuses must give a
 * false answer and no signal, and the records in memory must match what a new read of the bundle
 * gives. The parameterised suites repeat the field add, delete and restore paths for every stored
 * field type.
 */
#include "DatabaseDocument.h"
#include "FieldValue.h"
#include "SQLiteHelper.h"
#include "SmartRule.h"
#include "SmartRuleOperators.h"
#include "StoreFixture.h"

#include <QDir>
#include <QFile>
#include <QSignalSpy>

#include <functional>

using namespace storetest;

namespace {

// A document on a fresh bundle with one text field, read as a window reads it.
class DocumentTest : public StoreTest {
protected:
    // The Title field is added before the document is made and read, so the document's structure
    // already holds that field when a test starts.
    void SetUp() override
    {
        StoreTest::SetUp();
        openNew();
        text = addField(QStringLiteral("Title"), FieldType::SmallText);
        document = std::make_unique<DatabaseDocument>(bundle);
        ASSERT_TRUE(document->read());
    }
    // Takes the first argument of the emission at index at as a list of ids, so ids(inserted, 1)
    // gives the ids of the second insertion; the spy must hold at least at + 1 emissions.
    QList<qint64> ids(const QSignalSpy& spy, int at = 0) const
    {
        return spy.at(at).at(0).value<QList<qint64>>();
    }

    // Stays at -1 until SetUp stores the id that addField returned for Title.
    qint64 text = -1;
    std::unique_ptr<DatabaseDocument> document;
};

} // namespace

// A single add and a batch add each emit recordsInserted once; the batch emission carries both new
// ids in one list.
TEST_F(DocumentTest, recordChangesSignalTheirIds)
{
    QSignalSpy inserted(document.get(), &DatabaseDocument::recordsInserted);
    QSignalSpy changed(document.get(), &DatabaseDocument::recordsChanged);
    QSignalSpy removed(document.get(), &DatabaseDocument::recordsRemoved);
    QSignalSpy groups(document.get(), &DatabaseDocument::groupsChanged);

    const qint64 a = document->addRecord(recordFor(document->store(), {{text, "A"}}));
    ASSERT_GE(a, 0);
    ASSERT_EQ(inserted.size(), 1);
    EXPECT_EQ(ids(inserted), QList<qint64>{a});

    // The spy count goes from 1 to 2, so the two records arrive in one emission and not one per
    // record.
    ASSERT_TRUE(document->addRecords({recordFor(document->store(), {{text, "B"}}),
                                      recordFor(document->store(), {{text, "C"}})}));
    ASSERT_EQ(inserted.size(), 2);
    const QList<qint64> added = ids(inserted, 1);
    ASSERT_EQ(added.size(), 2);
    EXPECT_FALSE(added.contains(a));

    ASSERT_TRUE(
        document->modifyRecordFields({text}, changeFor(document->store(), {{text, "A2"}}), a));
    ASSERT_EQ(changed.size(), 1);
    EXPECT_EQ(ids(changed), QList<qint64>{a});
    EXPECT_EQ(document->store().records().dataForField(text, a).toString(), QStringLiteral("A2"));

    // The removed signal carries exactly the ids that were deleted, and only record a is left.
    ASSERT_TRUE(document->deleteRecords(added));
    ASSERT_EQ(removed.size(), 1);
    EXPECT_EQ(ids(removed), added);
    EXPECT_EQ(document->store().records().dbData().size(), 1);
    // Only the deletion may have taken records out of groups; no smart group took the others.
    EXPECT_EQ(groups.size(), 1);
}

// The document and its smart group live across all cases, so members counts from earlier cases
// too: after "zz one" the group holds 1, the plain batch leaves it at 1, and "zz two" brings it to
// 2.
TEST_F(DocumentTest, addedRecordsSignalGroupsOnlyWhenOneJoinsASmartGroup)
{
    ASSERT_TRUE(document->createSmartGroup(
        QStringLiteral("Marked"),
        {SmartRule{text, qint64(FieldType::SmallText), SmartRuleOperators::kContains, "zz"}}, 0,
        0));
    struct Case {
        const char* what;
        QStringList texts; // one record each; one alone goes through addRecord
        // Both counts are expected values after the case runs: the number of groupsChanged
        // emissions, and the size of the Marked group.
        qsizetype groupsChanged, members;
    };
    const QList<Case> cases{
        {"one record outside the group", {"plain"}, 0, 0},
        {"one record in the group", {"zz one"}, 1, 1},
        {"a batch outside the group", {"a", "b"}, 0, 1},
        {"a batch with one in the group", {"c", "zz two"}, 1, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        QSignalSpy inserted(document.get(), &DatabaseDocument::recordsInserted);
        QSignalSpy groups(document.get(), &DatabaseDocument::groupsChanged);
        // A single text goes through addRecord and any other count goes through addRecords; either
        // path must emit recordsInserted exactly once.
        if (c.texts.size() == 1) {
            ASSERT_GE(document->addRecord(recordFor(document->store(), {{text, c.texts.at(0)}})),
                      0);
        } else {
            QList<RecordValues> records;
            for (const QString& t : c.texts)
                records.append(recordFor(document->store(), {{text, t}}));
            ASSERT_TRUE(document->addRecords(records));
        }
        EXPECT_EQ(inserted.size(), 1);
        EXPECT_EQ(groups.size(), c.groupsChanged);
        // The group at index 0 is taken to be the Marked group created above.
        EXPECT_EQ(document->store().groupTable().groups().at(0).records.size(), c.members);
    }
}

TEST_F(DocumentTest, aFieldsChangeTellsWhatWasSavedAndGroupsOnlyWhenMembershipChanged)
{
    const qint64 photo = addField(QStringLiteral("Photo"), FieldType::Image);
    // The record is written straight through the store, outside the document, so the document is
    // rebuilt and read again afterwards to pick it up.
    const qint64 a = db.records().addRecordToDb(
        recordFor(db, {{text, "plain"}, {photo, FieldValue::pictureValue(testPicture())}}));
    ASSERT_GT(a, 0);
    document = std::make_unique<DatabaseDocument>(bundle);
    ASSERT_TRUE(document->read());
    ASSERT_TRUE(document->createSmartGroup(
        QStringLiteral("Marked"),
        {SmartRule{text, qint64(FieldType::SmallText), SmartRuleOperators::kContains, "zz"}}, 0,
        0));
    // The picture field stores an image id, and imagePath turns that id into the file the
    // third-from-last case removes.
    const qint64 imageId =
        document->store().records().recordDataForID(a)->value(photo).toLongLong();
    ASSERT_GT(imageId, 0);
    const QString picture = document->store().imagePath(imageId);

    struct Case {
        const char* what;
        QHash<qint64, QVariant> values;
        bool answer;
        QString stored; // the text on file afterwards
        qsizetype recordsChanged, groupsChanged;
        std::function<void()> before;
    };
    const QVariant newPicture = FieldValue::pictureValue(testPicture(20, 10, Qt::blue));
    // Built before any case and alive until the test ends, so it covers the trigger that the last
    // case creates.
    const SQLiteHelper::TestHook::TriggersRun triggersRun;
    // The cases run in order on the same record, and each one starts from the text the one before
    // left behind: "zz still" stays in the group only because "zz in" joined it first, and
    // "nothing saved" expects "zz kept" from the case before it.
    const QList<Case> cases{
        {"a change outside every group", {{text, "plain 2"}}, true, "plain 2", 1, 0, {}},
        {"the record joins the group", {{text, "zz in"}}, true, "zz in", 1, 1, {}},
        {"the record stays in the group", {{text, "zz still"}}, true, "zz still", 1, 0, {}},
        {"the record leaves the group", {{text, "out"}}, true, "out", 1, 1, {}},
        // The new picture cannot be moved over the old one: the rows are saved all the same.
        {"a picture file left out",
         {{text, "zz kept"}, {photo, newPicture}},
         false,
         "zz kept",
         1,
         1,
         [&] {
             // A directory that holds a file now takes the picture's path, so the new picture
             // cannot be put there, yet the case expects the text row saved and both signals sent.
             ASSERT_TRUE(QFile::remove(picture));
             ASSERT_TRUE(QDir().mkpath(picture + QStringLiteral("/blocker")));
         }},
        {"nothing saved",
         {{text, "refused"}},
         false,
         "zz kept",
         0,
         0,
         [&] {
             // Every update of data_table now aborts, so the stored text stays "zz kept" and no
             // signal may follow.
             exec(bundle, "CREATE TRIGGER no_update BEFORE UPDATE ON data_table BEGIN "
                          "SELECT RAISE(ABORT, 'refused'); END");
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        if (c.before)
            c.before();
        QSignalSpy changed(document.get(), &DatabaseDocument::recordsChanged);
        QSignalSpy groups(document.get(), &DatabaseDocument::groupsChanged);
        EXPECT_EQ(document->modifyRecordFields(c.values.keys(),
                                               changeFor(document->store(), c.values), a),
                  c.answer);
        // The bundle holds only record a, so the query yields its single cell.
        EXPECT_EQ(query(bundle, "SELECT " + SQLiteHelper::fieldColumn(text) + " FROM data_table"),
                  c.stored);
        EXPECT_EQ(document->store().records().dataForField(text, a).toString(), c.stored);
        EXPECT_EQ(changed.size(), c.recordsChanged);
        if (!changed.isEmpty()) {
            EXPECT_EQ(ids(changed), QList<qint64>{a});
        }
        EXPECT_EQ(groups.size(), c.groupsChanged);
        const bool member = document->store().groupTable().groups().at(0).records.contains(
            document->store().records().recordDataForID(a));
        // Group membership must follow the text stored in the file, including in the cases whose
        // answer is false.
        EXPECT_EQ(member, c.stored.startsWith(QStringLiteral("zz")));
    }
}

// Triggers make the file refuse updates to fields_table and mac_sorting_parameters; each setter
// must answer false, emit nothing, and leave the values in memory as they were.
TEST_F(DocumentTest, aRefusedColumnOrSortingIsAnsweredAndNotTold)
{
    // The sorting row exists before the file starts refusing.
    const SortingParameters sorting = document->store().appearance().sortingParameters();
    // The column value is read before the refusal starts, to compare against afterwards.
    const qint64 column = document->store().structure().fieldDictionaryForID(text)->listViewColumn;
    const SQLiteHelper::TestHook::TriggersRun triggersRun; // the file refuses through a trigger
    for (const char* table : {"fields_table", "mac_sorting_parameters"})
        exec(bundle, QStringLiteral("CREATE TRIGGER refuse_%1 BEFORE UPDATE ON %1 BEGIN SELECT "
                                    "RAISE(ABORT, 'refused'); END")
                         .arg(QLatin1String(table)));
    QSignalSpy columnChanged(document.get(), &DatabaseDocument::columnChanged);
    QSignalSpy sortingChanged(document.get(), &DatabaseDocument::sortingChanged);

    EXPECT_FALSE(document->setColumnWidth(text, column + 40));
    EXPECT_FALSE(document->setColumnHidden(text, true));
    // The order is flipped between 0 and 1, so the request always differs from the stored sorting.
    EXPECT_FALSE(document->setSortingParameters({text, sorting.order == 0 ? 1 : 0}));
    EXPECT_TRUE(columnChanged.isEmpty());
    EXPECT_TRUE(sortingChanged.isEmpty());
    EXPECT_EQ(document->store().structure().fieldDictionaryForID(text)->listViewColumn, column);
    EXPECT_EQ(document->store().appearance().sortingParameters(), sorting);
}

// Record 4242 was never added; the answer is thrown away because only the silence of the signals
// is checked.
TEST_F(DocumentTest, aFailedChangeSignalsNothing)
{
    QSignalSpy changed(document.get(), &DatabaseDocument::recordsChanged);
    QSignalSpy removed(document.get(), &DatabaseDocument::recordsRemoved);
    // No such record: nothing to tell the views, whatever the store answers.
    static_cast<void>(
        document->modifyRecordFields({text}, changeFor(document->store(), {{text, "x"}}), 4242));
    // The file is gone: the delete fails and the record stays.
    const qint64 a = document->addRecord(recordFor(document->store(), {{text, "A"}}));
    // With database.db gone, the delete must fail and the record must stay in memory.
    ASSERT_TRUE(QFile::remove(bundle + QStringLiteral("/database.db")));
    EXPECT_FALSE(document->deleteRecords({a}));
    EXPECT_TRUE(changed.isEmpty());
    EXPECT_TRUE(removed.isEmpty());
    EXPECT_EQ(document->store().records().dbData().size(), 1);
}

// openStructure loads the fields without the records, and readRecords is the step that loads them;
// the test checks each stage on its own.
TEST_F(DocumentTest, aCopyWithoutAWindowOpensItsStructureBeforeItsRecords)
{
    ASSERT_GE(document->addRecord(recordFor(document->store(), {{text, "A"}})), 0);
    DatabaseDocument copy(bundle);
    ASSERT_TRUE(copy.openStructure());
    EXPECT_NE(copy.store().structure().fieldDictionaryForID(text), nullptr);
    EXPECT_TRUE(copy.store().records().dbData().isEmpty());
    ASSERT_TRUE(copy.readRecords());
    ASSERT_EQ(copy.store().records().dbData().size(), 1);
    EXPECT_EQ(copy.store().records().dbData().first()->value(text).toString(), QStringLiteral("A"));
}

// copyPictureIn takes the small picture and its full-resolution file and returns a new id; a
// missing full-resolution file still gives an id, while a missing small picture gives -1.
TEST_F(DocumentTest, aPictureIsCopiedInByteForByteUnderANewId)
{
    const QString picture = dir->filePath(QStringLiteral("picture"));
    const QString full = dir->filePath(QStringLiteral("picture_FR"));
    for (const auto& [path, bytes] : {std::pair{picture, QByteArray("small")},
                                      std::pair{full, QByteArray("full resolution")}}) {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
    }
    // Gives an empty array when the file cannot be opened, so a missing file never matches the
    // expected text.
    const auto contents = [](const QString& path) {
        QFile file(path);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    };

    const qint64 both = document->copyPictureIn(picture, full);
    ASSERT_GT(both, 0);
    EXPECT_EQ(contents(document->store().imagePath(both)), "small");
    EXPECT_EQ(contents(document->store().fullResolutionImagePath(both)), "full resolution");

    // No file named "none" is ever written in dir.
    const qint64 alone = document->copyPictureIn(picture, dir->filePath(QStringLiteral("none")));
    ASSERT_GT(alone, 0);
    EXPECT_NE(alone, both);
    EXPECT_EQ(contents(document->store().imagePath(alone)), "small");
    EXPECT_FALSE(QFile::exists(document->store().fullResolutionImagePath(alone)));

    EXPECT_EQ(document->copyPictureIn(dir->filePath(QStringLiteral("none")), full), -1);
}

namespace {

// Fields added to or removed from an open document leave the records in memory as a new read
// of the bundle gives them, so the views need not read the records again.
class DocumentFieldTest : public DocumentTest, public ::testing::WithParamInterface<FieldType> {
protected:
    // Reads the bundle into a separate DBManager and checks, record by record, that the document
    // holds the field (or lacks it) and holds the same value as the fresh read does.
    void expectRecordsAsRead(qint64 fieldId) const
    {
        DBManager reader;
        ASSERT_TRUE(DatabaseDocument::read(reader, bundle));
        ASSERT_EQ(reader.records().dbData().size(), document->store().records().dbData().size());
        for (const RecordPtr& read : reader.records().dbData()) {
            const RecordPtr held = document->store().records().recordDataForID(read->recId);
            ASSERT_NE(held, nullptr);
            // The field type is streamed into each failure so that the parameter which failed can
            // be seen.
            EXPECT_EQ(held->contains(fieldId), read->contains(fieldId)) << GetParam();
            EXPECT_EQ(held->value(fieldId), read->value(fieldId)) << GetParam();
        }
    }
};

} // namespace

// Each add and each delete emits structureChanged once, with no fresh read of the records in
// between.
TEST_P(DocumentFieldTest, aFieldAddedOrRemovedLeavesTheRecordsAsANewReadGivesThem)
{
    ASSERT_GE(document->addRecord(recordFor(document->store(), {{text, "A"}})), 0);
    ASSERT_GE(document->addRecord(recordFor(document->store(), {{text, "B"}})), 0);
    QSignalSpy structure(document.get(), &DatabaseDocument::structureChanged);
    // Only Choose gets a list of options, here the single option "x".
    const QVariant options =
        GetParam() == FieldType::Choose ? QVariant(QVariantList{QStringLiteral("x")}) : QVariant();
    const qint64 added = document->addField(QStringLiteral("New"), GetParam(), options);
    ASSERT_GT(added, 0);
    EXPECT_EQ(structure.size(), 1);
    expectRecordsAsRead(added);

    ASSERT_TRUE(document->deleteField(added));
    EXPECT_EQ(structure.size(), 2);
    expectRecordsAsRead(added);
}

// Runs the add and delete check once for each listed field type.
INSTANTIATE_TEST_SUITE_P(EveryStoredType, DocumentFieldTest,
                         ::testing::Values(FieldType::SmallText, FieldType::LargeText,
                                           FieldType::Number, FieldType::Date, FieldType::Time,
                                           FieldType::DateTime, FieldType::Image, FieldType::Choose,
                                           FieldType::Separator, FieldType::NumberPair,
                                           FieldType::Email, FieldType::Link, FieldType::Checkbox,
                                           FieldType::Password, FieldType::Phone));

namespace {

// One value per field type, in the form a record being added holds it; name becomes the test's
// suffix.
struct KeptValueCase {
    const char* name;
    FieldType type;
    QVariant value; // as a record to add holds it
};

class DeletedFieldValuesTest : public DocumentTest,
                               public ::testing::WithParamInterface<KeptValueCase> {};

// Gives an empty array when the file cannot be opened.
QByteArray fileBytes(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

} // namespace

// Fills one record, snapshots its cell, its value in memory, every edit date and any picture
// bytes, then deletes the field while keeping its values, adds a record, makes the field again,
// restores, and compares against the snapshots.
TEST_P(DeletedFieldValuesTest, theValuesOfADeletedFieldComeBackIntoTheFieldMadeAgain)
{
    const KeptValueCase& c = GetParam();
    const QVariant options = c.type == FieldType::Choose
                                 ? QVariant(QVariantList{QStringLiteral("x"), QStringLiteral("y")})
                                 : QVariant();
    const qint64 field = document->addField(QStringLiteral("Kept"), c.type, options);
    ASSERT_GT(field, 0);
    const qint64 filled =
        document->addRecord(recordFor(document->store(), {{text, "A"}, {field, c.value}}));
    const qint64 empty = document->addRecord(recordFor(document->store(), {{text, "B"}}));
    ASSERT_GE(filled, 0);
    ASSERT_GE(empty, 0);
    // Reads the raw cell in the column named by the field id, for the given record.
    const auto column = [this](qint64 id, qint64 record) {
        return query(
            bundle,
            QStringLiteral("SELECT `%1` FROM data_table WHERE id = %2").arg(id).arg(record));
    };
    const QVariant storedBefore = column(field, filled);
    const QVariant heldBefore = document->store().records().dataForField(field, filled);
    // These edit dates are taken before the later record exists, so the comparison below leaves
    // that record's row out.
    const QVariant editedBefore =
        query(bundle, QStringLiteral("SELECT group_concat(edit_date) FROM data_table"));
    // Only a picture field holds an image id; 0 turns the picture file checks off for every other
    // type.
    const qint64 imageId = c.type == FieldType::Image ? heldBefore.toLongLong() : 0;
    const QByteArray picture =
        imageId > 0 ? fileBytes(document->store().imagePath(imageId)) : QByteArray();
    if (c.type == FieldType::Image) {
        ASSERT_FALSE(picture.isEmpty());
    }

    DeletedFieldValues kept;
    // Deleting the field fills kept, and for a picture the file is gone from its path afterwards.
    ASSERT_TRUE(document->deleteField(field, &kept));
    if (imageId > 0) {
        EXPECT_FALSE(QFile::exists(document->store().imagePath(imageId)));
    }
    // A record added meanwhile keeps the empty value of the new field.
    const qint64 later = document->addRecord(recordFor(document->store(), {{text, "C"}}));
    ASSERT_GE(later, 0);

    const qint64 again = document->addField(QStringLiteral("Kept"), c.type, options);
    ASSERT_GT(again, 0);
    QSignalSpy changed(document.get(), &DatabaseDocument::recordsChanged);
    // One recordsChanged emission covers the restore of every record.
    ASSERT_TRUE(document->restoreFieldValues(again, kept));
    EXPECT_EQ(changed.size(), 1);
    EXPECT_EQ(column(again, filled), storedBefore);
    EXPECT_EQ(document->store().records().dataForField(again, filled), heldBefore);
    if (imageId > 0) {
        EXPECT_EQ(fileBytes(document->store().imagePath(imageId)), picture);
    }
    // The records' modification times stay: the undo of a structure change edits no record.
    EXPECT_EQ(query(bundle, QStringLiteral("SELECT group_concat(edit_date) FROM data_table "
                                           "WHERE id <> %1")
                                .arg(later)),
              editedBefore);
    // What the records hold in memory is what a new read gives.
    DBManager reader;
    // The fresh read is compared for the filled record, the empty one and the one added in
    // between.
    ASSERT_TRUE(DatabaseDocument::read(reader, bundle));
    for (const qint64 record : {filled, empty, later})
        EXPECT_EQ(reader.records().dataForField(again, record),
                  document->store().records().dataForField(again, record))
            << record;
}

// A picture that cannot be put back leaves the field as it was: no record may name a picture
// file that is not there, and the kept pictures wait for the next try.
TEST_F(DocumentTest, aDeletedPictureFieldIsNotRestoredWhenItsPicturesCannotComeBack)
{
    // The picture gets both a small image and a full-resolution one, so a blocked full-resolution
    // path alone is enough to stop the restore.
    const qint64 field = document->addField(QStringLiteral("Photo"), FieldType::Image, {});
    ASSERT_GT(field, 0);
    const qint64 filled = document->addRecord(recordFor(
        document->store(),
        {{text, "A"}, {field, FieldValue::pictureValue(testPicture(), testPicture(32, 24))}}));
    ASSERT_GE(filled, 0);
    const qint64 imageId = document->store().records().dataForField(field, filled).toLongLong();
    ASSERT_GT(imageId, 0);
    DeletedFieldValues kept;
    ASSERT_TRUE(document->deleteField(field, &kept));
    const qint64 again = document->addField(QStringLiteral("Photo"), FieldType::Image, {});
    ASSERT_GT(again, 0);
    // Something else took the name of the full-resolution picture meanwhile.
    const QString blocker = document->store().fullResolutionImagePath(imageId);
    // A directory now takes the full-resolution picture's path, so that picture cannot be put
    // back.
    ASSERT_TRUE(QDir().mkpath(blocker + "/inside"));

    EXPECT_FALSE(document->restoreFieldValues(again, kept));
    // ifnull turns an empty cell into 0, so both "never set" and "set to 0" read as 0.
    const auto stored = [&] {
        return query(bundle, QStringLiteral("SELECT ifnull(`%1`, 0) FROM data_table WHERE id = %2")
                                 .arg(again)
                                 .arg(filled))
            .toLongLong();
    };
    // A failed restore writes no image id and puts no small picture back either.
    EXPECT_EQ(stored(), 0);
    EXPECT_FALSE(QFile::exists(document->store().imagePath(imageId)));

    ASSERT_TRUE(QDir(blocker).removeRecursively());
    // The same kept values succeed once the path is free again, and bring back the original image
    // id.
    ASSERT_TRUE(document->restoreFieldValues(again, kept));
    EXPECT_EQ(stored(), imageId);
    EXPECT_TRUE(QFile::exists(document->store().imagePath(imageId)));
}

// Each instance is named after its case's name.
INSTANTIATE_TEST_SUITE_P(
    Store, DeletedFieldValuesTest,
    ::testing::Values(
        KeptValueCase{"text", FieldType::SmallText, QStringLiteral("Stir well")},
        KeptValueCase{"largeText", FieldType::LargeText, QStringLiteral("line\nline")},
        KeptValueCase{"number", FieldType::Number, QStringLiteral("931333.54011757")},
        KeptValueCase{"date", FieldType::Date, QStringLiteral("1700000000")},
        KeptValueCase{"dateTime", FieldType::DateTime,
                      QVariantList{QStringLiteral("1700000000"), QStringLiteral("1700000000")}},
        KeptValueCase{"numberPair", FieldType::NumberPair, QVariantList{1.5, 2.25}},
        KeptValueCase{"choice", FieldType::Choose, qint64(1)},
        KeptValueCase{"checkbox", FieldType::Checkbox, QStringLiteral("1")},
        KeptValueCase{"password", FieldType::Password, QStringLiteral("s3cret")},
        KeptValueCase{"picture", FieldType::Image,
                      FieldValue::pictureValue(testPicture(), testPicture(32, 24))}),
    [](const ::testing::TestParamInfo<KeptValueCase>& info) {
        // The name is used as the test-name suffix, so each one must be unique and made of
        // letters, digits or underscores.
        return std::string(info.param.name);
    });
