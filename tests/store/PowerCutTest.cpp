// Every kind of copy on this computer's disk replayed as a power cut would leave it after each of
// its file operations in turn, unflushed bytes lost or cut short: the recovery at the next start
// must leave every database whole in its old or its new version, the next run must end where an
// uncut one ends, and nothing may be left over. The phone's side of a device run only reads
// here: a folder stands for it.
#include "BundleTransfer.h"
#include "CopyJournal.h"
#include "CopySide.h"
#include "FaultPoint.h"
#include "FileCopy.h"
#include "RestoreSwap.h"
#include "SQLiteHelper.h"

#include "PowerCutReplay.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

#include <sqlite3.h>

namespace {

using powercut::makeCutBundle;

CopyRecord cutCopyRecord(CopyKind kind, const QString& from, const QString& to)
{
    CopyRecord record;
    record.kind = kind;
    record.name = QFileInfo(to).fileName();
    record.from = from;
    record.to = to;
    record.staging = to + "_temp";
    return record;
}

// What stands before a merged copy is put in place: this computer's copy and the merge's.
void beforeAMerge(const QString& root)
{
    makeCutBundle(root + "/Databases/Books.cardexo", 40, "old");
    makeCutBundle(root + "/Merge/Books.cardexo", 60, "merged");
    QDir().mkpath(root + "/Temp");
}

// The merge writes its copy (every run anew; a folder stands for what it writes), flushed as the
// merge flushes it when `durable`, and the copy is put in place as one the merge made durable.
// With `later`, the replaced copy stays for a later removal, its record there.
bool placeMergedCopy(const QString& root, const CopyJournal& journal, LocalCopySide& side,
                     bool durable, CopyRecord* later = nullptr)
{
    CopyRecord record = cutCopyRecord(CopyKind::MergedSwap, root + "/Temp/Books.cardexo_merged",
                                      root + "/Databases/Books.cardexo");
    record.staging = record.from;
    record.aside = record.to + "_temp2";
    if (!LocalSteps::remove(record.staging) ||
        !FileCopy::copyTree(root + "/Merge/Books.cardexo", record.staging) ||
        (durable && !SQLiteHelper::UnflushedBundle(record.staging).makeDurable()))
        return false;
    BundleTransfer transfer(journal, side, side);
    transfer.setDropAsideLater(later != nullptr);
    if (later)
        *later = record;
    return transfer.placeStaged(later ? *later : record, BundleTransfer::Staged::Durable) ==
           CopyStep::Done;
}

const char* const mergedDurably =
    "a merged copy its merge made durable put in place of this computer's";

const powercut::RunKind cutKinds[] = {
    {"restore on this computer",
     [](const QString& root) {
         makeCutBundle(root + "/Databases/Books.cardexo", 40, "old");
         makeCutBundle(root + "/Backups/Mac/100/Books.cardexo", 60, "backup");
         makeCutBundle(root + "/Backups/Mac/100/Films.cardexo", 20, "films");
     },
     [](const QString& root, const CopyJournal& journal, LocalCopySide&) {
         RestoreSwap::Request request;
         request.source = root + "/Backups/Mac/100";
         request.entries = QStringList{"Books.cardexo", "Films.cardexo"};
         request.live = root + "/Databases";
         request.rescueParent = root + "/Backups/Mac";
         return RestoreSwap::run(request, journal) == RestoreSwap::Result::Restored;
     },
     {"Databases", "Backups/Mac"}},
    {"a copy replacing the cloud folder's",
     [](const QString& root) {
         makeCutBundle(root + "/Databases/Books.cardexo", 60, "new");
         makeCutBundle(root + "/Sync/Books.cardexo", 40, "old");
     },
     [](const QString& root, const CopyJournal& journal, LocalCopySide& side) {
         CopyRecord record = cutCopyRecord(CopyKind::CloudCopyUp, root + "/Databases/Books.cardexo",
                                           root + "/Sync/Books.cardexo");
         record.aside = record.to + "_temp2";
         return BundleTransfer(journal, side, side).copy(record) == CopyStep::Done;
     },
     {"Databases/Books.cardexo", "Sync/Books.cardexo"}},
    {"a copy down from the cloud folder",
     [](const QString& root) {
         QDir().mkpath(root + "/Databases");
         makeCutBundle(root + "/Sync/Books.cardexo", 60, "new");
     },
     [](const QString& root, const CopyJournal& journal, LocalCopySide& side) {
         CopyRecord record = cutCopyRecord(CopyKind::CloudCopyDown, root + "/Sync/Books.cardexo",
                                           root + "/Databases/Books.cardexo");
         return BundleTransfer(journal, side, side).copy(record) == CopyStep::Done;
     },
     {"Databases/Books.cardexo", "Sync/Books.cardexo"}},
    {"a database file refreshed in place, its old one set aside",
     [](const QString& root) {
         makeCutBundle(root + "/Databases/Books.cardexo", 60, "new");
         makeCutBundle(root + "/Sync/Books.cardexo", 40, "old");
     },
     [](const QString& root, const CopyJournal& journal, LocalCopySide& side) {
         CopyRecord record =
             cutCopyRecord(CopyKind::CloudCopyUp, root + "/Databases/Books.cardexo/database.db",
                           root + "/Sync/Books.cardexo/database.db");
         record.staging.clear();
         record.aside = root + "/Sync/Books.cardexo/database_old.db";
         return BundleTransfer(journal, side, side).copy(record) == CopyStep::Done;
     },
     {"Databases/Books.cardexo", "Sync/Books.cardexo"}},
    {"a merged copy put in place of this computer's",
     [](const QString& root) {
         makeCutBundle(root + "/Databases/Books.cardexo", 40, "old");
         makeCutBundle(root + "/Merge/Books.cardexo", 60, "merged");
         QDir().mkpath(root + "/Temp");
     },
     [](const QString& root, const CopyJournal& journal, LocalCopySide& side) {
         CopyRecord record =
             cutCopyRecord(CopyKind::MergedSwap, root + "/Temp/Books.cardexo_merged",
                           root + "/Databases/Books.cardexo");
         record.staging = record.from;
         record.aside = record.to + "_temp2";
         // The merge writes its copy (every run anew); a folder stands for what it writes.
         if (!LocalSteps::remove(record.staging) ||
             !FileCopy::copyTree(root + "/Merge/Books.cardexo", record.staging))
             return false;
         return BundleTransfer(journal, side, side).placeStaged(record) == CopyStep::Done;
     },
     {"Databases/Books.cardexo"}},
    {mergedDurably,
     beforeAMerge,
     [](const QString& root, const CopyJournal& journal, LocalCopySide& side) {
         return placeMergedCopy(root, journal, side, true);
     },
     {"Databases/Books.cardexo"}},
    {"a copy down from the phone",
     [](const QString& root) {
         QDir().mkpath(root + "/Databases");
         makeCutBundle(root + "/Phone/Books.cardexo", 60, "phone");
     },
     [](const QString& root, const CopyJournal& journal, LocalCopySide& side) {
         CopyRecord record = cutCopyRecord(CopyKind::DeviceCopyDown, root + "/Phone/Books.cardexo",
                                           root + "/Databases/Books.cardexo");
         record.aside = record.to + "_temp2";
         LocalCopySide phone;
         return BundleTransfer(journal, phone, side).copy(record) == CopyStep::Done;
     },
     {"Databases/Books.cardexo"}},
    {"a backup of the phone",
     [](const QString& root) {
         QDir().mkpath(root + "/Backups/iPhone");
         makeCutBundle(root + "/Phone/Books.cardexo", 60, "phone");
         makeCutBundle(root + "/Phone/Films.cardexo", 20, "films");
     },
     [](const QString& root, const CopyJournal& journal, LocalCopySide& side) {
         CopyRecord record =
             cutCopyRecord(CopyKind::DeviceBackup, root + "/Phone", root + "/Backups/iPhone/100");
         // The run's own leftover rule: a half backup goes before the next one is begun.
         LocalSteps::remove(record.staging);
         LocalCopySide phone;
         BundleTransfer transfer(journal, phone, side);
         return transfer.stage(record) == CopyStep::Done &&
                transfer.placeStaged(record) == CopyStep::Done;
     },
     {"Backups/iPhone"}},
};

// The rows of the bundle's database, or -1 when it is not a sound database with its picture.
int rowsOfWholeBundle(const QString& bundle)
{
    const QString database = bundle + "/database.db";
    if (!CopyProof::databaseIsSound(database) || QFileInfo(bundle + "/images/1").size() != 3000)
        return -1;
    sqlite3* db = nullptr;
    int rows = -1;
    sqlite3_stmt* count = nullptr;
    if (sqlite3_open_v2(QFile::encodeName(database).constData(), &db, SQLITE_OPEN_READONLY,
                        nullptr) == SQLITE_OK &&
        sqlite3_prepare_v2(db, "SELECT count(*) FROM t", -1, &count, nullptr) == SQLITE_OK &&
        sqlite3_step(count) == SQLITE_ROW)
        rows = sqlite3_column_int(count, 0);
    sqlite3_finalize(count);
    sqlite3_close(db);
    return rows;
}

// A sync puts the merged copy in place and removes the copy it replaced only once the person
// has the answer; meanwhile the person types into the database. A cut while the replaced copy
// goes must leave the live database as it is: never emptied, never the replaced one.
const powercut::RunKind lateRemoval{
    "the replaced copy removed after the sync answered, the database changed meanwhile",
    beforeAMerge,
    [](const QString& root, const CopyJournal& journal, LocalCopySide& side) {
        CopyRecord record;
        if (!placeMergedCopy(root, journal, side, true, &record))
            return false;
        // Records typed meanwhile: the database grows. SQLite's commit is atomic through its
        // journal; a flushed file renamed over the database stands for it here.
        const QString database = record.to + "/database.db";
        const QString typing = root + "/Temp/typing.db";
        sqlite3* db = nullptr;
        bool typed = LocalSteps::remove(typing) && FileCopy::copyFile(database, typing) &&
                     sqlite3_open(QFile::encodeName(typing).constData(), &db) == SQLITE_OK &&
                     sqlite3_exec(db,
                                  "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n "
                                  "WHERE i < 300) INSERT INTO t SELECT printf('%500d', i) FROM n",
                                  nullptr, nullptr, nullptr) == SQLITE_OK;
        typed = sqlite3_close(db) == SQLITE_OK && typed;
        FaultPoint::note(FaultPoint::Event::Written, typing);
        typed = typed && FileCopy::flushTree(typing) &&
                std::rename(QFile::encodeName(typing).constData(),
                            QFile::encodeName(database).constData()) == 0;
        FaultPoint::note(FaultPoint::Event::Renamed, typing, database);
        typed = typed && FileCopy::syncFolder(record.to);
        return typed && BundleTransfer::dropAside(journal, record, side) == CopyStep::Done;
    },
    {},
    [](const QString& root) {
        const int rows = rowsOfWholeBundle(root + "/Databases/Books.cardexo");
        return rows == 40 || rows == 60 || rows == 360
                   ? QString()
                   : QString("Books.cardexo holds %1 rows").arg(rows);
    }};

TEST(PowerCut, aCutWhileTheReplacedCopyGoesLeavesTheChangedDatabaseAsItIs)
{
    powercut::expectOutlives(lateRemoval);
}

class PowerCut : public testing::TestWithParam<powercut::RunKind> {};

TEST_P(PowerCut, everyDatabaseOutlivesAPowerCutAtAnyStepAndTheNextRunEndsTheSame)
{
    powercut::expectOutlives(GetParam());
}

INSTANTIATE_TEST_SUITE_P(Runs, PowerCut, testing::ValuesIn(cutKinds),
                         [](const testing::TestParamInfo<powercut::RunKind>& info) {
                             return powercut::testNameOf(info.param);
                         });

// The replay sees what an unflushed order costs: a copy renamed into place before its bytes are
// on the disk loses the database after some power cut.
TEST(PowerCut, aCopyRenamedIntoPlaceUnflushedLosesADatabase)
{
    for (const powercut::RunKind& kind : cutKinds) {
        if (kind.name == std::string("restore on this computer"))
            continue; // its side is its own
        if (kind.name == std::string(mergedDurably))
            continue; // flushed by its merge, not by the side (the test below)
        SCOPED_TRACE(kind.name);
        const powercut::Replay result =
            powercut::replay(kind, [] { return std::make_unique<powercut::UnflushedSide>(); });
        EXPECT_FALSE(result.failures.isEmpty());
    }
}

// A copy taken as made durable when it was not is lost to some power cut: the replay sees that
// the flush its writer makes is what keeps it.
TEST(PowerCut, aMergedCopyPutInPlaceAsDurableWithoutItsFlushLosesADatabase)
{
    const powercut::RunKind unflushedMerge{
        "a merged copy put in place as durable, never flushed",
        beforeAMerge,
        [](const QString& root, const CopyJournal& journal, LocalCopySide& side) {
            return placeMergedCopy(root, journal, side, false);
        },
        {"Databases/Books.cardexo"}};
    EXPECT_FALSE(powercut::replay(unflushedMerge).failures.isEmpty());
}

} // namespace
