// The merge of two copies of a database, over real bundles made from the empty template in a
// temporary folder, with scripted answers for the dialogs.
#include "DatabaseMerge.h"
#include "MergeFixture.h"
#include "MergedBundleWriter.h"
#include "NamedCases.h"
#include "StructureMapping.h"
#include "SyncBase.h"

#include "CalculationToken.h"
#include "Clock.h"
#include "CopyProof.h"
#include "DisplaySettings.h"
#include "FaultPoint.h"
#include "FieldType.h"
#include "FolderPaths.h"
#include "Pictures.h"
#include "RecordRowCopy.h"
#include "SQLiteHelper.h"
#include "StoreFixture.h"
#include "ValueConversions.h"

#include <QCryptographicHash>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QMap>
#include <QMutex>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <tuple>
#include <utility>

#include <sys/stat.h>

namespace {

using mergetest::ScriptedResolver;
using mergetest::templatePath;
using storetest::recordFor;

// A record's main-field text, creation and modification times.
struct Row {
    QString text;
    double created;
    double modified = 0;
};

class MergeTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        here = newBundle(QStringLiteral("here"));
        other = newBundle(QStringLiteral("other"));
    }
    // A bundle "Contacts.cardexo" in the folder `side`, made from the empty template.
    QString newBundle(const QString& side, const QString& source = templatePath())
    {
        const QString path = dir.filePath(side + QStringLiteral("/Contacts.cardexo"));
        EXPECT_TRUE(QDir().mkpath(path + QStringLiteral("/images")));
        const QString file = QDir(path).filePath(DBManager::kDatabaseFileName);
        EXPECT_TRUE(QFile::copy(source, file));
        QFile(file).setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
        return path;
    }
    QString target() const { return dir.filePath(QStringLiteral("Contacts_merged")); }
    // The merged copy with its records.
    void openMerged(DBManager& db) const
    {
        ASSERT_TRUE(db.openDB(target()));
        ASSERT_TRUE(db.records().loadDbData());
    }

    static void addRows(DBManager& db, const QList<Row>& rows)
    {
        for (const Row& row : rows)
            ASSERT_GT(db.records().addRecordToDb(
                          recordFor(db, {{1, row.text}}, row.created, row.modified)),
                      0);
    }
    static void setSync(DBManager& db, double seconds)
    {
        ASSERT_TRUE(db.datesAndIcon().createGeneralInfoTable());
        if (seconds >= 0) {
            EXPECT_TRUE(db.datesAndIcon().setSyncDate(DatesAndIconStore::dateFromNumber(seconds)));
        }
    }
    // Each record's picture ID (its second field's value) by its main-field text.
    static QHash<QString, qint64> picturesByText(const DBManager& db)
    {
        const qint64 photo = db.structure().dbStructure().at(1).id;
        QHash<QString, qint64> images;
        for (const RecordPtr& record : db.records().dbData())
            images.insert(record->value(qint64(1)).toString(), record->value(photo).toLongLong());
        return images;
    }
    static QStringList texts(const QString& bundle)
    {
        DBManager db;
        EXPECT_TRUE(db.openDB(bundle));
        EXPECT_TRUE(db.records().loadDbData());
        QStringList result;
        for (const RecordPtr& record : db.records().dbData())
            result.append(record->value(qint64(1)).toString());
        return result;
    }

    bool runMerge(bool cloudFolder = false)
    {
        DatabaseMerge merge(resolver, templatePath(), cloudFolder);
        const bool ok = merge.merge(here, other, target());
        error = merge.errorText();
        return ok;
    }

    QTemporaryDir dir;
    QString here; // the two copies, empty at first
    QString other;
    ScriptedResolver resolver;
    QString error;
};

// --- Record decisions ----------------------------------------------------------------------

struct DecisionCase {
    const char* name;
    Row here;
    Row other;
    bool sameId;     // the other record has this computer's record's ID
    double hereSync; // -1 never synced
    double otherSync;
    bool cloudFolder;
    QStringList merged; // main-field texts of the merged copy, this computer's records first
    bool reviewShown;
};

class MergeDecisionTest : public MergeTest, public ::testing::WithParamInterface<DecisionCase> {};

TEST_P(MergeDecisionTest, KeepsTheRightRecords)
{
    const DecisionCase& c = GetParam();
    {
        DBManager db;
        ASSERT_TRUE(db.openDB(here));
        addRows(db, {c.here});
        setSync(db, c.hereSync);
    }
    {
        DBManager db;
        ASSERT_TRUE(db.openDB(other));
        if (!c.sameId) {
            addRows(db, {{QStringLiteral("gone"), 5}});
            ASSERT_TRUE(db.records().deleteRecordWithIDs({1}));
        }
        addRows(db, {c.other});
        setSync(db, c.otherSync);
    }
    ASSERT_TRUE(runMerge(c.cloudFolder)) << error.toStdString();
    EXPECT_EQ(texts(target()), c.merged);
    EXPECT_EQ(resolver.reviewed > 0, c.reviewShown);
    EXPECT_EQ(resolver.structureAsked, 0);

    DBManager merged;
    ASSERT_NO_FATAL_FAILURE(openMerged(merged));
    for (const RecordPtr& record : merged.records().dbData()) {
        const Row& source = record->value(qint64(1)).toString() == c.here.text ? c.here : c.other;
        EXPECT_EQ(record->created, source.created);
        EXPECT_EQ(record->modified, source.modified);
    }
    EXPECT_GT(merged.datesAndIcon().getDates().value(2), 0); // synced now
}

const QString M = QStringLiteral("here");
const QString O = QStringLiteral("other");

INSTANTIATE_TEST_SUITE_P(
    Records, MergeDecisionTest,
    ::testing::Values(
        // Without a base two versions of a record are put to the user, the newer ticked.
        DecisionCase{"PairHereNewer", {M, 100, 300}, {O, 100, 200}, true, -1, -1, false, {M}, true},
        DecisionCase{
            "PairOtherNewer", {M, 100, 200}, {O, 100, 300}, true, -1, -1, false, {O}, true},
        DecisionCase{"PairTieGoesToThisComputer",
                     {M, 100, 200},
                     {O, 100, 200},
                     true,
                     -1,
                     -1,
                     false,
                     {M},
                     false},
        DecisionCase{
            "PairByTimeAlone", {M, 100, 200}, {O, 100, 300}, false, -1, -1, false, {O}, true},
        DecisionCase{
            "SameIdOtherTimeNeverSynced", {M, 100}, {O, 101}, true, -1, -1, false, {M, O}, true},
        // Without what both held when they last met nothing tells a record new on one side
        // from one deleted on the other, whatever the dates: it is kept.
        DecisionCase{"EqualSyncDates", {M, 100}, {O, 200}, false, 150, 150, false, {M, O}, true},
        DecisionCase{
            "CreatedAtTheSyncDateIsKept", {M, 150}, {O, 100}, false, 150, 150, false, {M, O}, true},
        DecisionCase{
            "DifferentSyncDates", {M, 100}, {O, 200}, false, 150, 160, false, {M, O}, true},
        // The folder's copy may have synced with another device since this computer did.
        DecisionCase{
            "ICloudNewSinceThisSync", {M, 200}, {O, 100}, false, 150, 250, true, {M, O}, true},
        DecisionCase{
            "ICloudDeletedOnOneSide", {M, 100}, {O, 300}, false, 250, 250, true, {M, O}, true},
        DecisionCase{
            "ICloudNeverSyncedHere", {M, 100}, {O, 200}, false, -1, 250, true, {M, O}, true},
        // Equal sync dates without a base tell nothing: whichever side changed, two versions
        // are shown, the newer ticked.
        DecisionCase{"BothChanged", {M, 100, 300}, {O, 100, 200}, true, 150, 150, false, {M}, true},
        DecisionCase{"HereOnly", {M, 100, 300}, {O, 100, 120}, true, 150, 150, false, {M}, true},
        DecisionCase{"ThereOnly", {M, 100, 140}, {O, 100, 300}, true, 150, 150, false, {O}, true},
        DecisionCase{"SameEdit", {M, 100, 300}, {O, 100, 300}, true, 150, 150, false, {M}, false},
        DecisionCase{"ICloudBoth", {M, 100, 200}, {O, 100, 220}, true, 150, 250, true, {O}, true},
        DecisionCase{"ICloudThere", {M, 100, 140}, {O, 100, 220}, true, 150, 250, true, {O}, true}),
    [](const auto& info) { return std::string(info.param.name); });

// --- Decisions against what both copies held when they last met ---------------------------

// One record, "r" created at 100, held by the base with modification time 200; each side
// holds it with the given modification time (0: not at all). The clocks may say anything.
struct BaseCase {
    const char* name;
    double hereModified;
    double otherModified;
    QStringList merged; // "here" or "other": whose version the merged copy holds
    bool reviewShown;
    bool conflict; // shown as changed on both sides
    bool keptByDefault;
};

class MergeBaseTest : public MergeTest, public ::testing::WithParamInterface<BaseCase> {};

TEST_P(MergeBaseTest, DecidesFromWhatBothHeldWhenTheyLastMet)
{
    const BaseCase& c = GetParam();
    for (const auto& [bundle, modified, text] :
         {std::tuple{here, c.hereModified, M}, std::tuple{other, c.otherModified, O}}) {
        DBManager db;
        ASSERT_TRUE(db.openDB(bundle));
        if (modified > 0)
            addRows(db, {{text, 100, modified}});
        setSync(db, 150);
        EXPECT_TRUE(db.datesAndIcon().setCreationDate(DatesAndIconStore::dateFromNumber(50)));
    }
    SyncBase base;
    base.creation = 50;
    base.syncDate = 150;
    base.records = {{100, 200}};
    bool conflict = false;
    bool keptByDefault = false;
    resolver.onReview = [&](MergeReview& review) {
        for (const RecordPair& pair : review.pairs)
            conflict = conflict || pair.conflict;
        for (const QList<RecordPoster>* rows : {&review.hereOnly, &review.otherOnly})
            for (const RecordPoster& row : *rows)
                keptByDefault = row.selected;
        if (!review.pairs.isEmpty())
            keptByDefault =
                review.pairs.first().here.selected || review.pairs.first().other.selected;
        return true;
    };
    DatabaseMerge merge(resolver, templatePath(), true);
    merge.setBase(base);
    ASSERT_TRUE(merge.merge(here, other, target())) << merge.errorText().toStdString();
    EXPECT_EQ(texts(target()), c.merged);
    EXPECT_EQ(resolver.reviewed > 0, c.reviewShown);
    EXPECT_EQ(conflict, c.conflict);
    if (c.reviewShown) {
        EXPECT_EQ(keptByDefault, c.keptByDefault);
    }
    // What the merged copy holds is the next base.
    const std::optional<SyncBase> next = merge.takeMergedBase();
    ASSERT_TRUE(next.has_value());
    EXPECT_EQ(next->records.size(), c.merged.size());
}

INSTANTIATE_TEST_SUITE_P(
    Records, MergeBaseTest,
    ::testing::Values(
        // Changed on one side only: that side's, even when its clock is behind.
        BaseCase{"ChangedHereClockBehind", 180, 200, {M}, false, false, true},
        BaseCase{"ChangedThereClockBehind", 200, 190, {O}, false, false, true},
        BaseCase{"ChangedHereClockAhead", 9000, 200, {M}, false, false, true},
        BaseCase{"Unchanged", 200, 200, {M}, false, false, true},
        // Changed on both: the user decides, the newer ticked.
        BaseCase{"ChangedOnBoth", 300, 250, {M}, true, true, true},
        // Deleted on one side and unchanged on the other: offered unticked.
        BaseCase{"DeletedThereUnchangedHere", 200, 0, {}, true, false, false},
        BaseCase{"DeletedHereUnchangedThere", 0, 200, {}, true, false, false},
        // Deleted on one side and changed on the other since: kept, ticked.
        BaseCase{"DeletedThereChangedHere", 400, 0, {M}, true, false, true},
        BaseCase{"DeletedHereChangedThere", 0, 90, {O}, true, false, true}),
    [](const auto& info) { return std::string(info.param.name); });

// Both copies of one database (created at 50) with their rows and sync dates; the base of
// their last meeting at 150 with `records`.
class MergeAgainstBaseTest : public MergeTest {
protected:
    SyncBase copies(const QList<Row>& hereRows, const QList<Row>& otherRows, double hereSync,
                    const QList<SyncBase::Record>& records, double otherCreation = 50)
    {
        for (const QString& bundle : {here, other}) {
            DBManager db;
            EXPECT_TRUE(db.openDB(bundle));
            addRows(db, bundle == here ? hereRows : otherRows);
            setSync(db, bundle == here ? hereSync : 150);
            EXPECT_TRUE(db.datesAndIcon().setCreationDate(
                DatesAndIconStore::dateFromNumber(bundle == here ? 50 : otherCreation)));
        }
        SyncBase base;
        base.creation = 50;
        base.syncDate = 150;
        // This computer's copy as the base followed it through its merges with other sides.
        base.hereSyncDate = hereSync;
        base.records = records;
        return base;
    }
};

TEST_F(MergeAgainstBaseTest, ARecordTheBaseNeverHadIsNewWhateverItsDate)
{
    // Made on the other side long before this computer's last sync, and never seen here.
    const SyncBase base = copies({}, {{O, 10, 10}}, 500, {});
    DatabaseMerge merge(resolver, templatePath(), true);
    merge.setBase(base);
    ASSERT_TRUE(merge.merge(here, other, target()));
    EXPECT_EQ(texts(target()), QStringList{O});
    EXPECT_TRUE(resolver.last.otherOnly.at(0).selected);
}

TEST_F(MergeAgainstBaseTest, ABaseOfAnotherDatabaseIsNoBase)
{
    const SyncBase base = copies({{M, 100, 200}}, {}, 150, {{100, 200}}, 60);
    DatabaseMerge merge(resolver, templatePath(), true);
    merge.setBase(base);
    ASSERT_TRUE(merge.merge(here, other, target()));
    EXPECT_EQ(texts(target()), QStringList{M}); // not taken for deleted on the other side
}

// A copy whose dates say it was not edited since its last sync is read with its records' times
// first, and its values only where a record of it is kept or shown: the dates may be wrong, the
// decisions never are.
TEST_F(MergeAgainstBaseTest, ACopyWhoseRecordsAllGiveWayIsNeverReadWithItsValues)
{
    struct Case {
        const char* name;
        QList<Row> hereRows;
        QList<Row> otherRows;
        QStringList merged;
        bool reviewed;
        int valueReads;
    };
    const Case cases[] = {
        {"OnlyTheOtherChanged",
         {{M, 100, 200}, {M, 110, 200}},
         {{O, 100, 300}, {O, 110, 300}},
         {O, O},
         false,
         1},
        {"ChangedHereTooThoughTheDatesDenyIt",
         {{M, 100, 260}, {M, 110, 200}},
         {{O, 100, 300}, {O, 110, 300}},
         {O, O},
         true,
         2},
        {"OneOfEachSide",
         {{M, 100, 200}, {M, 110, 260}},
         {{O, 100, 300}, {O, 110, 200}},
         {M, O},
         false,
         2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        for (const QString& folder : {here, other, target()})
            QDir(folder).removeRecursively();
        SetUp();
        const SyncBase base = copies(c.hereRows, c.otherRows, 250, {{100, 200}, {110, 200}});
        for (const QString& bundle : {here, other}) {
            DBManager db;
            ASSERT_TRUE(db.openDB(bundle));
            ASSERT_TRUE(db.datesAndIcon().setEditDate(DatesAndIconStore::dateFromNumber(140)));
        }
        resolver.onReview = [](MergeReview& review) {
            EXPECT_EQ(review.pairs.at(0).here.text, M);
            EXPECT_EQ(review.pairs.at(0).other.text, O);
            return true;
        };
        const int reads = DatabaseMerge::TestHook::valueReads();
        const int reviewed = resolver.reviewed;
        DatabaseMerge merge(resolver, templatePath(), true);
        merge.setBase(base);
        ASSERT_TRUE(merge.merge(here, other, target())) << merge.errorText().toStdString();
        EXPECT_EQ(texts(target()), c.merged);
        EXPECT_EQ(resolver.reviewed - reviewed, c.reviewed ? 1 : 0);
        EXPECT_EQ(DatabaseMerge::TestHook::valueReads() - reads, c.valueReads);
    }
}

TEST_F(MergeAgainstBaseTest, KeepingBothVersionsMakesTwoRecordsForGood)
{
    SyncBase base = copies({{M, 100, 300}}, {{O, 100, 250}}, 150, {{100, 200}});
    resolver.onReview = [](MergeReview& review) {
        review.pairs[0].here.selected = review.pairs[0].other.selected = true;
        return true;
    };
    QString why;
    {
        DatabaseMerge merge(resolver, templatePath(), true);
        merge.setBase(base);
        ASSERT_TRUE(merge.merge(here, other, target()));
        base = *merge.takeMergedBase();
    }
    EXPECT_EQ(texts(target()), (QStringList{M, O}));
    DBManager merged;
    ASSERT_NO_FATAL_FAILURE(openMerged(merged));
    ASSERT_EQ(merged.records().dbData().size(), 2);
    EXPECT_NE(merged.records().dbData().at(0)->created, merged.records().dbData().at(1)->created);
    // Both sides now hold both; the next merge pairs each with itself.
    ASSERT_TRUE(mergetest::copyBundle(target(), here));
    ASSERT_TRUE(mergetest::copyBundle(target(), other));
    resolver.reviewed = 0;
    DatabaseMerge again(resolver, templatePath(), true);
    again.setBase(base);
    QDir(target()).removeRecursively();
    ASSERT_TRUE(again.merge(here, other, target()));
    EXPECT_EQ(texts(target()), (QStringList{M, O}));
    EXPECT_EQ(resolver.reviewed, 0);
}

// Times as the phone and older files write them, six digits after the point by plain SQL: the
// merged copy keeps every digit, and a base still knows the database where one copy holds its
// creation date with fewer digits (an earlier merge wrote it to the millisecond).
TEST_F(MergeAgainstBaseTest, SixDigitTimesStayAsStoredAndABaseSurvivesFewerDigits)
{
    const QString gone = QStringLiteral("gone");
    SyncBase base = copies(
        {{M, 1797155000.654321, 1797155100.000001}},
        {{M, 1797155000.654321, 1797155100.000001}, {gone, 1797155010.000002, 1797155020.123456}},
        150, {{1797155000.654321, 1797155100.000001}, {1797155010.000002, 1797155020.123456}});
    base.creation = 1797150000.123456;
    storetest::exec(here, QStringLiteral("UPDATE general_info SET creation = 1797150000.123456"));
    storetest::exec(other, QStringLiteral("UPDATE general_info SET creation = 1797150000.123"));
    DatabaseMerge merge(resolver, templatePath(), true);
    merge.setBase(base);
    ASSERT_TRUE(merge.merge(here, other, target())) << merge.errorText().toStdString();
    // Deleted here since both last met: the base counts though the dates differ in digits.
    ASSERT_EQ(resolver.last.otherOnly.size(), 1);
    EXPECT_FALSE(resolver.last.otherOnly.at(0).selected);
    EXPECT_EQ(texts(target()), QStringList{M});
    EXPECT_EQ(storetest::query(target(), QStringLiteral("SELECT create_date FROM data_table")),
              QVariant(1797155000.654321));
    EXPECT_EQ(storetest::query(target(), QStringLiteral("SELECT edit_date FROM data_table")),
              QVariant(1797155100.000001));

    // Both copies with six digits: the merged copy's creation date keeps all of them, and so
    // does the next base.
    storetest::exec(other, QStringLiteral("UPDATE general_info SET creation = 1797150000.123456"));
    QDir(target()).removeRecursively();
    DatabaseMerge again(resolver, templatePath(), true);
    ASSERT_TRUE(again.merge(here, other, target()));
    EXPECT_EQ(storetest::query(target(), QStringLiteral("SELECT creation FROM general_info")),
              QVariant(1797150000.123456));
    ASSERT_TRUE(again.mergedBase().has_value());
    EXPECT_EQ(again.mergedBase()->creation, 1797150000.123456);
}

// A side that does not descend from the base: put back to an older copy (a restored phone, the
// cloud folder's copy put back), or a data folder brought from a computer whose clock is a day
// ahead. The base holds "1" as last changed at 200 and "2" made at 300; the side that went back
// holds "1" in an older version and lacks "2". Its missing record is no deletion, and its older
// value never replaces the newer unasked. A folder's copy that merged with others since still
// descends, and its deletion stands.
struct DescentCase {
    const char* name;
    bool hereWentBack; // else the other side
    double wentBackSync;
    QList<double> history; // the sync history of the side that went back
    bool cloudFolder;
    bool descends;
};

class MergeDescentTest : public MergeAgainstBaseTest,
                         public ::testing::WithParamInterface<DescentCase> {};

TEST_P(MergeDescentTest, ASideThatWentBackHoldsOlderVersionsNotDeletions)
{
    const DescentCase& c = GetParam();
    const QString one = QStringLiteral("1");
    const QString two = QStringLiteral("2");
    const QList<Row> kept{{one, 100, 200}, {two, 300, 300}};
    // A side that descends and deleted "2"; one that went back, with "1" as it was before.
    const QList<Row> back =
        c.descends ? QList<Row>{{one, 100, 200}} : QList<Row>{{QStringLiteral("old 1"), 100, 120}};
    SyncBase base = copies(c.hereWentBack ? back : kept, c.hereWentBack ? kept : back, 150,
                           {{100, 200}, {300, 300}});
    base.hereSyncDate = 150;
    const QString wentBack = c.hereWentBack ? here : other;
    {
        DBManager db;
        ASSERT_TRUE(db.openDB(wentBack));
        ASSERT_TRUE(
            db.datesAndIcon().setSyncDate(DatesAndIconStore::dateFromNumber(c.wentBackSync)));
        // Replaced, not added to: what the copy put back never knew.
        ASSERT_TRUE(db.datesAndIcon().setSyncHistory(c.history));
    }
    DatabaseMerge merge(resolver, templatePath(), c.cloudFolder);
    merge.setBase(base);
    ASSERT_TRUE(merge.merge(here, other, target())) << merge.errorText().toStdString();
    QStringList merged = texts(target());
    merged.sort();
    const QList<RecordPoster>& single =
        c.hereWentBack ? resolver.last.otherOnly : resolver.last.hereOnly;
    ASSERT_EQ(single.size(), 1);
    EXPECT_EQ(single.at(0).text, two);
    if (c.descends) {
        EXPECT_FALSE(single.at(0).selected) << "deleted on the side that descends";
        EXPECT_EQ(merged, QStringList{one});
        return;
    }
    EXPECT_TRUE(single.at(0).selected);
    EXPECT_EQ(merged, (QStringList{one, two}));
    ASSERT_EQ(resolver.last.pairs.size(), 1);
    const RecordPair& pair = resolver.last.pairs.at(0);
    EXPECT_TRUE(pair.conflict) << "two versions are put to the user";
    EXPECT_EQ((c.hereWentBack ? pair.other : pair.here).selected, true) << "the newer ticked";
    EXPECT_EQ((c.hereWentBack ? pair.here : pair.other).selected, false);
}

INSTANTIATE_TEST_SUITE_P(
    Sides, MergeDescentTest,
    ::testing::Values(DescentCase{"PhonePutBack", false, 100, {}, false, false},
                      DescentCase{"FolderCopyPutBack", false, 100, {90}, true, false},
                      DescentCase{
                          "DataFolderFromAClockADayAhead", true, 150 + 86400, {}, true, false},
                      DescentCase{"ThisComputerPutBack", true, 100, {}, false, false},
                      DescentCase{"FolderMergedElsewhereSince", false, 400, {150}, true, true},
                      DescentCase{"PhoneSyncedElsewhereSince", false, 90, {150}, false, true}),
    [](const auto& info) { return std::string(info.param.name); });

// Without a base (lost, or two full copies meeting first) nothing that differs is decided
// silently: a phone a day behind made the later edit, and the user may keep it.
TEST_F(MergeTest, WithoutABaseTwoVersionsArePutToTheUserTheNewerTicked)
{
    for (const auto& [bundle, row] :
         {std::pair{here, Row{M, 100, 90000}}, std::pair{other, Row{O, 100, 90000 - 86400 + 60}}}) {
        DBManager db;
        ASSERT_TRUE(db.openDB(bundle));
        addRows(db, {row});
        setSync(db, 150);
    }
    resolver.onReview = [](MergeReview& review) {
        EXPECT_EQ(review.pairs.size(), 1);
        if (review.pairs.isEmpty())
            return false;
        RecordPair& pair = review.pairs[0];
        EXPECT_TRUE(pair.conflict);
        EXPECT_TRUE(pair.here.selected);
        EXPECT_FALSE(pair.other.selected);
        pair.here.selected = false;
        pair.other.selected = true;
        return true;
    };
    ASSERT_TRUE(runMerge()) << error.toStdString();
    EXPECT_EQ(resolver.reviewed, 1);
    EXPECT_EQ(texts(target()), QStringList{O});
}

// A record no side changed goes over as it is stored, an empty value of every type included
// (a new field leaves NULL in every record), whichever way the merged copy takes it: pages of
// the file, rows in SQL, or record by record beside a picture.
class MergeStoredValuesTest : public MergeTest, public ::testing::WithParamInterface<int> {};

TEST_P(MergeStoredValuesTest, ARecordNobodyChangedKeepsEveryValueAsStored)
{
    const int road = GetParam(); // 0 pages, 1 rows in SQL, 2 one by one
    const FieldType types[] = {FieldType::SmallText, FieldType::LargeText,  FieldType::Number,
                               FieldType::Date,      FieldType::Time,       FieldType::DateTime,
                               FieldType::Choose,    FieldType::NumberPair, FieldType::Email,
                               FieldType::Link,      FieldType::Checkbox,   FieldType::Password,
                               FieldType::Phone,     FieldType::Image};
    QStringList columns;
    qint64 photo = 0;
    {
        DBManager db;
        ASSERT_TRUE(db.openDB(here));
        for (const FieldType type : types) {
            const qint64 id = db.structure().addDbFieldLabel(
                QStringLiteral("F%1").arg(int(type)), type,
                type == FieldType::Choose ? QVariant(QVariantList{QStringLiteral("a")})
                                          : QVariant(QVariantList{}));
            ASSERT_GT(id, 0) << type;
            columns << QStringLiteral("`%1`").arg(id);
            photo = type == FieldType::Image ? id : photo;
        }
        setSync(db, 150);
        // The second record holds a picture: it is added by itself.
        ASSERT_GT(db.records().addRecordToDb(recordFor(db, {{1, QStringLiteral("a")}},
                                                       1797156520.489501, 1797156530.000001)),
                  0);
        ASSERT_GT(db.records().addRecordToDb(
                      recordFor(db,
                                {{1, QStringLiteral("b")},
                                 {photo, FieldValue::pictureValue(storetest::testPicture())}},
                                1797156540.000002, 1797156550.123456)),
                  0);
    }
    // Every other value empty, as plain SQL leaves it.
    QStringList nulls;
    for (const QString& column : std::as_const(columns))
        if (column != QStringLiteral("`%1`").arg(photo))
            nulls << column + QStringLiteral(" = NULL");
    storetest::exec(here, QStringLiteral("UPDATE data_table SET %1").arg(nulls.join(", ")));
    storetest::exec(here,
                    QStringLiteral("UPDATE data_table SET `%1` = NULL WHERE id = 1").arg(photo));
    ASSERT_TRUE(mergetest::copyBundle(here, other));

    const int pages = RecordRowCopy::TestHook::pageCopies();
    RecordRowCopy::TestHook::setPageCopy(road == 0);
    MergedBundleWriter::TestHook::setRowCopy(road != 2);
    const bool merged = runMerge();
    RecordRowCopy::TestHook::setPageCopy(true);
    MergedBundleWriter::TestHook::setRowCopy(true);
    ASSERT_TRUE(merged) << error.toStdString();
    EXPECT_EQ(RecordRowCopy::TestHook::pageCopies() - pages, road == 0 ? 1 : 0);
    EXPECT_EQ(resolver.reviewed, 0);
    QString values = QStringLiteral("SELECT quote(create_date) || ' ' || quote(edit_date)");
    for (const QString& column : std::as_const(columns))
        if (column != QStringLiteral("`%1`").arg(photo))
            values += QStringLiteral(" || ' ' || typeof(%1)").arg(column);
    for (const qint64 id : {1, 2}) {
        const QString row = QStringLiteral("%1 FROM data_table WHERE id = %2").arg(values).arg(id);
        EXPECT_EQ(storetest::query(target(), row), storetest::query(here, row)) << id;
    }
    EXPECT_EQ(storetest::queryType(target(), QStringLiteral("SELECT `%1` FROM data_table WHERE "
                                                            "id = 1")
                                                 .arg(photo)),
              QStringLiteral("null"));
}

INSTANTIATE_TEST_SUITE_P(
    Roads, MergeStoredValuesTest, ::testing::Values(0, 1, 2), [](const auto& info) {
        return std::string(info.param == 0 ? "Pages" : info.param == 1 ? "RowsInSql" : "OneByOne");
    });

// A base written and read back is the same; a damaged or cut file is none.
TEST(SyncBaseFile, ComesBackWholeOrNotAtAll)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("bases/side/Contacts.base"));
    SyncBase base;
    base.creation = 50;
    base.syncDate = 150.25;
    base.records = {{100, 200}, {101.5, 0}};
    base.fields = {{1, QStringLiteral("Name"), 0}, {2, QStringLiteral("Phone"), 1}};
    base.groups = {
        {QStringLiteral("Trip"), false, 0, {100}, {}},
        {QStringLiteral("Smart"), true, 1, {}, {SmartRule{2, 1, 3, QStringLiteral("x")}}}};
    ASSERT_TRUE(base.write(path));
    const std::optional<SyncBase> read = SyncBase::read(path);
    ASSERT_TRUE(read.has_value());
    EXPECT_EQ(read->syncDate, 150.25);
    EXPECT_EQ(read->records.size(), 2);
    EXPECT_EQ(read->fields.at(1).name, QStringLiteral("Phone"));
    EXPECT_EQ(read->groups.at(1).rules.at(0), base.groups.at(1).rules.at(0));
    EXPECT_EQ(read->groups.at(0).members, QList<double>{100});
    EXPECT_FALSE(QFile::exists(path + QStringLiteral(".new")));

    // This computer's field IDs follow its merge with a third side, and are kept in the file;
    // a merge of another copy than the one they name leaves them unknown.
    SyncBase moved = base;
    moved.followThisComputer(150.25, {{1, 1}, {2, 7}}, 300);
    const QString movedPath = dir.filePath(QStringLiteral("bases/side/Moved.base"));
    ASSERT_TRUE(moved.write(movedPath));
    const std::optional<SyncBase> again = SyncBase::read(movedPath);
    ASSERT_TRUE(again.has_value());
    EXPECT_EQ(again->syncDateHere(), 300);
    EXPECT_EQ(again->fieldIndexHere(7), 1);
    EXPECT_EQ(again->fieldIndex(2), 1);
    EXPECT_EQ(again->fieldIndexHere(2), -1);
    moved.followThisComputer(150.25, {{7, 9}}, 400);
    EXPECT_EQ(moved.syncDateHere(), SyncBase::kUnknownIds);
    // A copy up moves only the sync date: the IDs stay as they were.
    SyncBase copiedUp = *again;
    copiedUp.followThisComputer(300, 500);
    EXPECT_EQ(copiedUp.syncDateHere(), 500);
    EXPECT_EQ(copiedUp.fieldIndexHere(7), 1);
    copiedUp.followThisComputer(300, 600);
    EXPECT_EQ(copiedUp.syncDateHere(), SyncBase::kUnknownIds);

    // Taken along by a rename of the database, it is no base of the copies of the new name;
    // renamed back, it is again.
    const QString renamedPath = dir.filePath(QStringLiteral("bases/side/Renamed.base"));
    ASSERT_TRUE(QFile::rename(path, renamedPath));
    EXPECT_FALSE(SyncBase::read(renamedPath).has_value());
    ASSERT_TRUE(QFile::rename(renamedPath, path));
    EXPECT_TRUE(SyncBase::read(path).has_value());

    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadWrite));
    const QByteArray bytes = file.readAll();
    for (const QByteArray& damaged : {bytes.left(bytes.size() - 1), bytes.left(10), QByteArray(),
                                      QByteArray(bytes).replace(8, 1, "\x7f")}) {
        ASSERT_TRUE(file.resize(0));
        ASSERT_TRUE(file.seek(0));
        ASSERT_EQ(file.write(damaged), damaged.size());
        ASSERT_TRUE(file.flush());
        EXPECT_FALSE(SyncBase::read(path).has_value());
    }
    EXPECT_FALSE(SyncBase::read(dir.filePath(QStringLiteral("none.base"))).has_value());
    // Names from the other side stay one file name inside the bases' folder.
    EXPECT_TRUE(SyncBase::pathFor(QStringLiteral("../x"), QStringLiteral("a/../b"))
                    .startsWith(FolderPaths::syncBasesPath() + QLatin1Char('/')));
    EXPECT_EQ(SyncBase::pathFor(QStringLiteral("../x"), QStringLiteral("a/../b")).count('/'),
              FolderPaths::syncBasesPath().count('/') + 2);
}

// Times are stored with six fraction digits, but a copy written by another program, or one
// merge older, may hold more: the two copies of one record then differ below a microsecond.
struct StoredTimeCase {
    const char* name;
    Row here; // times written into the file as they stand
    Row other;
    bool sameId;
    QStringList merged;
    bool reviewShown;
};

class MergeStoredTimeTest : public MergeTest, public ::testing::WithParamInterface<StoredTimeCase> {
protected:
    // Adds the row through the store, then writes its times into the file at full precision.
    static void addExactRow(const QString& bundle, const Row& row)
    {
        qint64 id = 0;
        {
            DBManager db;
            ASSERT_TRUE(db.openDB(bundle));
            addRows(db, {row});
            ASSERT_TRUE(db.records().loadDbData());
            id = db.records().dbData().last()->recId;
            setSync(db, 1797156600);
        }
        storetest::exec(bundle, QStringLiteral("UPDATE data_table SET create_date = %1, "
                                               "edit_date = %2 WHERE id = %3")
                                    .arg(QString::number(row.created, 'g', 17),
                                         QString::number(row.modified, 'g', 17))
                                    .arg(id));
    }
};

TEST_P(MergeStoredTimeTest, TimesThatAreEqualOnceStoredAreOneRecordAndOneEdit)
{
    const StoredTimeCase& c = GetParam();
    ASSERT_NO_FATAL_FAILURE(addExactRow(here, c.here));
    if (!c.sameId) {
        DBManager db;
        ASSERT_TRUE(db.openDB(other));
        addRows(db, {{QStringLiteral("gone"), 5}});
        ASSERT_TRUE(db.records().deleteRecordWithIDs({1}));
    }
    ASSERT_NO_FATAL_FAILURE(addExactRow(other, c.other));
    ASSERT_TRUE(runMerge()) << error.toStdString();
    EXPECT_EQ(texts(target()), c.merged);
    EXPECT_EQ(resolver.reviewed > 0, c.reviewShown);
}

// Both copies last met at 1797156600.
INSTANTIATE_TEST_SUITE_P(Records, MergeStoredTimeTest,
                         ::testing::Values(StoredTimeCase{"CreatedWithMoreDigitsHere",
                                                          {M, 1797156520.4895012, 1797156530},
                                                          {O, 1797156520.489501, 1797156530},
                                                          true,
                                                          {M},
                                                          false},
                                           StoredTimeCase{"CreatedWithMoreDigitsThere",
                                                          {M, 1797156520.489501, 1797156530},
                                                          {O, 1797156520.4895012, 1797156530},
                                                          true,
                                                          {M},
                                                          false},
                                           StoredTimeCase{"PairedByTimeAloneWithMoreDigits",
                                                          {M, 1797156520.4895012, 1797156530},
                                                          {O, 1797156520.489501, 1797156530},
                                                          false,
                                                          {M},
                                                          false},
                                           StoredTimeCase{
                                               "OneEditWithMoreDigitsIsNoConflict",
                                               {M, 1797156520.489501, 1797156700.1234567},
                                               {O, 1797156520.489501, 1797156700.123457},
                                               true,
                                               {M},
                                               false},
                                           StoredTimeCase{"TwoMicrosecondsApartAreTwoRecords",
                                                          {M, 1797156650.000001, 1797156650.000001},
                                                          {O, 1797156650.000003, 1797156650.000003},
                                                          false,
                                                          {M, O},
                                                          true}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(MergeTest, ReviewFlagsDecideAndCancelKeepsBothCopies)
{
    for (const QString& path : {here, other}) {
        DBManager db;
        ASSERT_TRUE(db.openDB(path));
        addRows(db, {{QStringLiteral("both"), 100, path == here ? 300.0 : 200.0}});
        addRows(db, {{QStringLiteral("neither"), 110, 0}});
    }
    {
        DBManager db;
        ASSERT_TRUE(db.openDB(other));
        addRows(db, {{QStringLiteral("new"), 400}});
    }

    resolver.onReview = [](MergeReview&) { return false; };
    EXPECT_FALSE(runMerge());
    EXPECT_FALSE(error.isEmpty());
    ASSERT_EQ(resolver.last.pairs.size(), 2);
    EXPECT_TRUE(resolver.last.pairs.at(0).here.selected);
    EXPECT_FALSE(resolver.last.pairs.at(0).other.selected);
    EXPECT_EQ(resolver.last.pairs.at(0).other.text, QStringLiteral("both"));
    ASSERT_EQ(resolver.last.otherOnly.size(), 1);
    EXPECT_TRUE(resolver.last.otherOnly.at(0).selected);
    EXPECT_FALSE(resolver.last.otherOnly.at(0).dateText.isEmpty());
    EXPECT_TRUE(resolver.last.hereOnly.isEmpty());

    // Ticking both of a pair duplicates it; unticking both drops it.
    QDir(target()).removeRecursively();
    resolver.onReview = [](MergeReview& review) {
        review.pairs[0].other.selected = true;
        review.pairs[1].here.selected = false;
        review.pairs[1].other.selected = false;
        return true;
    };
    ASSERT_TRUE(runMerge()) << error.toStdString();
    EXPECT_EQ(texts(target()),
              (QStringList{QStringLiteral("both"), QStringLiteral("both"), QStringLiteral("new")}));
}

TEST_F(MergeTest, ARecordChangedOnBothSidesIsShownWithBothVersionsAndTheChoiceStands)
{
    for (const QString& path : {here, other}) {
        DBManager db;
        ASSERT_TRUE(db.openDB(path));
        addRows(db, {{path == here ? QStringLiteral("Zoë, job") : QStringLiteral("Zoë, street"),
                      100, path == here ? 300.0 : 400.0}});
        addRows(db, {{QStringLiteral("untouched"), 110, 120}});
        setSync(db, 200);
    }
    resolver.onReview = [](MergeReview& review) {
        EXPECT_TRUE(review.hasConflicts());
        EXPECT_TRUE(review.hereOnly.isEmpty());
        EXPECT_TRUE(review.otherOnly.isEmpty());
        EXPECT_TRUE(review.pairs.at(0).conflict);
        EXPECT_FALSE(review.pairs.at(1).conflict);
        EXPECT_FALSE(review.pairs.at(0).here.selected);
        EXPECT_TRUE(review.pairs.at(0).other.selected) << "the newer version is ticked";
        EXPECT_FALSE(review.pairs.at(0).here.dateText.isEmpty());
        // The user keeps this computer's version.
        review.pairs[0].here.selected = true;
        review.pairs[0].other.selected = false;
        return true;
    };
    ASSERT_TRUE(runMerge()) << error.toStdString();
    EXPECT_EQ(resolver.reviewed, 1);
    EXPECT_EQ(texts(target()),
              (QStringList{QStringLiteral("Zoë, job"), QStringLiteral("untouched")}));

    // Cancelled: nothing is merged.
    QDir(target()).removeRecursively();
    resolver.onReview = [](MergeReview&) { return false; };
    EXPECT_FALSE(runMerge());
}

TEST_F(MergeTest, SecondSyncPairsEverythingWithoutDialogs)
{
    {
        DBManager db;
        ASSERT_TRUE(db.openDB(here));
        addRows(db, {{QStringLiteral("a"), 100}, {QStringLiteral("b"), 200}});
    }
    {
        DBManager db;
        ASSERT_TRUE(db.openDB(other));
        addRows(db, {{QStringLiteral("c"), 300}});
    }
    ASSERT_TRUE(runMerge());
    EXPECT_EQ(resolver.reviewed, 1);

    // The merged copy replaces both sides; the next sync changes nothing.
    const QString second = dir.filePath(QStringLiteral("second"));
    for (const QString& side : {QStringLiteral("here2"), QStringLiteral("other2")}) {
        const QString path = dir.filePath(side + QStringLiteral("/Contacts.cardexo"));
        ASSERT_TRUE(QDir().mkpath(path + QStringLiteral("/images")));
        ASSERT_TRUE(QFile::copy(QDir(target()).filePath(DBManager::kDatabaseFileName),
                                QDir(path).filePath(DBManager::kDatabaseFileName)));
    }
    DatabaseMerge merge(resolver, templatePath());
    ASSERT_TRUE(merge.merge(dir.filePath(QStringLiteral("here2/Contacts.cardexo")),
                            dir.filePath(QStringLiteral("other2/Contacts.cardexo")), second));
    EXPECT_EQ(resolver.reviewed, 1);
    EXPECT_EQ(resolver.structureAsked, 0);
    EXPECT_EQ(texts(second),
              (QStringList{QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c")}));
}

TEST_F(MergeTest, TheMergedFileKeepsTheModeOfTheFileItReplaces)
{
    const QFileDevice::Permissions own = QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                         QFileDevice::ReadUser | QFileDevice::WriteUser;
    const QFileDevice::Permissions shared = own | QFileDevice::ReadGroup | QFileDevice::ReadOther;
    // Also where the records go over with the pages of the other side's file.
    for (const bool byPages : {false, true}) {
        for (const QFileDevice::Permissions mode : {shared, own}) {
            SCOPED_TRACE(testing::Message() << "by pages " << byPages << ", mode " << int(mode));
            QDir(target()).removeRecursively();
            if (byPages) {
                DBManager db;
                ASSERT_TRUE(db.openDB(other));
                addRows(db, {{QStringLiteral("a"), 100}});
            }
            ASSERT_TRUE(
                QFile::setPermissions(QDir(here).filePath(DBManager::kDatabaseFileName), mode));
            const int pageCopies = RecordRowCopy::TestHook::pageCopies();
            ASSERT_TRUE(runMerge()) << error.toStdString();
            EXPECT_EQ(RecordRowCopy::TestHook::pageCopies() - pageCopies, byPages ? 1 : 0);
            EXPECT_EQ(QFile::permissions(QDir(target()).filePath(DBManager::kDatabaseFileName)),
                      mode);
        }
    }
}

TEST_F(MergeTest, TheMergedCopyIsEditedAtTheMergeOnlyWhenItDiffersFromThisComputers)
{
    {
        DBManager db;
        ASSERT_TRUE(db.openDB(here));
        addRows(db, {{QStringLiteral("a"), 100}});
    }
    {
        DBManager db;
        ASSERT_TRUE(db.openDB(other));
        addRows(db, {{QStringLiteral("b"), 200}});
    }
    Clock::setOverride([] { return 1.8e9; });
    ASSERT_TRUE(runMerge()) << error.toStdString();
    const auto editOf = [](const QString& bundle) {
        DBManager db;
        return db.openDB(bundle) ? db.datesAndIcon().editDate() : QDateTime();
    };
    EXPECT_EQ(editOf(target()), DatesAndIconStore::dateFromNumber(1.8e9));

    // The merged copy on both sides, merged again later: nothing changes, nor does the date.
    for (const QString& side : {QStringLiteral("here2"), QStringLiteral("other2")}) {
        const QString path = dir.filePath(side + QStringLiteral("/Contacts.cardexo"));
        ASSERT_TRUE(QDir().mkpath(path + QStringLiteral("/images")));
        ASSERT_TRUE(QFile::copy(QDir(target()).filePath(DBManager::kDatabaseFileName),
                                QDir(path).filePath(DBManager::kDatabaseFileName)));
    }
    Clock::setOverride([] { return 1.9e9; });
    DatabaseMerge merge(resolver, templatePath());
    const QString second = dir.filePath(QStringLiteral("second"));
    ASSERT_TRUE(merge.merge(dir.filePath(QStringLiteral("here2/Contacts.cardexo")),
                            dir.filePath(QStringLiteral("other2/Contacts.cardexo")), second));
    Clock::setOverride({});
    EXPECT_EQ(editOf(second), DatesAndIconStore::dateFromNumber(1.8e9));
}

// --- Failures ------------------------------------------------------------------------------

TEST_F(MergeTest, UnreadableCopyIsNotSynced)
{
    {
        DBManager db;
        ASSERT_TRUE(db.openDB(here));
        addRows(db, {{QStringLiteral("a"), 100}});
    }
    QFile file(QDir(other).filePath(DBManager::kDatabaseFileName));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(QByteArray(4096, 'x'));
    file.close();

    EXPECT_FALSE(runMerge());
    EXPECT_FALSE(error.isEmpty());
    EXPECT_FALSE(QFileInfo::exists(target()));
    EXPECT_EQ(resolver.reviewed, 0);
    EXPECT_EQ(texts(here), QStringList{QStringLiteral("a")});
}

TEST_F(MergeTest, RefusedFieldFailsTheMerge)
{
    // A template whose file refuses one field name stands in for a failing write.
    const SQLiteHelper::TestHook::TriggersRun triggersRun; // the file refuses through a trigger
    const QString refusing = newBundle(QStringLiteral("template"));
    storetest::exec(
        refusing,
        QStringLiteral("CREATE TRIGGER refuse BEFORE INSERT ON fields_table WHEN "
                       "NEW.field_name = 'Refused' BEGIN SELECT RAISE(ABORT, 'no'); END"));
    {
        DBManager db;
        ASSERT_TRUE(db.openDB(here));
        ASSERT_GT(
            db.structure().addDbFieldLabel(QStringLiteral("Refused"), FieldType::SmallText, {}), 0);
        addRows(db, {{QStringLiteral("a"), 100}});
    }
    {
        DBManager db;
        ASSERT_TRUE(db.openDB(other));
        addRows(db, {{QStringLiteral("a"), 100}});
    }
    DatabaseMerge merge(resolver, QDir(refusing).filePath(DBManager::kDatabaseFileName));
    EXPECT_FALSE(merge.merge(here, other, target()));
    EXPECT_EQ(resolver.structureAsked, 1);
    EXPECT_TRUE(merge.errorText().contains(QStringLiteral("Refused")));
}

TEST_F(MergeTest, RefusedGroupFailsTheMergeAndKeepsBothCopies)
{
    // A template whose file refuses one group name stands in for a failing group write.
    const SQLiteHelper::TestHook::TriggersRun triggersRun; // the file refuses through a trigger
    const QString refusing = newBundle(QStringLiteral("template"));
    {
        DBManager db;
        ASSERT_TRUE(db.openDB(refusing));
        db.groupTable().loadGroupsTable(); // makes the table
    }
    storetest::exec(refusing, QStringLiteral("CREATE TRIGGER refuse BEFORE INSERT ON groups WHEN "
                                             "NEW.name = 'Refused' BEGIN SELECT RAISE(ABORT, "
                                             "'no'); END"));
    for (const QString& bundle : {here, other}) {
        DBManager db;
        ASSERT_TRUE(db.openDB(bundle));
        addRows(db, {{bundle == here ? QStringLiteral("a") : QStringLiteral("b"), 100}});
        db.groupTable().loadGroupsTable();
        if (bundle == here) {
            ASSERT_TRUE(
                db.plainGroups().createGroup(QStringLiteral("Refused"), db.records().dbData(), 0));
        }
    }
    DatabaseMerge merge(resolver, QDir(refusing).filePath(DBManager::kDatabaseFileName));
    EXPECT_FALSE(merge.merge(here, other, target()));
    EXPECT_TRUE(merge.errorText().contains(QStringLiteral("groups")))
        << merge.errorText().toStdString();
    // Both copies stay as they were, the group and its member with them.
    EXPECT_EQ(texts(here), QStringList{QStringLiteral("a")});
    EXPECT_EQ(texts(other), QStringList{QStringLiteral("b")});
    DBManager kept;
    ASSERT_TRUE(kept.openDB(here));
    ASSERT_TRUE(kept.records().loadDbData());
    ASSERT_EQ(kept.groupTable().groups().size(), 1);
    EXPECT_EQ(kept.groupTable().groups().first().records.size(), 1);
}

TEST_F(MergeTest, AWriteRefusedAfterTheRecordsWentOverFailsTheMergeAndLeavesNoCopy)
{
    // The last write of the merged copy, its sync date, is refused by the file after the
    // records went over by its pages: the merge reports it, and no copy is left to be trusted.
    const SQLiteHelper::TestHook::TriggersRun triggersRun; // the file refuses through a trigger
    const QString refusing = newBundle(QStringLiteral("template"));
    storetest::exec(refusing, QStringLiteral("CREATE TRIGGER refuse BEFORE UPDATE ON general_info "
                                             "WHEN NEW.sync IS NOT OLD.sync BEGIN "
                                             "SELECT RAISE(ABORT, 'no'); END"));
    {
        DBManager db;
        ASSERT_TRUE(db.openDB(other));
        addRows(db, {{QStringLiteral("a"), 100}, {QStringLiteral("b"), 200}});
    }
    const int pageCopies = RecordRowCopy::TestHook::pageCopies();
    DatabaseMerge merge(resolver, QDir(refusing).filePath(DBManager::kDatabaseFileName));
    EXPECT_FALSE(merge.merge(here, other, target()));
    EXPECT_EQ(RecordRowCopy::TestHook::pageCopies(), pageCopies + 1);
    EXPECT_TRUE(merge.errorText().contains(QStringLiteral("disk")))
        << merge.errorText().toStdString();
    EXPECT_TRUE(!QFileInfo::exists(target()) || !CopyProof::isSound(target()));
    EXPECT_EQ(texts(here), QStringList{});
    EXPECT_EQ(texts(other), (QStringList{QStringLiteral("a"), QStringLiteral("b")}));

    // Not refused, the writes after the records reach the file that took their pages.
    QDir(target()).removeRecursively();
    storetest::exec(refusing, QStringLiteral("DROP TRIGGER refuse"));
    DatabaseMerge again(resolver, QDir(refusing).filePath(DBManager::kDatabaseFileName));
    ASSERT_TRUE(again.merge(here, other, target())) << again.errorText().toStdString();
    EXPECT_EQ(RecordRowCopy::TestHook::pageCopies(), pageCopies + 2);
    EXPECT_TRUE(CopyProof::isSound(target()));
    EXPECT_EQ(texts(target()), (QStringList{QStringLiteral("a"), QStringLiteral("b")}));
    EXPECT_GT(
        storetest::query(target(), QStringLiteral("SELECT sync FROM general_info")).toDouble(), 0);
}

TEST_F(MergeTest, RefusedSettingsFailTheMerge)
{
    // The last table the settings write reaches refuses it: nothing of the write may stay.
    const SQLiteHelper::TestHook::TriggersRun triggersRun; // the file refuses through a trigger
    const QString refusing = newBundle(QStringLiteral("template"));
    storetest::exec(refusing,
                    QStringLiteral("CREATE TABLE iphone_background('img', 'length', 'date', "
                                   "'source')"));
    storetest::exec(refusing, QStringLiteral("INSERT INTO iphone_background(source) VALUES(0)"));
    storetest::exec(refusing,
                    QStringLiteral("CREATE TRIGGER refuse BEFORE UPDATE ON iphone_background "
                                   "BEGIN SELECT RAISE(ABORT, 'no'); END"));
    for (const QString& bundle : {here, other}) {
        DBManager db;
        ASSERT_TRUE(db.openDB(bundle));
        addRows(db, {{QStringLiteral("a"), 100}});
    }
    DatabaseMerge merge(resolver, QDir(refusing).filePath(DBManager::kDatabaseFileName));
    EXPECT_FALSE(merge.merge(here, other, target()));
    EXPECT_TRUE(merge.errorText().contains(QStringLiteral("settings")));

    // The same write on the template's own file: the earlier tables are left as they were.
    DBManager before;
    ASSERT_TRUE(before.openDB(refusing));
    const QList<double> dates = before.datesAndIcon().getDates();
    DisplaySettings settings;
    settings.edit = QDateTime::fromSecsSinceEpoch(5000, Qt::UTC);
    settings.labelColor = QColor(Qt::red);
    EXPECT_FALSE(DisplaySettingsStore::write(refusing, settings));
    EXPECT_EQ(before.datesAndIcon().getDates(), dates);
    EXPECT_NE(before.appearance().getLabelColor(), QColor(Qt::red));
}

// --- Structures ----------------------------------------------------------------------------

struct StructureCase {
    const char* name;
    StructureChoice answer;
    // The merged copy's fields and the values of "Shared" of the two records (a number reads
    // back as a real).
    QStringList fields;
    QString hereShared;
    QString otherShared;
};

class MergeStructureTest : public MergeTest, public ::testing::WithParamInterface<StructureCase> {};

TEST_P(MergeStructureTest, KeepsTheChosenStructure)
{
    const StructureCase& c = GetParam();
    resolver.answer = c.answer;
    qint64 shared = 0;
    for (const QString& path : {here, other}) {
        DBManager db;
        ASSERT_TRUE(db.openDB(path));
        const bool isHere = path == here;
        // "Shared" is a number on this computer and a text on the other side.
        shared = db.structure().addDbFieldLabel(
            QStringLiteral("Shared"), isHere ? FieldType::Number : FieldType::SmallText, {});
        const qint64 own = db.structure().addDbFieldLabel(
            isHere ? QStringLiteral("HereOnly") : QStringLiteral("OtherOnly"), FieldType::Choose,
            QVariantList{QStringLiteral("x")});
        ASSERT_GT(own, 0);
        ASSERT_GT(db.records().addRecordToDb(
                      recordFor(db,
                                {{1, isHere ? M : O},
                                 {shared, isHere ? QVariant(7) : QVariant(QStringLiteral("seven"))},
                                 {own, 0}},
                                isHere ? 100 : 200)),
                  0);
    }
    ASSERT_TRUE(runMerge()) << error.toStdString();
    EXPECT_EQ(resolver.structureAsked, 1);
    ASSERT_EQ(resolver.hereRows.size(), 3);
    EXPECT_EQ(resolver.hereRows.at(1).at(0),
              (StructureRowField{QStringLiteral("NumberField"), QStringLiteral("Shared")}));

    DBManager merged;
    ASSERT_NO_FATAL_FAILURE(openMerged(merged));
    QStringList names;
    for (const FieldDefinition& field : merged.structure().dbStructure())
        names.append(field.name);
    EXPECT_EQ(names, c.fields);
    const FieldDefinition& sharedField = merged.structure().dbStructure().at(1);
    for (const RecordPtr& record : merged.records().dbData()) {
        const bool fromHere = record->value(qint64(1)).toString() == M;
        EXPECT_EQ(record->value(sharedField.id).toString(), fromHere ? c.hereShared : c.otherShared)
            << (fromHere ? "this computer's record" : "other record");
    }
}

INSTANTIATE_TEST_SUITE_P(
    Structures, MergeStructureTest,
    ::testing::Values(StructureCase{"KeepThisComputer",
                                    StructureChoice::KeepThisComputer,
                                    {QStringLiteral("Name"), QStringLiteral("Shared"),
                                     QStringLiteral("HereOnly")},
                                    QStringLiteral("7.0"),
                                    QStringLiteral("0.0")},
                      // This computer's number reads as a text.
                      StructureCase{"KeepOther",
                                    StructureChoice::KeepOther,
                                    {QStringLiteral("Name"), QStringLiteral("Shared"),
                                     QStringLiteral("OtherOnly")},
                                    QStringLiteral("7"),
                                    QStringLiteral("seven")},
                      StructureCase{"TakeOther",
                                    StructureChoice::TakeOther,
                                    {QStringLiteral("Name"), QStringLiteral("Shared"),
                                     QStringLiteral("OtherOnly")},
                                    QStringLiteral("7"),
                                    QStringLiteral("seven")}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(MergeTest, SkippedStructureLeavesNoMerge)
{
    resolver.answer = StructureChoice::Skip;
    {
        DBManager db;
        ASSERT_TRUE(db.openDB(here));
        ASSERT_GT(db.structure().addDbFieldLabel(QStringLiteral("Extra"), FieldType::SmallText, {}),
                  0);
    }
    EXPECT_FALSE(runMerge());
    EXPECT_FALSE(QFileInfo::exists(target()));
}

TEST_F(MergeTest, FormulasPairsAndCalculationsFollowNewFieldIds)
{
    qint64 a = 0;
    qint64 b = 0;
    qint64 sum = 0;
    {
        DBManager db;
        ASSERT_TRUE(db.openDB(here));
        // A deleted field leaves a gap, so the merged copy's IDs differ.
        const qint64 gone =
            db.structure().addDbFieldLabel(QStringLiteral("Gone"), FieldType::SmallText, {});
        ASSERT_TRUE(db.structure().deletedbFieldAtIndex(gone));
        a = db.structure().addDbFieldLabel(QStringLiteral("A"), FieldType::Number, {});
        b = db.structure().addDbFieldLabel(QStringLiteral("B"), FieldType::Number, {});
        sum = db.structure().addDbFieldLabel(
            QStringLiteral("Sum"), FieldType::Calculation,
            CalculationToken::toStructure({CalculationToken::field(a),
                                           CalculationToken::oper(QLatin1Char('+')),
                                           CalculationToken::field(b)}));
        ASSERT_GT(sum, 0);
        const FieldStructure& s = db.structure().dbStructure();
        ASSERT_TRUE(
            db.structure().setFieldsOrder({{s.at(0).id, 1, 0}, {a, 2, b}, {b, 3, a}, {sum, 4, 0}}));
        addRows(db, {{M, 100}});
        ASSERT_TRUE(db.records().modifyRecordFields({a, b},
                                                    storetest::changeFor(db, {{a, 2}, {b, 3}}),
                                                    db.records().dbData().at(0)->recId));
    }
    {
        DBManager db;
        ASSERT_TRUE(db.openDB(other));
        addRows(db, {{O, 200}});
    }
    ASSERT_TRUE(runMerge()) << error.toStdString();

    DBManager merged;
    ASSERT_NO_FATAL_FAILURE(openMerged(merged));
    const FieldStructure& s = merged.structure().dbStructure();
    ASSERT_EQ(s.size(), 4);
    EXPECT_EQ(s.at(1).name, QStringLiteral("A"));
    EXPECT_NE(s.at(1).id, a);
    EXPECT_EQ(s.at(1).adjacent, s.at(2).id);
    EXPECT_EQ(s.at(2).adjacent, s.at(1).id);
    EXPECT_EQ(CalculationToken::listFromStructure(s.at(3).structure).at(0).fieldId, s.at(1).id);
    ASSERT_EQ(merged.records().dbData().size(), 2);
    EXPECT_EQ(merged.records().dbData().at(0)->value(s.at(3).id).toString().toDouble(), 5.0);
}

TEST_F(MergeTest, EmptiedCalculationsOfTheOtherCopyAreWorkedOut)
{
    for (const QString& path : {here, other}) {
        const bool isHere = path == here;
        DBManager db;
        ASSERT_TRUE(db.openDB(path));
        const qint64 a = db.structure().addDbFieldLabel(QStringLiteral("A"), FieldType::Number, {});
        const qint64 b = db.structure().addDbFieldLabel(QStringLiteral("B"), FieldType::Number, {});
        // The formulas differ, so the other copy's results are emptied by the merge.
        const QChar op = QLatin1Char(isHere ? '+' : '-');
        ASSERT_GT(db.structure().addDbFieldLabel(
                      QStringLiteral("Result"), FieldType::Calculation,
                      CalculationToken::toStructure({CalculationToken::field(a),
                                                     CalculationToken::oper(op),
                                                     CalculationToken::field(b)})),
                  0);
        addRows(db, {{isHere ? M : O, isHere ? 100.0 : 200.0}});
        ASSERT_TRUE(db.records().modifyRecordFields(
            {a, b}, storetest::changeFor(db, {{a, isHere ? 2 : 10}, {b, isHere ? 3 : 1}}),
            db.records().dbData().at(0)->recId));
    }
    ASSERT_TRUE(runMerge()) << error.toStdString();
    EXPECT_EQ(resolver.structureAsked, 1);

    DBManager merged;
    ASSERT_NO_FATAL_FAILURE(openMerged(merged));
    const qint64 result = merged.structure().dbStructure().at(3).id;
    QHash<QString, double> results;
    for (const RecordPtr& record : merged.records().dbData())
        results.insert(record->value(qint64(1)).toString(), record->value(result).toDouble());
    EXPECT_EQ(results.value(M), 5.0);
    EXPECT_EQ(results.value(O), 11.0);
}

TEST_F(MergeTest, CancelledMergeWritesNothing)
{
    struct Cancelling : ScriptedResolver {
        bool cancelled() const override { return true; }
    } cancelling;
    DatabaseMerge merge(cancelling, templatePath());
    EXPECT_FALSE(merge.merge(here, other, target()));
    EXPECT_FALSE(QFileInfo::exists(target()));
}

// The merged copy is written without a flush at each commit, so nothing may prove it whole
// while it is written; it comes back flushed, and then it is proven.
TEST_F(MergeTest, TheMergedCopyIsWrittenUnflushedAndComesBackDurable)
{
    for (const QString& path : {here, other}) {
        DBManager db;
        ASSERT_TRUE(db.openDB(path));
        addRows(db, {{path == here ? M : O, path == here ? 100.0 : 200.0}});
        setSync(db, 50);
    }
    struct Watching : ScriptedResolver {
        QString target;
        mutable int unflushed = 0;
        mutable int proven = 0;
        mutable int synchronous = -1;
        bool cancelled() const override
        {
            if (!QFileInfo::exists(target))
                return false;
            unflushed += SQLiteHelper::isUnflushed(target) ? 1 : 0;
            proven += CopyProof::isSound(target) ? 1 : 0;
            SqlConnection db = SQLiteHelper::openDbAtPath(target);
            SqlStatement pragma =
                SQLiteHelper::prepareSql(QStringLiteral("PRAGMA synchronous"), db);
            if (pragma && pragma.step() == SqlStatement::Step::Row)
                synchronous = std::max(synchronous, SQLiteHelper::integerFromColumn(0, pragma));
            return false;
        }
    } watching;
    watching.target = target();
    DatabaseMerge merge(watching, templatePath());
    ASSERT_TRUE(merge.merge(here, other, target())) << merge.errorText().toStdString();
    EXPECT_GT(watching.unflushed, 0);
    EXPECT_EQ(watching.proven, 0);
    EXPECT_EQ(watching.synchronous, 0);
    EXPECT_FALSE(SQLiteHelper::isUnflushed(target()));
    EXPECT_TRUE(CopyProof::isSound(target()));
    EXPECT_EQ(texts(target()), (QStringList{M, O}));
}

// --- Pictures ------------------------------------------------------------------------------

TEST_F(MergeTest, PicturesCrossByteForByte)
{
    QByteArray hereBytes;
    QByteArray hereFull;
    QByteArray otherBytes;
    qint64 field = 0;
    for (const QString& path : {here, other}) {
        DBManager db;
        ASSERT_TRUE(db.openDB(path));
        field = db.structure().addDbFieldLabel(QStringLiteral("Photo"), FieldType::Image, {});
        const bool isHere = path == here;
        const QVariant picture =
            isHere ? FieldValue::pictureValue(storetest::testPicture(16, 12, Qt::red),
                                              storetest::testPicture(32, 24, Qt::blue))
                   : FieldValue::pictureValue(storetest::testPicture(8, 8, Qt::green));
        ASSERT_GT(db.records().addRecordToDb(
                      recordFor(db, {{1, isHere ? M : O}, {field, picture}}, isHere ? 100 : 200)),
                  0);
        addRows(db, {{isHere ? QStringLiteral("none") : QStringLiteral("missing"),
                      isHere ? 300.0 : 400.0}});
        const qint64 image = db.records().dbData().at(0)->value(field).toLongLong();
        QFile file(db.imagePath(image));
        EXPECT_TRUE(file.open(QIODevice::ReadOnly));
        (isHere ? hereBytes : otherBytes) = file.readAll();
        if (isHere) {
            QFile full(db.fullResolutionImagePath(image));
            EXPECT_TRUE(full.open(QIODevice::ReadOnly));
            hereFull = full.readAll();
        }
    }
    // A picture whose file is gone is written as no picture.
    storetest::exec(other,
                    QStringLiteral("UPDATE data_table SET `%1` = '999' WHERE id = 2").arg(field));
    ASSERT_TRUE(runMerge()) << error.toStdString();

    DBManager merged;
    ASSERT_NO_FATAL_FAILURE(openMerged(merged));
    const QHash<QString, qint64> images = picturesByText(merged);
    const auto bytes = [&](const QString& path) {
        QFile file(path);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    };
    ASSERT_GT(images.value(M), 0);
    ASSERT_GT(images.value(O), 0);
    EXPECT_NE(images.value(M), images.value(O));
    EXPECT_EQ(bytes(merged.imagePath(images.value(M))), hereBytes);
    EXPECT_EQ(bytes(merged.fullResolutionImagePath(images.value(M))), hereFull);
    EXPECT_EQ(bytes(merged.imagePath(images.value(O))), otherBytes);
    EXPECT_FALSE(QFile::exists(merged.fullResolutionImagePath(images.value(O))));
    EXPECT_EQ(images.value(QStringLiteral("missing"), -1), 0);
    EXPECT_EQ(images.value(QStringLiteral("none"), -1), 0);
    EXPECT_EQ(QDir(merged.imagesPath()).entryList(QDir::Files).size(), 3);
}

// The merged copy may give the pictures of the copies this program alone writes (this
// computer's and a device's, downloaded) second names instead of new files; the cloud folder's
// files, which other programs write too, are always copied. Either way each picture is whole,
// and a picture replaced later on one side leaves the other as it was.
class MergePictureSourceTest : public MergeTest, public ::testing::WithParamInterface<bool> {
protected:
    // Gives `bundle` a picture field and one record `text` whose picture has a full-resolution
    // file in `color`: the path of its picture file.
    static QString addRecordWithPicture(const QString& bundle, const QString& text,
                                        Qt::GlobalColor color, double created)
    {
        DBManager db;
        EXPECT_TRUE(db.openDB(bundle));
        const qint64 field =
            db.structure().addDbFieldLabel(QStringLiteral("Photo"), FieldType::Image, {});
        const QVariant picture = FieldValue::pictureValue(storetest::testPicture(16, 12, color),
                                                          storetest::testPicture(32, 24, Qt::blue));
        const qint64 record =
            db.records().addRecordToDb(recordFor(db, {{1, text}, {field, picture}}, created));
        EXPECT_GT(record, 0);
        return record > 0 ? db.imagePath(db.records().dbData().at(0)->value(field).toLongLong())
                          : QString();
    }
};

TEST_P(MergePictureSourceTest, PicturesOfTheCloudFolderAreCopiesOthersMayBeShared)
{
    const bool cloudFolder = GetParam();
    const QHash<QString, QString> sourceOf{{M, addRecordWithPicture(here, M, Qt::red, 100)},
                                           {O, addRecordWithPicture(other, O, Qt::green, 200)}};
    ASSERT_TRUE(runMerge(cloudFolder)) << error.toStdString();

    DBManager merged;
    ASSERT_NO_FATAL_FAILURE(openMerged(merged));
    const QHash<QString, qint64> images = picturesByText(merged);
    const auto bytes = [](const QString& path) {
        QFile file(path);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
    };
    const auto inode = [](const QString& path) {
        struct stat info {};
        return ::stat(QFile::encodeName(path).constData(), &info) == 0 ? info.st_ino : 0;
    };
    for (const QString& text : {M, O}) {
        SCOPED_TRACE(text.toStdString());
        const QString source = sourceOf.value(text);
        const QString picture = merged.imagePath(images.value(text));
        const QString full = merged.fullResolutionImagePath(images.value(text));
        ASSERT_GT(images.value(text), 0);
        EXPECT_EQ(bytes(picture), bytes(source));
        EXPECT_EQ(bytes(full), bytes(source + QStringLiteral("_FR")));
        const bool copied = cloudFolder && text == O;
        if (copied) {
            EXPECT_NE(inode(picture), inode(source));
            EXPECT_NE(inode(full), inode(source + QStringLiteral("_FR")));
        } else { // one file system here: a second name serves
            EXPECT_EQ(inode(picture), inode(source));
            EXPECT_EQ(inode(full), inode(source + QStringLiteral("_FR")));
        }
        EXPECT_TRUE(QFileInfo(picture).isWritable());

        // This program replaces a picture file whole, so the other name keeps its picture.
        const QByteArray before = bytes(picture);
        ASSERT_TRUE(Pictures::writeFileAtomically(source, "replaced"));
        EXPECT_EQ(bytes(picture), before);
    }
    EXPECT_FALSE(SQLiteHelper::isUnflushed(target()));
    EXPECT_TRUE(CopyProof::isSound(target()));
}

// The merged copy is made durable by flushing what it holds: each of its files, each of its
// folders and its entry in its own folder, never the whole file system, whose flush waits on
// whatever else the computer writes meanwhile. Its database comes from the template as a copy
// the fault points see, with no flush of its own.
TEST_P(MergePictureSourceTest, TheMergedCopyFlushesItsOwnFilesAndFolders)
{
    addRecordWithPicture(here, M, Qt::red, 100);
    addRecordWithPicture(other, O, Qt::green, 200);
    QMutex lock;
    QList<std::pair<FaultPoint::Event, QString>> events;
    FaultPoint::setRecorder([&](FaultPoint::Event event, const QString& path, const QString&) {
        const QMutexLocker locked(&lock);
        events.append({event, QDir::cleanPath(path)});
    });
    const bool merged = runMerge(GetParam());
    FaultPoint::setRecorder({});
    ASSERT_TRUE(merged) << error.toStdString();

    const auto told = [&](FaultPoint::Event event, const QString& path) {
        return events.contains(std::pair{event, QDir::cleanPath(path)});
    };
    QStringList files;
    QStringList folders{target(), QFileInfo(target()).absolutePath()};
    QDirIterator entries(target(), QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden,
                         QDirIterator::Subdirectories);
    while (entries.hasNext()) {
        const QFileInfo entry = entries.nextFileInfo();
        (entry.isDir() ? folders : files) << entry.filePath();
    }
    EXPECT_EQ(files.size(), 5) << "the database and two pictures with their full-resolution files";
    for (const QString& file : std::as_const(files))
        EXPECT_TRUE(told(FaultPoint::Event::FlushedFile, file)) << file.toStdString();
    for (const QString& folder : std::as_const(folders))
        EXPECT_TRUE(told(FaultPoint::Event::FlushedFolder, folder)) << folder.toStdString();
    EXPECT_FALSE(std::any_of(events.cbegin(), events.cend(), [](const auto& event) {
        return event.first == FaultPoint::Event::FlushedAll;
    }));
    EXPECT_TRUE(
        told(FaultPoint::Event::Written, QDir(target()).filePath(DBManager::kDatabaseFileName)));
    EXPECT_FALSE(SQLiteHelper::isUnflushed(target()));
}

INSTANTIATE_TEST_SUITE_P(Sides, MergePictureSourceTest, ::testing::Values(false, true),
                         [](const auto& info) {
                             return std::string(info.param ? "CloudFolder" : "Device");
                         });

// A copy from elsewhere (a cloud folder) may hold links in its pictures folder: a link in place
// of a picture, or of its full-resolution file, brings nothing it points at into the merged copy.
TEST_F(MergeTest, APictureFileThatIsALinkBringsNothingItPointsAt)
{
    const QString secret = dir.filePath(QStringLiteral("secret"));
    {
        QFile file(secret);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("not a picture of this database");
    }
    QByteArray linkedFull;
    qint64 field = 0;
    {
        DBManager db;
        ASSERT_TRUE(db.openDB(here));
        ASSERT_GT(db.structure().addDbFieldLabel(QStringLiteral("Photo"), FieldType::Image, {}), 0);
    }
    {
        DBManager db;
        ASSERT_TRUE(db.openDB(other));
        field = db.structure().addDbFieldLabel(QStringLiteral("Photo"), FieldType::Image, {});
        for (const QString& name : {QStringLiteral("linked"), QStringLiteral("linkedFull")}) {
            const QVariant picture = FieldValue::pictureValue(
                storetest::testPicture(8, 8, Qt::green), storetest::testPicture(16, 16, Qt::blue));
            ASSERT_GT(db.records().addRecordToDb(recordFor(db, {{1, name}, {field, picture}}, 200)),
                      0);
        }
        const qint64 first = db.records().dbData().at(0)->value(field).toLongLong();
        const qint64 second = db.records().dbData().at(1)->value(field).toLongLong();
        QFile picture(db.imagePath(second));
        ASSERT_TRUE(picture.open(QIODevice::ReadOnly));
        linkedFull = picture.readAll();
        for (const QString& path : {db.imagePath(first), db.fullResolutionImagePath(second)}) {
            ASSERT_TRUE(QFile::remove(path));
            ASSERT_TRUE(QFile::link(secret, path));
        }
    }
    ASSERT_TRUE(runMerge()) << error.toStdString();

    DBManager merged;
    ASSERT_NO_FATAL_FAILURE(openMerged(merged));
    const QHash<QString, qint64> images = picturesByText(merged);
    EXPECT_EQ(images.value(QStringLiteral("linked"), -1), 0);
    const qint64 kept = images.value(QStringLiteral("linkedFull"));
    ASSERT_GT(kept, 0);
    QFile picture(merged.imagePath(kept));
    ASSERT_TRUE(picture.open(QIODevice::ReadOnly));
    EXPECT_EQ(picture.readAll(), linkedFull);
    EXPECT_FALSE(QFileInfo::exists(merged.fullResolutionImagePath(kept)));
    for (const QFileInfo& entry :
         QDir(merged.imagesPath()).entryInfoList(QDir::Files | QDir::System)) {
        EXPECT_FALSE(entry.isSymLink()) << entry.fileName().toStdString();
        QFile file(entry.filePath());
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        EXPECT_FALSE(file.readAll().contains("not a picture")) << entry.fileName().toStdString();
    }
}

// --- Groups --------------------------------------------------------------------------------

struct GroupCase {
    const char* name;
    double hereDate;  // the group's date on this computer; -1 it has no such group
    double otherDate; // on the other side; -1 none
    double otherSync; // -1 never synced
    const char* from; // "here", "other" or nullptr: the group is not in the merged copy
};

class MergeGroupTest : public MergeTest, public ::testing::WithParamInterface<GroupCase> {};

TEST_P(MergeGroupTest, CarriesTheNewerGroup)
{
    const GroupCase& c = GetParam();
    for (const QString& path : {here, other}) {
        const bool isHere = path == here;
        DBManager db;
        ASSERT_TRUE(db.openDB(path));
        addRows(db, {{QStringLiteral("shared"), 100}});
        // Created after the last sync: kept whatever the sync dates.
        addRows(db, {{isHere ? M : O, isHere ? 1500.0 : 1600.0}});
        setSync(db, c.otherSync);
        const double date = isHere ? c.hereDate : c.otherDate;
        if (date < 0)
            continue;
        db.groupTable().loadGroupsTable();
        // Each side's group holds the shared record and its own.
        ASSERT_TRUE(db.plainGroups().createGroup(QStringLiteral("G"), db.records().dbData(), 0));
        storetest::exec(path, QStringLiteral("UPDATE groups SET date = %1").arg(date));
    }
    ASSERT_TRUE(runMerge()) << error.toStdString();

    DBManager merged;
    ASSERT_NO_FATAL_FAILURE(openMerged(merged));
    if (!c.from) {
        EXPECT_TRUE(merged.groupTable().groups().isEmpty());
        return;
    }
    ASSERT_EQ(merged.groupTable().groups().size(), 1);
    QStringList members;
    for (const RecordPtr& record : merged.groupTable().groups().at(0).records)
        members.append(record->value(qint64(1)).toString());
    members.sort();
    const QString own = QString::fromLatin1(c.from) == QStringLiteral("here") ? M : O;
    EXPECT_EQ(members, (QStringList{own, QStringLiteral("shared")}));
}

INSTANTIATE_TEST_SUITE_P(
    Groups, MergeGroupTest,
    ::testing::Values(GroupCase{"BothEqualDatesFromThisComputer", 500, 500, -1, "here"},
                      GroupCase{"BothHereNewer", 600, 500, -1, "here"},
                      GroupCase{"BothOtherNewer", 500, 600, -1, "other"},
                      // Both copies hold it: the other side's newer version survives even
                      // when it is older than the last sync.
                      GroupCase{"BothOtherNewerBeforeSync", 300, 400, 1000, "other"},
                      GroupCase{"HereOnlyAfterSync", 2000, -1, 1000, "here"},
                      // Without a base a group of one side is kept, whatever its date.
                      GroupCase{"HereOnlyBeforeSync", 500, -1, 1000, "here"},
                      GroupCase{"OtherOnlyAfterSync", -1, 2000, 1000, "other"},
                      GroupCase{"OtherOnlyBeforeSync", -1, 500, 1000, "other"},
                      GroupCase{"OtherOnlyNeverSynced", -1, 500, -1, "other"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(MergeTest, GroupsOfThisComputerComeFirstAndSmartRulesFollowFields)
{
    for (const QString& path : {here, other}) {
        const bool isHere = path == here;
        DBManager db;
        ASSERT_TRUE(db.openDB(path));
        addRows(db, {{isHere ? M : O, isHere ? 100.0 : 200.0}});
        db.groupTable().loadGroupsTable();
        ASSERT_TRUE(db.plainGroups().createGroup(isHere ? QStringLiteral("HereGroup")
                                                        : QStringLiteral("OtherGroup"),
                                                 db.records().dbData(), 0));
        if (isHere) {
            SmartRule rule = SmartRule::defaultRule();
            rule.value = QStringLiteral("m");
            ASSERT_TRUE(db.smartGroups().createSmartGroup(QStringLiteral("Smart"), {rule}, 1, 0));
        }
    }
    ASSERT_TRUE(runMerge()) << error.toStdString();

    DBManager merged;
    ASSERT_NO_FATAL_FAILURE(openMerged(merged));
    QStringList names;
    for (const GroupEntry& group : merged.groupTable().groups())
        names.append(group.name);
    EXPECT_EQ(names, (QStringList{QStringLiteral("HereGroup"), QStringLiteral("Smart"),
                                  QStringLiteral("OtherGroup")}));
    // The two records share their old ID: each stays in the group of its own copy.
    ASSERT_EQ(merged.groupTable().groups().at(2).records.size(), 1);
    EXPECT_EQ(merged.groupTable().groups().at(2).records.at(0)->value(qint64(1)).toString(), O);
    ASSERT_EQ(merged.groupTable().groups().at(0).records.size(), 1);
    EXPECT_EQ(merged.groupTable().groups().at(0).records.at(0)->value(qint64(1)).toString(), M);
    const auto rules = merged.smartGroups().rulesArrayForSmartGroupName(QStringLiteral("Smart"));
    ASSERT_TRUE(rules && rules->size() == 1);
    EXPECT_EQ(rules->at(0).fieldId, 1);
}

// The main-field texts of each group's members, by group name.
QMap<QString, QStringList> groupMembers(const DBManager& db)
{
    QMap<QString, QStringList> result;
    for (const GroupEntry& group : db.groupTable().groups()) {
        QStringList texts;
        for (const RecordPtr& record : group.records)
            texts.append(record->value(qint64(1)).toString());
        texts.sort();
        result.insert(group.name, texts);
    }
    return result;
}

// Both versions of a record kept: each stays in the groups its own side had it in since the
// copies last met, a membership one side dropped and the other kept included.
TEST_F(MergeAgainstBaseTest, KeepingBothVersionsKeepsEachInTheGroupsOfItsOwnSide)
{
    const QString E = QStringLiteral("also"); // unchanged, in every group on both sides
    SyncBase base = copies({{M, 100, 300}, {E, 120, 200}}, {{O, 100, 250}, {E, 120, 200}}, 150,
                           {{100, 200}, {120, 200}});
    // By group: whether this computer's and the other side's copy hold the record of 100.
    const QList<std::tuple<QString, bool, bool>> groups{{QStringLiteral("Both"), true, true},
                                                        {QStringLiteral("Here"), true, false},
                                                        {QStringLiteral("There"), false, true}};
    for (const QString& bundle : {here, other}) {
        DBManager db;
        ASSERT_TRUE(db.openDB(bundle));
        ASSERT_TRUE(db.records().loadDbData());
        const RecordList& records = db.records().dbData();
        ASSERT_EQ(records.size(), 2);
        int position = 0;
        for (const auto& [name, inHere, inThere] : groups) {
            RecordList members{records.at(1)};
            if (bundle == here ? inHere : inThere)
                members.prepend(records.at(0));
            ASSERT_TRUE(db.plainGroups().createGroup(name, members, position++));
        }
    }
    for (const auto& group : groups)
        base.groups.append({std::get<0>(group), false, 0, {100, 120}, {}});
    resolver.onReview = [](MergeReview& review) {
        review.pairs[0].here.selected = review.pairs[0].other.selected = true;
        return true;
    };
    DatabaseMerge merge(resolver, templatePath(), true);
    merge.setBase(base);
    ASSERT_TRUE(merge.merge(here, other, target()));
    DBManager merged;
    ASSERT_NO_FATAL_FAILURE(openMerged(merged));
    const QMap<QString, QStringList> members = groupMembers(merged);
    EXPECT_EQ(members.value(QStringLiteral("Both")), (QStringList{E, M, O}));
    EXPECT_EQ(members.value(QStringLiteral("Here")), (QStringList{E, M}));
    EXPECT_EQ(members.value(QStringLiteral("There")), (QStringList{E, O}));
}

TEST_F(MergeTest, AMemberFollowsItsRecordAcrossCopiesWhateverItsId)
{
    // The two copies number their records differently: the other copy's first record is Eve.
    {
        DBManager db;
        ASSERT_TRUE(db.openDB(here));
        addRows(db, {{QStringLiteral("Ann"), 100, 100}, {QStringLiteral("Bob"), 110}});
        db.groupTable().loadGroupsTable();
        ASSERT_TRUE(db.plainGroups().createGroup(QStringLiteral("Friends"),
                                                 {db.records().dbData().at(0)}, 0));
    }
    {
        DBManager db;
        ASSERT_TRUE(db.openDB(other));
        // Ann changed there later: the other side's Ann is kept, not this computer's.
        addRows(db, {{QStringLiteral("Eve"), 300},
                     {QStringLiteral("Ann"), 100, 500},
                     {QStringLiteral("Bob"), 110}});
        db.groupTable().loadGroupsTable();
        ASSERT_TRUE(db.plainGroups().createGroup(QStringLiteral("Colleagues"),
                                                 {db.records().dbData().at(2)}, 0));
    }
    ASSERT_TRUE(runMerge()) << error.toStdString();

    DBManager merged;
    ASSERT_NO_FATAL_FAILURE(openMerged(merged));
    EXPECT_EQ(texts(target()),
              (QStringList{QStringLiteral("Bob"), QStringLiteral("Eve"), QStringLiteral("Ann")}));
    const QMap<QString, QStringList> members = groupMembers(merged);
    EXPECT_EQ(members.value(QStringLiteral("Friends")), QStringList{QStringLiteral("Ann")});
    EXPECT_EQ(members.value(QStringLiteral("Colleagues")), QStringList{QStringLiteral("Bob")});
}

// Three copies: two computers and the cloud folder's, synced one computer at a time on a clock
// the test moves.
class ThreeCopiesTest : public MergeTest {
protected:
    void SetUp() override
    {
        MergeTest::SetUp();
        Clock::setOverride([this] { return now; });
        computerB = newBundle(QStringLiteral("b"));
    }
    void TearDown() override { Clock::setOverride(nullptr); }

    // `computer` syncs with the folder (the copy `other`); both then hold the merged copy.
    void sync(const QString& computer)
    {
        now += 100;
        QString why;
        ASSERT_TRUE(mergetest::syncCopies(resolver, computer, other, target(), true, &why))
            << why.toStdString();
        now += 100;
    }
    static QStringList groupNames(const QString& bundle)
    {
        DBManager db;
        EXPECT_TRUE(db.openDB(bundle));
        EXPECT_TRUE(db.records().loadDbData());
        QStringList names;
        for (const GroupEntry& group : db.groupTable().groups())
            names.append(group.name);
        return names;
    }

    double now = 1'800'000'000;
    QString computerB;
};

TEST_F(ThreeCopiesTest, AGroupMadeOnOneComputerReachesTheOtherAndItsDeletionFollows)
{
    {
        DBManager db;
        ASSERT_TRUE(db.openDB(here));
        addRows(db, {{QStringLiteral("Zoë"), now}});
    }
    ASSERT_NO_FATAL_FAILURE(sync(here));
    ASSERT_NO_FATAL_FAILURE(sync(computerB));
    {
        DBManager db;
        ASSERT_TRUE(db.openDB(here));
        ASSERT_TRUE(db.records().loadDbData());
        ASSERT_TRUE(db.plainGroups().createGroup(QStringLiteral("Trip"), db.records().dbData(), 0));
    }
    ASSERT_NO_FATAL_FAILURE(sync(here));
    // The merged copy dates its groups no earlier than its sync.
    const double syncDate =
        storetest::query(other, QStringLiteral("SELECT sync FROM general_info")).toDouble();
    EXPECT_GE(storetest::query(other, QStringLiteral("SELECT min(date) FROM groups")).toDouble(),
              syncDate);

    ASSERT_NO_FATAL_FAILURE(sync(computerB));
    EXPECT_EQ(groupNames(computerB), QStringList{QStringLiteral("Trip")});

    // Deleted on B since its last sync: gone from the folder, then from A.
    {
        DBManager db;
        ASSERT_TRUE(db.openDB(computerB));
        ASSERT_TRUE(db.records().loadDbData());
        ASSERT_TRUE(db.groupTable().deleteGroup(0));
    }
    ASSERT_NO_FATAL_FAILURE(sync(computerB));
    EXPECT_TRUE(groupNames(other).isEmpty());
    ASSERT_NO_FATAL_FAILURE(sync(here));
    EXPECT_TRUE(groupNames(here).isEmpty());
    EXPECT_EQ(texts(here), QStringList{QStringLiteral("Zoë")});
}

// Groups against what both copies held when they last met: a group's date says nothing.
class MergeGroupBaseTest : public MergeTest {
protected:
    // Both sides hold records a (100), b (101), c (102); the base holds them and `groups`.
    void SetUp() override
    {
        MergeTest::SetUp();
        for (const QString& bundle : {here, other}) {
            DBManager db;
            ASSERT_TRUE(db.openDB(bundle));
            addRows(db, {{QStringLiteral("a"), 100, 100},
                         {QStringLiteral("b"), 101, 101},
                         {QStringLiteral("c"), 102, 102}});
            ASSERT_GT(db.structure().addDbFieldLabel(QStringLiteral("Qty"), FieldType::Number, {}),
                      0);
            setSync(db, 150);
            EXPECT_TRUE(db.datesAndIcon().setCreationDate(DatesAndIconStore::dateFromNumber(50)));
        }
        base.creation = 50;
        base.syncDate = 150;
        base.records = {{100, 100}, {101, 101}, {102, 102}};
        base.fields = {{1, QStringLiteral("Name"), 0}, {2, QStringLiteral("Qty"), 3}};
    }
    // `make(db, records)` on each side: the group as that side holds it now, dated `date`.
    void side(const QString& bundle, double date,
              const std::function<void(DBManager&, const RecordList&)>& make)
    {
        DBManager db;
        ASSERT_TRUE(db.openDB(bundle));
        ASSERT_TRUE(db.records().loadDbData());
        make(db, db.records().dbData());
        storetest::exec(bundle, QStringLiteral("UPDATE groups SET date = %1").arg(date));
    }
    QList<GroupEntry> mergedGroups()
    {
        DatabaseMerge merge(resolver, templatePath(), true);
        merge.setBase(base);
        EXPECT_TRUE(merge.merge(here, other, target())) << merge.errorText().toStdString();
        DBManager merged;
        EXPECT_TRUE(merged.openDB(target()));
        EXPECT_TRUE(merged.records().loadDbData());
        QList<GroupEntry> groups = merged.groupTable().groups();
        for (GroupEntry& group : groups)
            group.rules = merged.smartGroups()
                              .rulesArrayForSmartGroupName(group.name)
                              .value_or(QList<SmartRule>{});
        return groups;
    }
    static QStringList members(const GroupEntry& group)
    {
        QStringList texts;
        for (const RecordPtr& record : group.records)
            texts.append(record->value(qint64(1)).toString());
        texts.sort();
        return texts;
    }

    SyncBase base;
};

TEST_F(MergeGroupBaseTest, MembersAddedAndRemovedOnEitherSideAreAllKept)
{
    base.groups = {{QStringLiteral("G"), false, 0, {100, 101}, {}}};
    // Here, untouched since, but dated later by a clock ahead; there, b out and c in.
    side(here, 9000, [](DBManager& db, const RecordList& r) {
        ASSERT_TRUE(db.plainGroups().createGroup(QStringLiteral("G"), {r.at(0), r.at(1)}, 0));
    });
    side(other, 200, [](DBManager& db, const RecordList& r) {
        ASSERT_TRUE(db.plainGroups().createGroup(QStringLiteral("G"), {r.at(0), r.at(2)}, 0));
    });
    const QList<GroupEntry> groups = mergedGroups();
    ASSERT_EQ(groups.size(), 1);
    EXPECT_EQ(members(groups.at(0)), (QStringList{QStringLiteral("a"), QStringLiteral("c")}));
}

TEST_F(MergeGroupBaseTest, ARecordDeletedOnOneSideAndBroughtBackByAnEditKeepsItsGroups)
{
    base.groups = {{QStringLiteral("G"), false, 0, {100, 101}, {}}};
    // Here b is deleted, and with it its place in G; there b is edited, still in G.
    side(here, 300, [](DBManager& db, const RecordList& r) {
        ASSERT_TRUE(db.plainGroups().createGroup(QStringLiteral("G"), {r.at(0), r.at(1)}, 0));
        ASSERT_TRUE(db.records().deleteRecordWithIDs({r.at(1)->recId}));
    });
    side(other, 200, [](DBManager& db, const RecordList& r) {
        ASSERT_TRUE(db.plainGroups().createGroup(QStringLiteral("G"), {r.at(0), r.at(1)}, 0));
        const qint64 qty = db.structure().dbStructure().at(1).id;
        ASSERT_TRUE(db.records().modifyRecordFields(
            {qty}, storetest::changeFor(db, {{qty, QStringLiteral("7")}}), r.at(1)->recId));
    });
    const QList<GroupEntry> groups = mergedGroups();
    ASSERT_EQ(groups.size(), 1);
    EXPECT_EQ(members(groups.at(0)), (QStringList{QStringLiteral("a"), QStringLiteral("b")}));
}

// The base has G holding a; each side holds the group under a name with its members (by
// position: a, b, c).
struct GroupRenameCase {
    const char* name;
    QString hereName;
    QList<int> hereMembers;
    QString otherName;
    QList<int> otherMembers;
    QStringList members; // of the one group the merged copy must hold, named "H"
};

void PrintTo(const GroupRenameCase& c, std::ostream* os)
{
    *os << c.name;
}

class GroupRenameTest : public MergeGroupBaseTest,
                        public ::testing::WithParamInterface<GroupRenameCase> {};

TEST_P(GroupRenameTest, AGroupRenamedOnOneSideIsOneGroupWithEveryMember)
{
    const GroupRenameCase& c = GetParam();
    base.groups = {{QStringLiteral("G"), false, 0, {100}, {}}};
    const auto make = [](const QString& name, const QList<int>& at) {
        return [name, at](DBManager& db, const RecordList& r) {
            RecordList members;
            for (const int i : at)
                members.append(r.at(i));
            ASSERT_TRUE(db.plainGroups().createGroup(name, members, 0));
        };
    };
    side(here, 300, make(c.hereName, c.hereMembers));
    side(other, 200, make(c.otherName, c.otherMembers));
    const QList<GroupEntry> groups = mergedGroups();
    ASSERT_EQ(groups.size(), 1);
    EXPECT_EQ(groups.at(0).name, QStringLiteral("H"));
    EXPECT_EQ(members(groups.at(0)), c.members);
}

INSTANTIATE_TEST_SUITE_P(
    Sides, GroupRenameTest,
    ::testing::Values(
        GroupRenameCase{"renamedHereMemberAddedThere", "H", {0}, "G", {0, 1}, {"a", "b"}},
        GroupRenameCase{"renamedThereMemberAddedHere", "G", {0, 2}, "H", {0}, {"a", "c"}},
        GroupRenameCase{"renamedHereMemberRemovedThere", "H", {0}, "G", {}, {}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(MergeGroupBaseTest, ASmartGroupRenamedOnOneSideTakesTheRuleChangedOnTheOther)
{
    const SmartRule onQty{2, qint64(FieldType::Number), 1, QStringLiteral("4")};
    const SmartRule onQtyNow{2, qint64(FieldType::Number), 1, QStringLiteral("9")};
    base.groups = {{QStringLiteral("S"), true, 0, {}, {onQty}}};
    side(here, 300, [&](DBManager& db, const RecordList&) {
        ASSERT_TRUE(db.smartGroups().createSmartGroup(QStringLiteral("T"), {onQty}, 0, 0));
    });
    side(other, 200, [&](DBManager& db, const RecordList&) {
        ASSERT_TRUE(db.smartGroups().createSmartGroup(QStringLiteral("S"), {onQtyNow}, 0, 0));
    });
    const QList<GroupEntry> groups = mergedGroups();
    ASSERT_EQ(groups.size(), 1);
    EXPECT_EQ(groups.at(0).name, QStringLiteral("T"));
    ASSERT_EQ(groups.at(0).rules.size(), 1);
    EXPECT_EQ(groups.at(0).rules.at(0).value.toString(), QStringLiteral("9"));
}

TEST_F(MergeGroupBaseTest, AGroupOfOneSideIsDeletedOnlyWhenTheBaseHadItUnchanged)
{
    base.groups = {{QStringLiteral("Gone"), false, 0, {100}, {}},
                   {QStringLiteral("Changed"), false, 0, {100}, {}}};
    side(here, 100, [](DBManager& db, const RecordList& r) {
        ASSERT_TRUE(db.plainGroups().createGroup(QStringLiteral("Gone"), {r.at(0)}, 0));
        ASSERT_TRUE(db.plainGroups().createGroup(QStringLiteral("Changed"), {r.at(0), r.at(1)}, 1));
        ASSERT_TRUE(db.plainGroups().createGroup(QStringLiteral("New"), {r.at(2)}, 2));
    });
    const QList<GroupEntry> groups = mergedGroups();
    QStringList names;
    for (const GroupEntry& group : groups)
        names.append(group.name);
    EXPECT_EQ(names, (QStringList{QStringLiteral("Changed"), QStringLiteral("New")}));
}

TEST_F(MergeGroupBaseTest, ASmartGroupKeepsAWorkingRuleOverThePlaceholderOfADeletedField)
{
    const SmartRule onQty{2, qint64(FieldType::Number), 1, QStringLiteral("4")};
    base.groups = {{QStringLiteral("S"), true, 0, {}, {onQty}}};
    // Here the field was deleted: its rule became the placeholder, dated later.
    side(here, 9000, [](DBManager& db, const RecordList&) {
        ASSERT_TRUE(db.smartGroups().createSmartGroup(QStringLiteral("S"),
                                                      {SmartRule::defaultRule()}, 0, 0));
    });
    side(other, 200, [&](DBManager& db, const RecordList&) {
        ASSERT_TRUE(db.smartGroups().createSmartGroup(QStringLiteral("S"), {onQty}, 0, 0));
    });
    // The structure that still has the field is kept: the rule stays.
    const QList<GroupEntry> groups = mergedGroups();
    ASSERT_EQ(groups.size(), 1);
    ASSERT_EQ(groups.at(0).rules.size(), 1);
    EXPECT_EQ(groups.at(0).rules.at(0).value, QVariant(QStringLiteral("4")));
    EXPECT_NE(groups.at(0).rules.at(0), SmartRule::defaultRule());
}

TEST_F(MergeGroupBaseTest, ASmartGroupWhoseFieldTheKeptStructureLacksGetsThePlaceholder)
{
    // The other side has a field this computer's kept structure does not.
    {
        DBManager db;
        ASSERT_TRUE(db.openDB(other));
        const qint64 extra =
            db.structure().addDbFieldLabel(QStringLiteral("Extra"), FieldType::Number, {});
        ASSERT_TRUE(db.records().loadDbData());
        ASSERT_TRUE(db.smartGroups().createSmartGroup(
            QStringLiteral("S"), {SmartRule{extra, qint64(FieldType::Number), 1, 4}}, 0, 0));
    }
    resolver.answer = StructureChoice::KeepThisComputer;
    const QList<GroupEntry> groups = mergedGroups();
    ASSERT_EQ(resolver.structureAsked, 1);
    ASSERT_EQ(groups.size(), 1);
    EXPECT_TRUE(groups.at(0).smart);
    EXPECT_EQ(groups.at(0).rules, QList<SmartRule>{SmartRule::defaultRule()});
}

TEST_F(MergeGroupBaseTest, AValueTypedIntoAFieldTheOtherSideRenamedFollowsIt)
{
    base.fields = {{1, QStringLiteral("Name"), 0}, {2, QStringLiteral("Qty"), 3}};
    {
        DBManager db;
        ASSERT_TRUE(db.openDB(here));
        ASSERT_TRUE(db.structure().setdbFieldLabel(QStringLiteral("Count"), 2));
    }
    {
        DBManager db;
        ASSERT_TRUE(db.openDB(other));
        ASSERT_TRUE(db.records().loadDbData());
        RecordValues change = storetest::changeFor(db, {{2, QStringLiteral("7")}});
        ASSERT_TRUE(
            db.records().modifyRecordFields({2}, change, db.records().dbData().at(0)->recId));
    }
    resolver.answer = StructureChoice::KeepThisComputer;
    mergedGroups();
    EXPECT_EQ(resolver.reviewed, 0);

    DBManager merged;
    ASSERT_NO_FATAL_FAILURE(openMerged(merged));
    ASSERT_EQ(merged.structure().dbStructure().at(1).name, QStringLiteral("Count"));
    const auto a =
        std::find_if(merged.records().dbData().cbegin(), merged.records().dbData().cend(),
                     [](const RecordPtr& r) { return r->created == 100; });
    ASSERT_NE(a, merged.records().dbData().cend());
    EXPECT_EQ(ValueConversions::numberText(
                  (*a)->value(merged.structure().dbStructure().at(1).id).toString()),
              QStringLiteral("7"));
}

// This computer's picture field Snap is one the base cannot name: its Photo went from this
// computer's copy, and the field after Qty there is Kind, of another type. Whatever structure is
// kept, the picture of a's newer version is never dropped unseen: it stays, or the review shows
// it lost with the field it was in.
TEST_F(MergeGroupBaseTest, APictureInAFieldTheBaseCannotNameStaysOrIsShownLost)
{
    base.fields = {{1, QStringLiteral("Name"), 0},
                   {2, QStringLiteral("Qty"), qint64(FieldType::Number)},
                   {3, QStringLiteral("Kind"), qint64(FieldType::Choose), -1},
                   {4, QStringLiteral("Photo"), qint64(FieldType::Image), -1}};
    {
        DBManager db;
        ASSERT_TRUE(db.openDB(other));
        ASSERT_GT(db.structure().addDbFieldLabel(QStringLiteral("Kind"), FieldType::Choose,
                                                 QVariantList{QStringLiteral("x")}),
                  0);
        ASSERT_GT(db.structure().addDbFieldLabel(QStringLiteral("Photo"), FieldType::Image, {}), 0);
    }
    {
        DBManager db;
        ASSERT_TRUE(db.openDB(here));
        const qint64 snap =
            db.structure().addDbFieldLabel(QStringLiteral("Snap"), FieldType::Image, {});
        ASSERT_GT(snap, 0);
        ASSERT_TRUE(db.records().loadDbData());
        RecordValues change = storetest::changeFor(
            db, {{snap, FieldValue::pictureValue(storetest::testPicture(8, 8, Qt::green))}});
        ASSERT_TRUE(
            db.records().modifyRecordFields({snap}, change, db.records().dbData().at(0)->recId));
    }
    const QString hereCopy = dir.filePath(QStringLiteral("here-before"));
    const QString otherCopy = dir.filePath(QStringLiteral("other-before"));
    ASSERT_TRUE(mergetest::copyBundle(here, hereCopy));
    ASSERT_TRUE(mergetest::copyBundle(other, otherCopy));
    for (const StructureChoice answer :
         {StructureChoice::KeepThisComputer, StructureChoice::KeepOther}) {
        SCOPED_TRACE(answer == StructureChoice::KeepOther ? "other kept" : "this kept");
        ASSERT_TRUE(mergetest::copyBundle(hereCopy, here));
        ASSERT_TRUE(mergetest::copyBundle(otherCopy, other));
        QDir(target()).removeRecursively();
        resolver = ScriptedResolver{};
        resolver.answer = answer;
        mergedGroups();

        DBManager merged;
        ASSERT_NO_FATAL_FAILURE(openMerged(merged));
        QHash<QString, qint64> ids;
        for (const FieldDefinition& field : merged.structure().dbStructure())
            ids.insert(field.name, field.id);
        const auto a =
            std::find_if(merged.records().dbData().cbegin(), merged.records().dbData().cend(),
                         [](const RecordPtr& r) { return r->created == 100; });
        ASSERT_NE(a, merged.records().dbData().cend());
        if (answer == StructureChoice::KeepThisComputer) {
            EXPECT_EQ(resolver.reviewed, 0);
            const qint64 image = (*a)->value(ids.value(QStringLiteral("Snap"))).toLongLong();
            ASSERT_GT(image, 0);
            EXPECT_TRUE(QFileInfo::exists(merged.imagePath(image)));
            continue;
        }
        EXPECT_FALSE(ids.contains(QStringLiteral("Snap")));
        ASSERT_EQ(resolver.reviewed, 1);
        QHash<QString, QStringList> lost;
        for (const RecordPair& pair : resolver.last.pairs)
            lost.insert(pair.here.text, pair.lostFields);
        EXPECT_EQ(lost.value(QStringLiteral("a")), QStringList{QStringLiteral("Snap")});
        EXPECT_EQ(lost.value(QStringLiteral("b")), QStringList{});
    }
}

// The other side's fields were numbered anew by a merge with a third side (its sync date is not
// the base's): its field in the place of the base's Kind is Kind only where it held Kind's values
// then, in a record unchanged since. Record a was changed there; b was not.
struct PlacedFieldCase {
    const char* name;
    const char* otherName; // the other side's choice field where Kind stood
    QVariantList otherItems;
    int aThere; // item index of a and b in that field (-1: no choice)
    int bThere;
    const char* mergedKind; // a's Kind in the merged copy, this computer's structure kept
};

class MergePlacedFieldTest : public MergeTest,
                             public ::testing::WithParamInterface<PlacedFieldCase> {};

TEST_P(MergePlacedFieldTest, IsTheBaseFieldOnlyWhereTheCopyHeldItThen)
{
    const PlacedFieldCase& c = GetParam();
    const auto make = [](const QString& bundle, double sync, const QString& name,
                         const QVariantList& items, const QList<Row>& rows,
                         const QList<int>& choices, const QString& qtyOfA) {
        DBManager db;
        ASSERT_TRUE(db.openDB(bundle));
        // Both met at 150; a later date came from a merge with others since, and the meeting
        // stays among those the copy came out of.
        setSync(db, 150);
        if (sync != 150) {
            ASSERT_TRUE(db.datesAndIcon().setSyncDate(DatesAndIconStore::dateFromNumber(sync)));
        }
        ASSERT_TRUE(db.datesAndIcon().setCreationDate(DatesAndIconStore::dateFromNumber(50)));
        const qint64 qty =
            db.structure().addDbFieldLabel(QStringLiteral("Qty"), FieldType::Number, {});
        const qint64 choice = db.structure().addDbFieldLabel(name, FieldType::Choose, items);
        ASSERT_GT(choice, qty);
        for (qsizetype i = 0; i < rows.size(); ++i) {
            QHash<qint64, QVariant> values{{1, rows.at(i).text}, {choice, choices.at(i)}};
            if (i == 0 && !qtyOfA.isEmpty())
                values.insert(qty, qtyOfA);
            ASSERT_GT(db.records().addRecordToDb(
                          recordFor(db, values, rows.at(i).created, rows.at(i).modified)),
                      0);
        }
    };
    const QVariantList items{QStringLiteral("x"), QStringLiteral("y")};
    ASSERT_NO_FATAL_FAILURE(make(here, 150, QStringLiteral("Kind"), items,
                                 {{QStringLiteral("a"), 100, 100}, {QStringLiteral("b"), 101, 101}},
                                 {0, 1}, QString()));
    ASSERT_NO_FATAL_FAILURE(make(other, 300, QString::fromLatin1(c.otherName), c.otherItems,
                                 {{QStringLiteral("a"), 100, 200}, {QStringLiteral("b"), 101, 101}},
                                 {c.aThere, c.bThere}, QStringLiteral("7")));
    SyncBase base;
    base.creation = 50;
    base.syncDate = 150;
    base.records = {{100, 100}, {101, 101}};
    base.fields = {{1, QStringLiteral("Name"), 0},
                   {2, QStringLiteral("Qty"), qint64(FieldType::Number)},
                   {3, QStringLiteral("Kind"), qint64(FieldType::Choose)}};
    resolver.answer = StructureChoice::KeepThisComputer;
    DatabaseMerge merge(resolver, templatePath(), true);
    merge.setBase(base);
    ASSERT_TRUE(merge.merge(here, other, target())) << merge.errorText().toStdString();
    EXPECT_EQ(resolver.reviewed, 0);

    DBManager merged;
    ASSERT_NO_FATAL_FAILURE(openMerged(merged));
    const FieldStructure& fields = merged.structure().dbStructure();
    ASSERT_EQ(fields.size(), 3);
    ASSERT_EQ(fields.at(2).name, QStringLiteral("Kind"));
    const auto a =
        std::find_if(merged.records().dbData().cbegin(), merged.records().dbData().cend(),
                     [](const RecordPtr& r) { return r->created == 100; });
    ASSERT_NE(a, merged.records().dbData().cend());
    EXPECT_EQ(ValueConversions::numberText((*a)->value(fields.at(1).id).toString()),
              QStringLiteral("7"));
    const qsizetype item = (*a)->value(fields.at(2).id).toLongLong();
    EXPECT_EQ(item >= 0 ? fields.at(2).structure.toList().value(item).toString() : QString(),
              QString::fromLatin1(c.mergedKind));
}

INSTANTIATE_TEST_SUITE_P(
    Fields, MergePlacedFieldTest,
    ::testing::Values(
        // Kind deleted there and a new field added: this computer's choice stays.
        PlacedFieldCase{"AddedWhereOneWasDeleted",
                        "f11",
                        {QStringLiteral("p"), QStringLiteral("q")},
                        -1,
                        -1,
                        "x"},
        // Kind renamed there (b still holds its choice): a's new choice follows the field.
        PlacedFieldCase{"Renamed", "Sort", {QStringLiteral("x"), QStringLiteral("y")}, 1, 1, "y"}),
    [](const auto& info) { return std::string(info.param.name); });

// A smart group whose rules both sides changed since the base (on Qty, ID 2, and Size, ID 3).
struct BothRulesCase {
    const char* name;
    QList<SmartRule> here;
    QList<SmartRule> other;
    bool reviewed;         // the two cannot stand together: the user keeps one
    QList<SmartRule> kept; // the merged copy's rules (field IDs as in both copies)
};

class MergeBothRulesTest : public MergeGroupBaseTest,
                           public ::testing::WithParamInterface<BothRulesCase> {};

SmartRule qtyRule(qint64 op, int value)
{
    return {2, qint64(FieldType::Number), op, QString::number(value)};
}
SmartRule sizeRule(qint64 op, int value)
{
    return {3, qint64(FieldType::Number), op, QString::number(value)};
}

TEST_P(MergeBothRulesTest, AreJoinedWhereTheyAgreeElseReviewed)
{
    const BothRulesCase& c = GetParam();
    base.fields.append({3, QStringLiteral("Size"), 3});
    base.groups = {{QStringLiteral("S"), true, 0, {}, {qtyRule(1, 4)}}};
    for (const QString& bundle : {here, other}) {
        DBManager db;
        ASSERT_TRUE(db.openDB(bundle));
        ASSERT_EQ(db.structure().addDbFieldLabel(QStringLiteral("Size"), FieldType::Number, {}), 3);
    }
    // This computer's change is the older one.
    side(here, 200, [&](DBManager& db, const RecordList&) {
        ASSERT_TRUE(db.smartGroups().createSmartGroup(QStringLiteral("S"), c.here, 0, 0));
    });
    side(other, 300, [&](DBManager& db, const RecordList&) {
        ASSERT_TRUE(db.smartGroups().createSmartGroup(QStringLiteral("S"), c.other, 0, 0));
    });
    QList<GroupPair> shown;
    resolver.onReview = [&](MergeReview& review) {
        shown = review.smartGroups;
        // The newer is ticked; the user keeps this computer's.
        for (GroupPair& group : review.smartGroups) {
            EXPECT_FALSE(group.here.selected);
            EXPECT_TRUE(group.other.selected);
            group.here.selected = true;
            group.other.selected = false;
        }
        return true;
    };
    const QList<GroupEntry> groups = mergedGroups();
    ASSERT_EQ(shown.size(), c.reviewed ? 1 : 0);
    EXPECT_EQ(resolver.reviewed, c.reviewed ? 1 : 0);
    ASSERT_EQ(groups.size(), 1);
    EXPECT_EQ(groups.at(0).rules, c.kept);
}

INSTANTIATE_TEST_SUITE_P(
    Changes, MergeBothRulesTest,
    ::testing::Values(
        // Each side added a rule on another field: both rules join the one they kept.
        BothRulesCase{"AddedOnTwoFields",
                      {qtyRule(1, 4), sizeRule(1, 1)},
                      {qtyRule(1, 4), qtyRule(2, 9)},
                      false,
                      {qtyRule(1, 4), sizeRule(1, 1), qtyRule(2, 9)}},
        // One side replaced the rule, the other added one: the replaced rule goes.
        BothRulesCase{"ReplacedAndAdded",
                      {sizeRule(1, 1)},
                      {qtyRule(1, 4), qtyRule(2, 9)},
                      false,
                      {sizeRule(1, 1), qtyRule(2, 9)}},
        // Both added another rule on Size: the user keeps this computer's version.
        BothRulesCase{"AddedOnOneField",
                      {qtyRule(1, 4), sizeRule(1, 1)},
                      {qtyRule(1, 4), sizeRule(1, 9)},
                      true,
                      {qtyRule(1, 4), sizeRule(1, 1)}}),
    [](const auto& info) { return std::string(info.param.name); });

// A smart group goes over from either side with its rules and match, and stays.
class MergeSmartGroupTest : public MergeTest, public ::testing::WithParamInterface<bool> {};

TEST_P(MergeSmartGroupTest, KeepsItsRulesAndMembersBothWays)
{
    const bool onHere = GetParam();
    qint64 quantity = 0;
    for (const QString& path : {here, other}) {
        DBManager db;
        ASSERT_TRUE(db.openDB(path));
        quantity = db.structure().addDbFieldLabel(QStringLiteral("Qty"), FieldType::Number, {});
        ASSERT_GT(quantity, 0);
        ASSERT_GT(db.records().addRecordToDb(
                      recordFor(db, {{1, QStringLiteral("big")}, {quantity, 10}}, 100)),
                  0);
        ASSERT_GT(db.records().addRecordToDb(
                      recordFor(db, {{1, QStringLiteral("small")}, {quantity, 1}}, 110)),
                  0);
        ASSERT_GT(db.records().addRecordToDb(
                      recordFor(db, {{1, QStringLiteral("odd")}, {quantity, 2}}, 120)),
                  0);
        if ((path == here) != onHere)
            continue;
        ASSERT_TRUE(db.records().loadDbData());
        SmartRule more{quantity, qint64(FieldType::Number), 1, QStringLiteral("5")};
        SmartRule named = SmartRule::defaultRule();
        named.op = 2; // begins with
        named.value = QStringLiteral("o");
        ASSERT_TRUE(db.plainGroups().createGroup(QStringLiteral("Plain"),
                                                 {db.records().dbData().at(1)}, 0));
        ASSERT_TRUE(
            db.smartGroups().createSmartGroup(QStringLiteral("Many or odd"), {more, named}, 1, 1));
    }
    for (int round = 0; round < 2; ++round) {
        ASSERT_TRUE(runMerge()) << error.toStdString();
        DBManager merged;
        ASSERT_NO_FATAL_FAILURE(openMerged(merged));
        ASSERT_EQ(merged.groupTable().groups().size(), 2) << "round " << round;
        const GroupEntry& smart = merged.groupTable().groups().at(1);
        EXPECT_EQ(smart.name, QStringLiteral("Many or odd"));
        EXPECT_TRUE(smart.smart);
        EXPECT_EQ(smart.match, 1);
        const auto rules = merged.smartGroups().rulesArrayForSmartGroupName(smart.name);
        ASSERT_TRUE(rules && rules->size() == 2);
        EXPECT_EQ(rules->at(0).fieldId, merged.structure().dbStructure().at(1).id);
        EXPECT_EQ(rules->at(0).op, 1);
        EXPECT_EQ(rules->at(1).value.toString(), QStringLiteral("o"));
        const QMap<QString, QStringList> members = groupMembers(merged);
        EXPECT_EQ(members.value(smart.name),
                  (QStringList{QStringLiteral("big"), QStringLiteral("odd")}));
        EXPECT_EQ(members.value(QStringLiteral("Plain")), QStringList{QStringLiteral("small")});
        // The merged copy takes the place of both for the next round.
        ASSERT_TRUE(mergetest::copyBundle(target(), here));
        ASSERT_TRUE(mergetest::copyBundle(target(), other));
        QDir(target()).removeRecursively();
    }
}

INSTANTIATE_TEST_SUITE_P(Sides, MergeSmartGroupTest, ::testing::Values(true, false),
                         [](const auto& info) {
                             return std::string(info.param ? "FromThisComputer" : "FromTheOther");
                         });

// --- Values under a kept structure -----------------------------------------------------------

// This computer added the text field Colour; the other side changed Region from text to number.
struct KeptValuesCase {
    const char* name;
    StructureChoice answer;
    // Per record, the merged copy's Region and Colour ("-" for no such field).
    QMap<QString, QPair<QString, QString>> values;
    QMap<QString, QStringList> lostFields; // by pair, shown in the review
};

class MergeKeptValuesTest : public MergeTest,
                            public ::testing::WithParamInterface<KeptValuesCase> {};

TEST_P(MergeKeptValuesTest, AValueIsConvertedOrKeptFromThePairNeverEmptied)
{
    const KeptValuesCase& c = GetParam();
    resolver.answer = c.answer;
    struct Version {
        QString name;
        double created;
        QString hereRegion, hereColour;
        double hereModified;
        QVariant otherRegion;
        double otherModified;
    };
    const QList<Version> versions{
        {QStringLiteral("Ann"), 100, QStringLiteral("North"), QStringLiteral("red"), 150, 12, 300},
        {QStringLiteral("Bob"), 110, QStringLiteral("South"), QStringLiteral("blue"), 150,
         QString(), 300},
        {QStringLiteral("Cy"), 120, QStringLiteral("12"), QStringLiteral("green"), 300, 5, 180},
        {QStringLiteral("Dee"), 130, QStringLiteral("North"), QStringLiteral("grey"), 300, 7, 180},
    };
    for (const QString& path : {here, other}) {
        const bool isHere = path == here;
        DBManager db;
        ASSERT_TRUE(db.openDB(path));
        const qint64 region = db.structure().addDbFieldLabel(
            QStringLiteral("Region"), isHere ? FieldType::SmallText : FieldType::Number, {});
        const qint64 colour = isHere ? db.structure().addDbFieldLabel(QStringLiteral("Colour"),
                                                                      FieldType::SmallText, {})
                                     : -1;
        for (const Version& v : versions) {
            QHash<qint64, QVariant> values{{1, v.name}};
            values.insert(region, isHere ? QVariant(v.hereRegion) : v.otherRegion);
            if (isHere)
                values.insert(colour, v.hereColour);
            ASSERT_GT(db.records().addRecordToDb(recordFor(
                          db, values, v.created, isHere ? v.hereModified : v.otherModified)),
                      0);
        }
        setSync(db, 200);
    }
    ASSERT_TRUE(runMerge()) << error.toStdString();

    // Without a base every pair that differs is put to the person, the newer version ticked;
    // each row says what the version left out would lose.
    EXPECT_EQ(resolver.reviewed, 1);
    ASSERT_EQ(resolver.last.pairs.size(), versions.size());
    for (const RecordPair& pair : resolver.last.pairs) {
        const auto v = std::find_if(versions.cbegin(), versions.cend(),
                                    [&](const Version& v) { return v.name == pair.here.text; });
        ASSERT_NE(v, versions.cend()) << pair.here.text.toStdString();
        EXPECT_EQ(pair.here.selected, v->hereModified > v->otherModified) << v->name.toStdString();
        EXPECT_EQ(pair.other.selected, v->otherModified > v->hereModified) << v->name.toStdString();
        EXPECT_EQ(pair.lostFields, c.lostFields.value(pair.here.text)) << v->name.toStdString();
    }
    DBManager merged;
    ASSERT_NO_FATAL_FAILURE(openMerged(merged));
    QHash<QString, qint64> ids;
    for (const FieldDefinition& field : merged.structure().dbStructure())
        ids.insert(field.name, field.id);
    ASSERT_EQ(merged.records().dbData().size(), versions.size());
    for (const RecordPtr& record : merged.records().dbData()) {
        const QString name = record->value(qint64(1)).toString();
        const auto [region, colour] = c.values.value(name);
        EXPECT_EQ(ValueConversions::numberText(
                      record->value(ids.value(QStringLiteral("Region"))).toString()),
                  region)
            << name.toStdString();
        EXPECT_EQ(ids.contains(QStringLiteral("Colour"))
                      ? record->value(ids.value(QStringLiteral("Colour"))).toString()
                      : QStringLiteral("-"),
                  colour)
            << name.toStdString();
    }
}

INSTANTIATE_TEST_SUITE_P(
    Structures, MergeKeptValuesTest,
    ::testing::Values(
        // Ann and Bob come from the other side: Colour stays; Ann's number reads as a text,
        // Bob's empty number (stored as 0) keeps this computer's text.
        KeptValuesCase{"KeepThisComputer",
                       StructureChoice::KeepThisComputer,
                       {{QStringLiteral("Ann"), {QStringLiteral("12"), QStringLiteral("red")}},
                        {QStringLiteral("Bob"), {QStringLiteral("South"), QStringLiteral("blue")}},
                        {QStringLiteral("Cy"), {QStringLiteral("12"), QStringLiteral("green")}},
                        {QStringLiteral("Dee"), {QStringLiteral("North"), QStringLiteral("grey")}}},
                       {}},
        // Cy's and Dee's newer versions come from this computer: Cy's text reads as a number,
        // Dee's does not, so the other side's number stays; every row shows what this
        // computer's version loses, as its colours have no field to go to.
        KeptValuesCase{
            "KeepOther",
            StructureChoice::KeepOther,
            {{QStringLiteral("Ann"), {QStringLiteral("12"), QStringLiteral("-")}},
             {QStringLiteral("Bob"), {QStringLiteral("0"), QStringLiteral("-")}},
             {QStringLiteral("Cy"), {QStringLiteral("12"), QStringLiteral("-")}},
             {QStringLiteral("Dee"), {QStringLiteral("7"), QStringLiteral("-")}}},
            {{QStringLiteral("Ann"), {QStringLiteral("Region"), QStringLiteral("Colour")}},
             {QStringLiteral("Bob"), {QStringLiteral("Region"), QStringLiteral("Colour")}},
             {QStringLiteral("Cy"), {QStringLiteral("Colour")}},
             {QStringLiteral("Dee"), {QStringLiteral("Region"), QStringLiteral("Colour")}}}}),
    [](const auto& info) { return std::string(info.param.name); });

// --- Settings ------------------------------------------------------------------------------

TEST_F(MergeTest, NewerDisplaySettingsWin)
{
    {
        DBManager db;
        ASSERT_TRUE(db.openDB(here));
        ASSERT_TRUE(db.appearance().setLabelColor(QColor(10, 20, 30)));
        ASSERT_TRUE(db.appearance().setBackgroundColor(QColor(1, 2, 3)));
    }
    {
        DBManager db;
        ASSERT_TRUE(db.openDB(other));
        ASSERT_TRUE(db.appearance().setLabelColor(QColor(40, 50, 60)));
    }
    // This computer's layout change is the older one.
    storetest::exec(here, QStringLiteral("UPDATE layout_info SET date = 100"));
    ASSERT_TRUE(runMerge()) << error.toStdString();
    DBManager merged;
    ASSERT_TRUE(merged.openDB(target()));
    EXPECT_EQ(merged.appearance().getLabelColor(), QColor(40, 50, 60));
    EXPECT_EQ(merged.appearance().getBackgroundColor(), QColor(1, 2, 3));
}

// Pictures and companion settings too; a tie goes to this computer.
TEST_F(MergeTest, EachGroupOfSettingsComesFromTheSideThatChangedItLast)
{
    const auto set = [](const QString& bundle, int size, const QString& font) {
        DBManager db;
        ASSERT_TRUE(db.openDB(bundle));
        ASSERT_TRUE(db.datesAndIcon().setIcon(storetest::testPicture(size, size, Qt::red)));
        ASSERT_TRUE(
            db.appearance().setBackgroundImage(storetest::testPicture(size + 1, size, Qt::blue)));
        ASSERT_TRUE(db.companion().setCompanionLabelFontPreferences({font, double(size)}));
        ASSERT_TRUE(
            db.companion().setCompanionBackgroundImage(storetest::testPicture(size + 2, size)));
        ASSERT_TRUE(db.companion().setCompanionBackgroundSource(size));
    };
    set(here, 8, QStringLiteral("Palatino"));
    set(other, 12, QStringLiteral("Menlo"));
    storetest::exec(here, QStringLiteral("UPDATE icon SET date = 300"));
    storetest::exec(other, QStringLiteral("UPDATE icon SET date = 200"));
    storetest::exec(here, QStringLiteral("UPDATE layout_info SET bkg_date = 100"));
    storetest::exec(here, QStringLiteral("UPDATE iphone_font_preferences SET date = 100"));
    storetest::exec(here, QStringLiteral("UPDATE iphone_background SET date = 500"));
    storetest::exec(other, QStringLiteral("UPDATE iphone_background SET date = 500"));

    ASSERT_TRUE(runMerge()) << error.toStdString();
    DBManager merged;
    ASSERT_TRUE(merged.openDB(target()));
    EXPECT_EQ(merged.datesAndIcon().getIcon().size(), QSize(8, 8));
    EXPECT_EQ(merged.appearance().getBackgroundImage().size(), QSize(13, 12));
    EXPECT_EQ(merged.companion().getCompanionLabelFontPreferences(), (FontPreference{"Menlo", 12}));
    EXPECT_EQ(merged.companion().getCompanionBackground().size(), QSize(10, 8));
    EXPECT_EQ(merged.companion().getCompanionBackgroundSource(), 8);
}

TEST_F(MergeTest, AMergedCopyKeepsTheStoredOptionsAndComparesEqualToItsSource)
{
    for (const QString& path : {here, other}) {
        DBManager db;
        ASSERT_TRUE(db.openDB(path));
        const qint64 when =
            db.structure().addDbFieldLabel(QStringLiteral("When"), FieldType::Date, QVariantList{});
        const qint64 photo = db.structure().addDbFieldLabel(QStringLiteral("Photo"),
                                                            FieldType::Image, QVariantList{});
        ASSERT_GT(when, 0);
        ASSERT_GT(photo, 0);
        // Stored by an older version: no neighbour written as -1, positions with a gap.
        ASSERT_TRUE(db.structure().setFieldsOrder({{1, 1, -1}, {when, 2, -1}, {photo, 5, -1}}));
        addRows(db, {{QStringLiteral("a"), 100}});
        setSync(db, 200);
    }
    ASSERT_TRUE(runMerge()) << error.toStdString();
    EXPECT_EQ(resolver.structureAsked, 0);
    {
        DBManager merged;
        ASSERT_TRUE(merged.openDB(target()));
        const QHash<qint64, QVariant> stored = merged.structure().storedFieldStructures();
        for (const FieldDefinition& field : merged.structure().dbStructure()) {
            if (field.type == FieldType::Date || field.type == FieldType::Image) {
                EXPECT_EQ(stored.value(field.id), QVariant(QVariantList{}))
                    << field.name.toStdString();
            }
            EXPECT_EQ(field.adjacent, -1) << field.name.toStdString();
        }
    }

    // The next sync against the merged copy (the folder's, after another computer's sync)
    // finds the same structure and asks nothing.
    other = target();
    const QString second = dir.filePath(QStringLiteral("second_merged"));
    DatabaseMerge merge(resolver, templatePath());
    ASSERT_TRUE(merge.merge(here, other, second)) << merge.errorText().toStdString();
    EXPECT_EQ(resolver.structureAsked, 0);
}

// --- Steps ---------------------------------------------------------------------------------

struct SameStructureCase {
    const char* name;
    std::function<void(FieldDefinition&)> change; // made to the second structure's date field
    bool equal;
};

class SameStructure : public ::testing::TestWithParam<SameStructureCase> {};

TEST_P(SameStructure, structuresCompareByWhatTheyMean)
{
    const FieldDefinition main{1, QStringLiteral("Name"), FieldType::Main, QVariantList{}, 1, 0,
                               -1};
    const FieldDefinition date{2, QStringLiteral("When"), FieldType::Date, QVariantList{}, 2, 0,
                               -1};
    const FieldDefinition note{
        3, QStringLiteral("Note"), FieldType::SmallText, QVariantList{}, 3, 0, -1};
    FieldDefinition changed = date;
    GetParam().change(changed);
    EXPECT_EQ(StructureMapping::equalStructures({main, date, note}, {main, changed, note}),
              GetParam().equal);
}

INSTANTIATE_TEST_SUITE_P(
    Meanings, SameStructure,
    ::testing::Values(
        SameStructureCase{"noNeighbourAsZero", [](FieldDefinition& f) { f.adjacent = 0; }, true},
        SameStructureCase{"showFlagOnAsStored",
                          [](FieldDefinition& f) { f.structure = QVariantList{true}; }, true},
        SameStructureCase{"optionsUnset", [](FieldDefinition& f) { f.structure = QVariant(); },
                          true},
        SameStructureCase{"showFlagOff",
                          [](FieldDefinition& f) { f.structure = QVariantList{false}; }, false},
        SameStructureCase{"aNeighbour", [](FieldDefinition& f) { f.adjacent = 3; }, false},
        SameStructureCase{"renamed", [](FieldDefinition& f) { f.name = QStringLiteral("Date"); },
                          false}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(MergeSteps, positionsCompareByTheirOrderNotTheirNumbers)
{
    FieldDefinition main{1, QStringLiteral("Name"), FieldType::Main, QVariantList{}, 1, 0, 0};
    FieldDefinition a{2, QStringLiteral("A"), FieldType::Number, QVariantList{}, 2, 0, 0};
    FieldDefinition b{3, QStringLiteral("B"), FieldType::Date, QVariantList{}, 3, 0, 0};
    FieldDefinition gapped = b;
    gapped.index = 7;
    EXPECT_TRUE(StructureMapping::equalStructures({main, a, b}, {main, a, gapped}));
}

TEST(MergeSteps, StructuresCompareWithoutIdsAndWidths)
{
    FieldDefinition main{1, QStringLiteral("Name"), FieldType::Main, QVariantList{}, 1, 0, 0};
    FieldDefinition a{2, QStringLiteral("A"), FieldType::Number, QVariantList{}, 2, 0, 3};
    FieldDefinition b{3, QStringLiteral("B"), FieldType::Date, QVariantList{}, 3, 0, 2};
    FieldDefinition widened = a;
    widened.listViewColumn = 120;
    widened.id = 9;
    EXPECT_TRUE(StructureMapping::equalStructures({main, a, b}, {main, widened, b}));
    FieldDefinition moved = a;
    moved.index = 4;
    EXPECT_FALSE(StructureMapping::equalStructures({main, a, b}, {main, moved, b}));
    EXPECT_FALSE(StructureMapping::equalStructures({main, a}, {main, a, b}));
    EXPECT_TRUE(StructureMapping::equalStructures({}, {}));

    const QList<StructureRow> rows = StructureMapping::structureRows({main, a, b});
    ASSERT_EQ(rows.size(), 2);
    EXPECT_EQ(rows.at(1).size(), 2);
    EXPECT_EQ(rows.at(1).at(1).icon, QStringLiteral("DateField"));
    b.adjacent = 7; // names another field: a single field
    EXPECT_EQ(StructureMapping::structureRows({main, a, b}).size(), 3);
}

} // namespace
